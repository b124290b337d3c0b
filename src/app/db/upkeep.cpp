// The open-time makers and the upkeep run 30 s after an open.
#include "app/db/upkeep.h"

#include <functional>

#include "app/db/db_notes.h"
#include "app/db/neighbour_tables.h"
#include "app/db/router_rows.h"
#include "app/db/schema.h"
#include "app/db/upgrade_chain.h"

namespace zenfa {

namespace {

void dropOrphanWallpapers(sql::Connection& db) {
    const char* stray =
        " FROM wallpapers WHERE chat <> '' AND chat <> ':dim' "
        "AND NOT EXISTS (SELECT 1 FROM contacts c WHERE c.vesk_id = wallpapers.chat AND c.atmosphere = 'photo') "
        "AND NOT EXISTS (SELECT 1 FROM groups g WHERE g.atmosphere = 'photo' AND substr(wallpapers.chat, 1, 6) = "
        "'group:' AND substr(wallpapers.chat, 7) = g.group_id)";
    if (db.queryOne(std::string("SELECT 1") + stray + " LIMIT 1")) db.exec(std::string("DELETE") + stray);
}

// The start-up media sweep reads every name a message holds; these keep that
// read to the messages with media instead of the whole table.
void mediaPathIndexes(sql::Connection& db) {
    db.exec(
        "CREATE INDEX IF NOT EXISTS idx_messages_media_path ON messages(media_path) WHERE media_path IS NOT NULL;"
        "CREATE INDEX IF NOT EXISTS idx_messages_file_path ON messages(file_path) WHERE file_path IS NOT NULL;");
}

}  // namespace

MediaNamesAtOpen& mediaNamesAtOpen() {
    static MediaNamesAtOpen maker;
    return maker;
}

void silentColumnAtOpen(sql::Connection& db) {
    for (const auto& row : db.query("PRAGMA table_info(messages)"))
        if (row.text("name") == "silent") return;
    addColumn(db, "ALTER TABLE messages ADD COLUMN silent INTEGER NOT NULL DEFAULT 0");
}

void runOpenTimeMakers(sql::Connection& db, const VeskContainer& container, const std::string& documents) {
    const std::pair<const char*, std::function<void()>> makers[] = {
        // The guarded makers of a fresh file note a failure and go on, so a
        // file may be stamped 98 without their tables (a full disk): each open
        // makes what is missing.
        {"drafts: no table (", [&] { draftsTable(db); }},
        {"photo: no tables (", [&] { photoTables(db); }},
        {"devchat table: (", [&] { guardedDevChatTables(db); }},
        {"dev signal tables: (", [&] { devSignalTables(db); }},
        {"support table: (", [&] { guardedSupportTables(db); }},
        {"wallpaper: orphans not swept (", [&] { dropOrphanWallpapers(db); }},
        {"roster invite: table not made (", [&] { rosterTableAtOpen(db); }},
        {"heal: tables not made (", [&] { healTablesAtOpen(db); }},
        {"restore: taken table not made (", [&] { takenTablesAtOpen(db); }},
        {"devices: tables not made (", [&] { deviceTablesAtOpen(db); }},
        {"silent: column not made (", [&] { silentColumnAtOpen(db); }},
        {"media paths: index not made (", [&] { mediaPathIndexes(db); }},
        {"media names: not all renamed (",
         [&] {
             if (mediaNamesAtOpen()) mediaNamesAtOpen()(db, container, documents);
         }},
    };
    for (const auto& [note, maker] : makers) {
        try {
            maker();
        } catch (const std::exception& e) {
            noteTyped(note, e);
        }
    }
}

void searchForgetsOnce(sql::Connection& db) {
    if (RouterRows::meta(db, "fts_forgets")) return;
    if (db.queryOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'msg_fts'")) {
        db.exec("INSERT INTO msg_fts (msg_fts, rank) VALUES ('secure-delete', 1)");
        db.exec("INSERT INTO msg_fts (msg_fts) VALUES ('optimize')");
    }
    RouterRows::putMeta(db, "fts_forgets", "1");
}

void wipeFreedOnce(sql::Connection& db) {
    if (RouterRows::meta(db, "freed_wiped")) return;
    db.exec("VACUUM");
    RouterRows::putMeta(db, "freed_wiped", "1");
}

void tidyIfOwed(sql::Connection& db) {
    if (!RouterRows::tidyOwed(db)) return;
    try {
        db.exec("INSERT INTO msg_fts (msg_fts) VALUES ('optimize')");
    } catch (const std::exception& e) {
        noteTyped("tidy: index not merged (", e);
    }
    db.exec("VACUUM");
    RouterRows::tidyDone(db);
}

void runUpkeep(sql::Connection& db) {
    const std::pair<const char*, void (*)(sql::Connection&)> steps[] = {
        {"search: marks not merged (", searchForgetsOnce},
        {"freed pages: not wiped (", wipeFreedOnce},
        {"tidy: not done (", tidyIfOwed},
    };
    for (const auto& [note, step] : steps) {
        try {
            step(db);
        } catch (const std::exception& e) {
            noteTyped(note, e);
        }
    }
}

}  // namespace zenfa
