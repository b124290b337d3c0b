// Table makers of the subsystems that keep their rows in every container
// database (queues, groups, rooms and blocks; media drops; the hidden-chat
// router; the developer and support chats; heals; take-back marks; devices).
// Each creates only what is missing; failures pass to the caller unless said.
#pragma once

#include "core/sql/connection.h"

namespace zenfa {

// Queues, first contacts, blocks, groups and rooms.
void editsTable(sql::Connection& db);
void pinsTable(sql::Connection& db);
void framesTable(sql::Connection& db);
void heldTable(sql::Connection& db);
void pollTables(sql::Connection& db);
void groupOwedTables(sql::Connection& db);
void groupCtlTables(sql::Connection& db);
void goneTable(sql::Connection& db);
// Catches and notes its own failure ("block tables: ").
void blockTables(sql::Connection& db, bool seed = false);
void firstContactTables(sql::Connection& db);
void roomKeysTable(sql::Connection& db);
void frameOrderTable(sql::Connection& db);
void groupResentTables(sql::Connection& db);
void blockedKeysTable(sql::Connection& db);
void groupEndIndexes(sql::Connection& db);
void rosterTable(sql::Connection& db);
void rosterTableAtOpen(sql::Connection& db);
// Column makers of the same store, run by the upgrade chain.
void roomJoiningColumn(sql::Connection& db);
void roomDoorColumns(sql::Connection& db);
void heldMediaColumn(sql::Connection& db);
void roomTeardownTables(sql::Connection& db);
void queueTurnColumns(sql::Connection& db);
void blockListenColumn(sql::Connection& db);
void groupEndColumns(sql::Connection& db);
void groupShotsColumns(sql::Connection& db);

// Media drops.
void dropFetchTable(sql::Connection& db);
// The hidden-chat router.
void routerTables(sql::Connection& db);
// The developer chat (with its one seeded row) and the support inbox.
void devChatTables(sql::Connection& db);
void supportTables(sql::Connection& db);
// Heal lines and nonces.
void healTables(sql::Connection& db);
void healTablesAtOpen(sql::Connection& db);
// Take-back and edit marks.
void takenTables(sql::Connection& db);
void takenTablesAtOpen(sql::Connection& db);
// The device layer's twenty tables and its columns of `identities`.
void deviceTables(sql::Connection& db);
void deviceTablesAtOpen(sql::Connection& db);

}  // namespace zenfa
