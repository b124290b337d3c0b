// The layout of a container database at schema version 98: the configure
// step of every open, the maker of a fresh file and the table makers that the
// maker shares with the upgrade chain. Every table maker creates only what is
// missing, so running it again changes nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/sql/connection.h"

namespace zenfa {

inline constexpr int kSchemaVersion = 98;

// secure_delete on, journal_size_limit 0; run on every open.
void eraseFreedPages(sql::Connection& db);
// Makes everything of a fresh file, in order, inside the version transaction.
void makeSchema(sql::Connection& db);

// Table makers of the core.
using StatementRewrite = std::function<std::optional<std::string>(const std::string&)>;
void signalTables(sql::Connection& db, const std::string& prefix = "", const StatementRewrite& as = {});
void devSignalTables(sql::Connection& db);
void identityTables(sql::Connection& db);
void inviteTables(sql::Connection& db);
void pqRestartTables(sql::Connection& db, bool upgrade = false);
void contactKeyIndex(sql::Connection& db);
void searchTables(sql::Connection& db, bool fresh = false);
void vouchTable(sql::Connection& db);
void shieldTable(sql::Connection& db);
void mediaWantsTable(sql::Connection& db);
void notifTagTables(sql::Connection& db);
void notifRingTables(sql::Connection& db);
void wallpaperTable(sql::Connection& db);
void draftsTable(sql::Connection& db);
void photoTables(sql::Connection& db);
void burnIndex(sql::Connection& db);
void writtenOrder(sql::Connection& db);
void albumIndex(sql::Connection& db);
void guardedDevChatTables(sql::Connection& db);
void guardedSupportTables(sql::Connection& db);
// Whether the database has the table `support_chats`.
bool inboxTable(sql::Connection& db);

// Plain creates shared by the maker and the chain (no "IF NOT EXISTS").
void createMediaChunks(sql::Connection& db, bool ifMissing);
void createSeenMsgs(sql::Connection& db, bool ifMissing);
void createReactions(sql::Connection& db);
// `groups` with all 31 columns, or only its first 24 (without the `shots_` ones).
std::string groupsCreateStatement(bool withShots);
// `group_members` with `opus_can` and `shots_nudged`, or without them.
std::string groupMembersCreateStatement(bool withLaterColumns);

}  // namespace zenfa
