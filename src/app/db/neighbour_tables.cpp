// Table makers of the neighbouring subsystems, each idempotent.
#include "app/db/neighbour_tables.h"

#include <set>

#include "app/db/db_notes.h"
#include "app/db/upgrade_chain.h"
#include "core/runtime/clock.h"

namespace zenfa {

namespace {

std::set<std::string> columnsOf(sql::Connection& db, const std::string& table) {
    std::set<std::string> names;
    for (const auto& row : db.query("SELECT name FROM pragma_table_info(?)", {table})) names.insert(row.text("name"));
    return names;
}

bool hasIndex(sql::Connection& db, const std::string& name) {
    return db.queryOne("SELECT name FROM sqlite_master WHERE type = 'index' AND name = ?", {name}).has_value();
}

}  // namespace

void framesTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS frames_out (msg_uid TEXT NOT NULL, kind TEXT NOT NULL, peer_id TEXT NOT NULL, "
        "body TEXT NOT NULL, at INTEGER NOT NULL, tries INTEGER NOT NULL DEFAULT 0, "
        "next_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (msg_uid, kind, peer_id))");
}

void editsTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS edits_out (msg_uid TEXT PRIMARY KEY, peer_id TEXT NOT NULL, "
        "new_text TEXT NOT NULL, at INTEGER NOT NULL, tries INTEGER NOT NULL DEFAULT 0, "
        "next_at INTEGER NOT NULL DEFAULT 0)");
}

void pinsTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS pins_out (msg_uid TEXT PRIMARY KEY, peer_id TEXT NOT NULL, "
        "pinned INTEGER NOT NULL, at INTEGER NOT NULL, tries INTEGER NOT NULL DEFAULT 0, "
        "next_at INTEGER NOT NULL DEFAULT 0)");
}

void frameOrderTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS frame_order (msg_uid TEXT NOT NULL, sender TEXT NOT NULL, kind TEXT NOT NULL, "
        "w INTEGER NOT NULL, PRIMARY KEY (msg_uid, sender, kind));"
        "CREATE TRIGGER IF NOT EXISTS frame_order_follow AFTER DELETE ON messages WHEN old.msg_uid IS NOT NULL "
        "BEGIN DELETE FROM frame_order WHERE msg_uid = old.msg_uid; END;");
}

void heldTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS held_onion (id INTEGER PRIMARY KEY AUTOINCREMENT, peer_id TEXT NOT NULL, "
        "cipher TEXT NOT NULL, at INTEGER NOT NULL, media_id TEXT, chunk INTEGER)");
}

void goneTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS gone_in (msg_uid TEXT NOT NULL, peer_id TEXT NOT NULL, at INTEGER NOT NULL, "
        "PRIMARY KEY (msg_uid, peer_id))");
}

void firstContactTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS first_kept (hash TEXT PRIMARY KEY, cipher TEXT NOT NULL, "
        "peer TEXT NOT NULL DEFAULT '', uid TEXT, at INTEGER NOT NULL, tries INTEGER NOT NULL DEFAULT 0, "
        "next_at INTEGER NOT NULL, reached_from INTEGER, reached_until INTEGER, opened_id TEXT, "
        "opened_plain TEXT);"
        "CREATE TRIGGER IF NOT EXISTS opener_again_row_gone AFTER DELETE ON messages BEGIN "
        "DELETE FROM opener_again WHERE msg_uid = old.msg_uid; END;"
        "CREATE TABLE IF NOT EXISTS opener_again (msg_uid TEXT PRIMARY KEY, tries INTEGER NOT NULL DEFAULT 0, "
        "last_at INTEGER NOT NULL, wire TEXT, both_went INTEGER NOT NULL DEFAULT 0);");
}

void blockTables(sql::Connection& db, bool seed) {
    try {
        db.exec(
            "CREATE TABLE IF NOT EXISTS block_spans (peer_id TEXT NOT NULL, from_at INTEGER NOT NULL, to_at INTEGER, "
            "listen_from INTEGER);"
            "CREATE INDEX IF NOT EXISTS block_spans_peer ON block_spans(peer_id);"
            "CREATE TABLE IF NOT EXISTS blocked_drops (peer_id TEXT NOT NULL, uid TEXT NOT NULL, at INTEGER NOT NULL, "
            "PRIMARY KEY (peer_id, uid));"
            "CREATE INDEX IF NOT EXISTS blocked_drops_at ON blocked_drops(at);"
            "CREATE TRIGGER IF NOT EXISTS block_spans_row_gone AFTER DELETE ON contacts BEGIN "
            "UPDATE block_spans SET to_at = CAST(strftime('%s', 'now') AS INTEGER) * 1000 "
            "WHERE peer_id = old.vesk_id AND to_at IS NULL; END;");
        if (seed) {
            addColumn(db, "ALTER TABLE block_spans ADD COLUMN listen_from INTEGER");
            db.exec(
                "INSERT INTO block_spans (peer_id, from_at, listen_from) SELECT vesk_id, 0, "
                "CAST(strftime('%s', 'now') AS INTEGER) * 1000 FROM contacts WHERE blocked = 1 AND vesk_id NOT IN "
                "(SELECT peer_id FROM block_spans WHERE to_at IS NULL)");
        }
    } catch (const std::exception& e) {
        noteText("block tables: ", e);
    }
}

void pollTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS poll_votes (poll_uid TEXT NOT NULL, voter TEXT NOT NULL, group_id TEXT, "
        "choices TEXT NOT NULL, seq INTEGER NOT NULL, at INTEGER NOT NULL, PRIMARY KEY (poll_uid, voter));"
        "CREATE TRIGGER IF NOT EXISTS poll_votes_follow AFTER DELETE ON messages WHEN old.msg_uid IS NOT NULL "
        "BEGIN DELETE FROM poll_votes WHERE poll_uid = old.msg_uid; END;"
        "CREATE TABLE IF NOT EXISTS polls_gone (uid TEXT PRIMARY KEY, at INTEGER NOT NULL);"
        "CREATE TRIGGER IF NOT EXISTS polls_gone_mark AFTER DELETE ON messages WHEN old.poll IS NOT NULL AND "
        "old.msg_uid IS NOT NULL BEGIN INSERT OR REPLACE INTO polls_gone (uid, at) VALUES (old.msg_uid, "
        "CAST(strftime('%s','now') AS INTEGER) * 1000); END;");
}

void groupOwedTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS group_media_owed (msg_uid TEXT NOT NULL, group_id TEXT NOT NULL, "
        "member TEXT NOT NULL, total INTEGER NOT NULL, have TEXT NOT NULL DEFAULT '', sent_to INTEGER NOT NULL, "
        "since INTEGER NOT NULL, tries INTEGER NOT NULL DEFAULT 0, next_at INTEGER NOT NULL, "
        "PRIMARY KEY (msg_uid, member));"
        "CREATE TRIGGER IF NOT EXISTS group_media_owed_follow AFTER DELETE ON messages WHEN old.msg_uid IS NOT NULL "
        "BEGIN DELETE FROM group_media_owed WHERE msg_uid = old.msg_uid; END;");
}

void groupCtlTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS group_ctl_out (id INTEGER PRIMARY KEY AUTOINCREMENT, group_id TEXT NOT NULL, "
        "member TEXT NOT NULL, ctl TEXT NOT NULL, since INTEGER NOT NULL, tries INTEGER NOT NULL DEFAULT 0, "
        "next_at INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS group_roster (group_id TEXT PRIMARY KEY, stamp INTEGER NOT NULL DEFAULT 0, "
        "gone TEXT NOT NULL DEFAULT '', seq INTEGER NOT NULL DEFAULT 0);");
}

void roomKeysTable(sql::Connection& db) {
    db.exec(
        "  CREATE TABLE IF NOT EXISTS room_keys (\n    group_id TEXT NOT NULL,\n    member TEXT NOT NULL,\n"
        "    recent TEXT NOT NULL DEFAULT '',\n    owed TEXT NOT NULL DEFAULT '',\n"
        "    out INTEGER NOT NULL DEFAULT 0,\n    PRIMARY KEY (group_id, member)\n  )\n");
}

void groupResentTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS group_resent (group_id TEXT NOT NULL, member TEXT NOT NULL, "
        "since INTEGER NOT NULL, at INTEGER NOT NULL, PRIMARY KEY (group_id, member, since))");
}

void blockedKeysTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS blocked_keys (x TEXT PRIMARY KEY, at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS name_tombs (name TEXT PRIMARY KEY, at INTEGER NOT NULL);");
}

void groupEndIndexes(sql::Connection& db) {
    db.exec(
        "CREATE INDEX IF NOT EXISTS idx_media_chunks_group ON media_chunks(group_id);"
        "CREATE INDEX IF NOT EXISTS idx_group_media_owed_group ON group_media_owed(group_id);");
}

void rosterTable(sql::Connection& db) {
    db.exec(
        "  CREATE TABLE IF NOT EXISTS roster_invites (\n    group_id TEXT NOT NULL,\n    member TEXT NOT NULL,\n"
        "    id TEXT NOT NULL,\n    issued INTEGER NOT NULL,\n    invite BLOB NOT NULL,\n"
        "    pushed INTEGER NOT NULL DEFAULT 1,\n    kept INTEGER NOT NULL DEFAULT 0,\n"
        "    PRIMARY KEY (group_id, member)\n  )\n");
}

void rosterTableAtOpen(sql::Connection& db) {
    auto columns = columnsOf(db, "roster_invites");
    if (columns.empty()) rosterTable(db);
    else if (!columns.contains("kept")) addColumn(db, "ALTER TABLE roster_invites ADD COLUMN kept INTEGER NOT NULL DEFAULT 0");
}

void roomJoiningColumn(sql::Connection& db) { addColumn(db, "ALTER TABLE groups ADD COLUMN joining_at INTEGER"); }

void roomDoorColumns(sql::Connection& db) {
    for (const char* column : {"door_priv", "door_pub", "door_was"})
        addColumn(db, std::string("ALTER TABLE groups ADD COLUMN ") + column + " TEXT");
}

void heldMediaColumn(sql::Connection& db) {
    addColumn(db, "ALTER TABLE held_onion ADD COLUMN media_id TEXT");
    addColumn(db, "ALTER TABLE held_onion ADD COLUMN chunk INTEGER");
}

void roomTeardownTables(sql::Connection& db) {
    addColumn(db, "ALTER TABLE media_chunks ADD COLUMN group_id TEXT");
    roomKeysTable(db);
    for (const char* column :
         {"recent TEXT NOT NULL DEFAULT ''", "owed TEXT NOT NULL DEFAULT ''", "out INTEGER NOT NULL DEFAULT 0"})
        addColumn(db, std::string("ALTER TABLE room_keys ADD COLUMN ") + column);
}

void queueTurnColumns(sql::Connection& db) {
    for (const char* table : {"edits_out", "pins_out", "frames_out"}) {
        addColumn(db, std::string("ALTER TABLE ") + table + " ADD COLUMN tries INTEGER NOT NULL DEFAULT 0");
        addColumn(db, std::string("ALTER TABLE ") + table + " ADD COLUMN next_at INTEGER NOT NULL DEFAULT 0");
    }
    frameOrderTable(db);
}

void blockListenColumn(sql::Connection& db) {
    try {
        addColumn(db, "ALTER TABLE first_kept ADD COLUMN reached_from INTEGER");
        addColumn(db, "ALTER TABLE first_kept ADD COLUMN reached_until INTEGER");
    } catch (const std::exception& e) {
        noteText("first kept columns: ", e);
    }
    try {
        addColumn(db, "ALTER TABLE block_spans ADD COLUMN listen_from INTEGER");
        db.exec(
            "UPDATE block_spans SET listen_from = CAST(strftime('%s', 'now') AS INTEGER) * 1000 "
            "WHERE from_at = 0 AND to_at IS NULL AND listen_from IS NULL");
    } catch (const std::exception& e) {
        noteText("block listen column: ", e);
    }
}

void groupEndColumns(sql::Connection& db) {
    addColumn(db, "ALTER TABLE groups ADD COLUMN ended_at INTEGER");
    addColumn(db, "ALTER TABLE groups ADD COLUMN ended_by TEXT");
    groupEndIndexes(db);
}

void groupShotsColumns(sql::Connection& db) {
    for (const char* column : {"shots_on", "shots_at", "shots_all", "shots_by", "shots_when", "shots_line", "shots_told"})
        addColumn(db, std::string("ALTER TABLE groups ADD COLUMN ") + column + " INTEGER NOT NULL DEFAULT 0");
    addColumn(db, "ALTER TABLE group_members ADD COLUMN shots_nudged INTEGER NOT NULL DEFAULT 0");
}

void dropFetchTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS file_seen (file_id TEXT PRIMARY KEY, at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS file_fetches (msg_uid TEXT PRIMARY KEY, sender TEXT NOT NULL, group_id TEXT, "
        "wire TEXT NOT NULL, back_pair INTEGER NOT NULL DEFAULT 0, size INTEGER NOT NULL, path TEXT NOT NULL, "
        "state INTEGER NOT NULL DEFAULT 0, tries INTEGER NOT NULL DEFAULT 0, next_at INTEGER NOT NULL DEFAULT 0, "
        "at INTEGER NOT NULL);");
}

void routerTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS hidden_chats (chat_id TEXT PRIMARY KEY, kind TEXT NOT NULL, card TEXT NOT NULL, "
        "at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS vault_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS vault_inbox (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, part INTEGER, "
        "sealed BLOB NOT NULL, at INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS idx_vault_inbox_uid ON vault_inbox(uid);");
}

void devChatTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS devchat (k INTEGER PRIMARY KEY CHECK (k = 1), state TEXT NOT NULL, "
        "key_id TEXT NOT NULL, pinned INTEGER NOT NULL DEFAULT 1, muted INTEGER NOT NULL DEFAULT 0, "
        "archived INTEGER NOT NULL DEFAULT 0, anon_id TEXT, anon_ed_priv TEXT, anon_x_priv TEXT, "
        "created_at INTEGER NOT NULL, started_at INTEGER)");
    // The key id of the one pinned developer key.
    db.execute("INSERT OR IGNORE INTO devchat (k, state, key_id, created_at) VALUES (1, 'fresh', 'm1', ?)",
               {Clock::current().nowMs()});
}

void supportTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS support_chats (vesk_id TEXT PRIMARY KEY, first_at INTEGER NOT NULL, "
        "state TEXT NOT NULL DEFAULT 'open', alerted_at INTEGER)");
}

void healTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS heal_lines (peer TEXT NOT NULL, at INTEGER NOT NULL, kind INTEGER NOT NULL, "
        "held INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX IF NOT EXISTS heal_lines_peer ON heal_lines(peer);"
        "CREATE TABLE IF NOT EXISTS heal_nonces (ident INTEGER NOT NULL, nonce TEXT NOT NULL, at INTEGER NOT NULL, "
        "peer TEXT, PRIMARY KEY (ident, nonce));");
}

void healTablesAtOpen(sql::Connection& db) {
    auto present = db.query(
        "SELECT name FROM sqlite_master WHERE name IN ('heal_lines', 'heal_lines_peer', 'heal_nonces')");
    if (present.size() < 3) healTables(db);
    const std::pair<const char*, const char*> healColumns[] = {
        {"heal_nonces", "peer"},
        {"contacts", "heal_last"},
    };
    const char* statements[] = {"ALTER TABLE heal_nonces ADD COLUMN peer TEXT",
                                "ALTER TABLE contacts ADD COLUMN heal_last INTEGER"};
    for (std::size_t i = 0; i < 2; ++i) {
        auto columns = columnsOf(db, healColumns[i].first);
        if (columns.empty() || columns.contains(healColumns[i].second)) continue;
        try {
            db.exec(statements[i]);
        } catch (const sql::SqlError& e) {
            if (std::string(e.what()).find("duplicate column name") == std::string::npos) throw;
        }
    }
}

void takenTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS taken_out (msg_uid TEXT NOT NULL, kind TEXT NOT NULL, peer_id TEXT, "
        "group_id TEXT, at INTEGER NOT NULL, PRIMARY KEY (msg_uid, kind))");
}

void takenTablesAtOpen(sql::Connection& db) {
    if (!db.queryOne("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {"taken_out"})) {
        takenTables(db);
        return;
    }
    // Marks live 16 days.
    std::int64_t cut = Clock::current().nowMs() - 1'382'400'000;
    if (db.queryOne("SELECT msg_uid FROM taken_out WHERE at < ? LIMIT 1", {cut}))
        db.execute("DELETE FROM taken_out WHERE at < ?", {cut});
}

void deviceTables(sql::Connection& db) {
    addColumn(db, "ALTER TABLE identities ADD COLUMN dev_id INTEGER NOT NULL DEFAULT 1");
    addColumn(db, "ALTER TABLE identities ADD COLUMN ident_pub BLOB");
    db.exec(
        "CREATE TABLE IF NOT EXISTS dev_lists (ident INTEGER NOT NULL, owner TEXT NOT NULL, version INTEGER NOT NULL, "
        "wire BLOB NOT NULL, from_invite INTEGER NOT NULL DEFAULT 0, sent_ok INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (ident, owner));"
        "CREATE TABLE IF NOT EXISTS dev_proven (ident INTEGER NOT NULL, peer TEXT NOT NULL, key TEXT NOT NULL, "
        "PRIMARY KEY (ident, peer, key));"
        "CREATE TABLE IF NOT EXISTS dev_pq (ident INTEGER NOT NULL, peer TEXT NOT NULL, PRIMARY KEY (ident, peer));"
        "CREATE TABLE IF NOT EXISTS dev_quiet (ident INTEGER NOT NULL, peer TEXT NOT NULL, device INTEGER NOT NULL, "
        "key TEXT NOT NULL, first_at INTEGER NOT NULL DEFAULT 0, rebuilt_at INTEGER NOT NULL DEFAULT 0, "
        "probe_at INTEGER NOT NULL DEFAULT 0, silent INTEGER NOT NULL DEFAULT 0, under INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (ident, peer, device));"
        "CREATE TABLE IF NOT EXISTS dev_pool (ident INTEGER NOT NULL, device INTEGER NOT NULL, "
        "kyber_id INTEGER NOT NULL, key TEXT NOT NULL, reg INTEGER NOT NULL, answers INTEGER NOT NULL DEFAULT 0, "
        "spk_id INTEGER NOT NULL, zdb1 BLOB, aged_at INTEGER NOT NULL DEFAULT 0, last INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (ident, device, kyber_id));"
        "CREATE TABLE IF NOT EXISTS dev_held_openers (id INTEGER PRIMARY KEY AUTOINCREMENT, ident INTEGER NOT NULL, "
        "peer TEXT NOT NULL, device INTEGER NOT NULL, cipher BLOB NOT NULL, came_at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS dev_pushes (ident INTEGER NOT NULL, peer TEXT NOT NULL, version INTEGER NOT NULL, "
        "kind TEXT NOT NULL, due_at INTEGER NOT NULL, PRIMARY KEY (ident, peer, version, kind));"
        "CREATE TABLE IF NOT EXISTS own_devices (uid TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', "
        "kind TEXT NOT NULL DEFAULT 'computer', linked_at INTEGER NOT NULL, removed_at INTEGER, "
        "heard_online_ms INTEGER NOT NULL DEFAULT 0, notice INTEGER NOT NULL DEFAULT 0, stream BLOB, hist TEXT);");
    addColumn(db, "ALTER TABLE own_devices ADD COLUMN notice INTEGER NOT NULL DEFAULT 0");
    addColumn(db, "ALTER TABLE own_devices ADD COLUMN stream BLOB");
    addColumn(db, "ALTER TABLE own_devices ADD COLUMN hist TEXT");
    db.exec(
        "CREATE TABLE IF NOT EXISTS own_device_keys (uid TEXT NOT NULL, ident INTEGER NOT NULL, "
        "dev_id INTEGER NOT NULL, key TEXT NOT NULL, reg INTEGER NOT NULL, PRIMARY KEY (uid, ident));"
        "CREATE TABLE IF NOT EXISTS dev_out (uid TEXT NOT NULL, ident INTEGER NOT NULL, peer TEXT NOT NULL, "
        "device INTEGER NOT NULL, at INTEGER NOT NULL, PRIMARY KEY (uid, ident, peer, device));");
    for (const char* column :
         {"own INTEGER NOT NULL DEFAULT 0", "addr TEXT NOT NULL DEFAULT ''", "pin TEXT NOT NULL DEFAULT ''",
          "reg INTEGER NOT NULL DEFAULT 0", "plain TEXT", "wire TEXT", "size INTEGER NOT NULL DEFAULT 0",
          "state TEXT NOT NULL DEFAULT 'wait'", "opener INTEGER NOT NULL DEFAULT 0", "receipt INTEGER NOT NULL DEFAULT 0",
          "tries INTEGER NOT NULL DEFAULT 0", "next_at INTEGER NOT NULL DEFAULT 0", "sent_at INTEGER NOT NULL DEFAULT 0",
          "keep INTEGER NOT NULL DEFAULT 0"})
        addColumn(db, std::string("ALTER TABLE dev_out ADD COLUMN ") + column);
    db.exec(
        "CREATE TABLE IF NOT EXISTS dev_openers (ident INTEGER NOT NULL, peer TEXT NOT NULL, "
        "their_device INTEGER NOT NULL, my_device INTEGER NOT NULL, at INTEGER NOT NULL, "
        "PRIMARY KEY (ident, peer, their_device, my_device))");
    addColumn(db, "ALTER TABLE dev_pushes ADD COLUMN devs TEXT NOT NULL DEFAULT ''");
    addColumn(db, "ALTER TABLE dev_pushes ADD COLUMN sent_at INTEGER NOT NULL DEFAULT 0");
    addColumn(db, "ALTER TABLE dev_openers ADD COLUMN key TEXT NOT NULL DEFAULT ''");
    for (const char* column : {"bundles TEXT NOT NULL DEFAULT ''", "next_at INTEGER NOT NULL DEFAULT 0",
                               "tries INTEGER NOT NULL DEFAULT 0", "dev_sent INTEGER NOT NULL DEFAULT 0"})
        addColumn(db, std::string("ALTER TABLE dev_pushes ADD COLUMN ") + column);
    db.exec(
        "CREATE TABLE IF NOT EXISTS dev_asks (ident INTEGER NOT NULL, device INTEGER NOT NULL, "
        "asked_at INTEGER NOT NULL, PRIMARY KEY (ident, device));"
        "CREATE TABLE IF NOT EXISTS own_told (chat TEXT PRIMARY KEY, digest TEXT NOT NULL);");
    auto goneColumns = columnsOf(db, "own_gone");
    if (!goneColumns.empty() && !goneColumns.contains("chat")) db.exec("DROP TABLE own_gone");
    db.exec(
        "CREATE TABLE IF NOT EXISTS own_gone (chat TEXT NOT NULL, uid TEXT NOT NULL, at INTEGER NOT NULL, "
        "upto INTEGER, PRIMARY KEY (chat, uid));"
        "CREATE TABLE IF NOT EXISTS own_held (uid TEXT PRIMARY KEY, chat TEXT NOT NULL, sender TEXT NOT NULL, "
        "frame TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS own_answers_held (uid TEXT PRIMARY KEY, chat TEXT NOT NULL, frame TEXT NOT NULL, "
        "dev INTEGER NOT NULL, dkey TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS own_answers_seen (k TEXT PRIMARY KEY, at INTEGER NOT NULL, text TEXT);"
        "CREATE INDEX IF NOT EXISTS idx_own_answers_seen_at ON own_answers_seen(at);"
        "CREATE TABLE IF NOT EXISTS own_notes_out (uid TEXT PRIMARY KEY, at INTEGER NOT NULL, "
        "tries INTEGER NOT NULL DEFAULT 0, next_at INTEGER NOT NULL DEFAULT 0);");
    addColumn(db, "ALTER TABLE own_devices ADD COLUMN heard_at INTEGER NOT NULL DEFAULT 0");
    addColumn(db, "ALTER TABLE own_devices ADD COLUMN gone_why TEXT");
    db.exec(
        "CREATE TABLE IF NOT EXISTS dev_farewell (ident INTEGER NOT NULL, device INTEGER NOT NULL, key TEXT NOT NULL, "
        "arg TEXT NOT NULL, wire TEXT NOT NULL, opener INTEGER NOT NULL DEFAULT 0, at INTEGER NOT NULL, "
        "tries INTEGER NOT NULL DEFAULT 0, next_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (ident, device))");
    addColumn(db, "ALTER TABLE dev_farewell ADD COLUMN once INTEGER NOT NULL DEFAULT 0");
    db.exec(
        "CREATE TABLE IF NOT EXISTS dev_marks (ident INTEGER NOT NULL, peer TEXT NOT NULL, kind TEXT NOT NULL, "
        "key TEXT NOT NULL, at INTEGER NOT NULL, PRIMARY KEY (ident, peer, kind, key))");
}

void deviceTablesAtOpen(sql::Connection& db) {
    static const char* const tables[] = {"dev_lists", "dev_proven", "dev_pq", "dev_quiet", "dev_pool",
                                         "dev_held_openers", "dev_pushes", "own_devices", "own_device_keys",
                                         "dev_out", "dev_openers", "dev_asks", "dev_marks", "own_told",
                                         "own_gone", "own_held", "own_answers_held", "own_answers_seen",
                                         "own_notes_out", "dev_farewell"};
    std::set<std::string> present;
    for (const auto& row : db.query("SELECT name FROM sqlite_master WHERE type = 'table'"))
        present.insert(row.text("name"));
    auto complete = [&] {
        for (const char* table : tables)
            if (!present.contains(table)) return false;
        if (!hasIndex(db, "idx_own_answers_seen_at")) return false;
        auto own = columnsOf(db, "own_devices");
        for (const char* column : {"notice", "stream", "heard_at", "gone_why"})
            if (!own.contains(column)) return false;
        auto identities = columnsOf(db, "identities");
        if (!identities.empty() && !(identities.contains("dev_id") && identities.contains("ident_pub"))) return false;
        const std::pair<const char*, const char*> newest[] = {{"dev_out", "keep"},       {"own_gone", "chat"},
                                                              {"dev_pushes", "dev_sent"}, {"dev_openers", "key"},
                                                              {"dev_farewell", "once"}};
        for (const auto& [table, column] : newest)
            if (!columnsOf(db, table).contains(column)) return false;
        return true;
    };
    if (!complete()) deviceTables(db);
}

}  // namespace zenfa
