// The version-98 layout: configure step, schema maker and the core's table makers.
#include "app/db/schema.h"

#include "app/db/db_notes.h"
#include "app/db/neighbour_tables.h"
#include "app/db/upgrade_chain.h"
#include "core/runtime/clock.h"

namespace zenfa {

namespace {

const char* const kIdentity =
    "CREATE TABLE identity (id TEXT PRIMARY KEY, ed_priv TEXT NOT NULL, x_priv TEXT NOT NULL, "
    "created_at INTEGER NOT NULL)";

const char* const kContacts =
    "CREATE TABLE contacts (vesk_id TEXT PRIMARY KEY, onion TEXT NOT NULL, xpub TEXT NOT NULL, "
    "first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, back_paired INTEGER NOT NULL DEFAULT 0, "
    "nickname TEXT, blocked INTEGER NOT NULL DEFAULT 0, muted INTEGER NOT NULL DEFAULT 0, "
    "archived INTEGER NOT NULL DEFAULT 0, verified INTEGER NOT NULL DEFAULT 0, verified_key TEXT, "
    "unread INTEGER NOT NULL DEFAULT 0, atmosphere TEXT, note TEXT, pinned INTEGER NOT NULL DEFAULT 0, "
    "key_changed INTEGER NOT NULL DEFAULT 0, peer_bundle TEXT, accepted INTEGER NOT NULL DEFAULT 1, "
    "supporter_badge TEXT, avatar INTEGER, vouched_by TEXT, vouched_at INTEGER, voice_disguise INTEGER, "
    "name_check INTEGER NOT NULL DEFAULT 0, ack_owed INTEGER NOT NULL DEFAULT 0, "
    "shots_on INTEGER NOT NULL DEFAULT 0, shots_at INTEGER NOT NULL DEFAULT 0, "
    "shots_can INTEGER NOT NULL DEFAULT 0, shots_by INTEGER NOT NULL DEFAULT 0, "
    "shots_when INTEGER NOT NULL DEFAULT 0, opus_can INTEGER NOT NULL DEFAULT 0, "
    "caps TEXT NOT NULL DEFAULT '', caps_at INTEGER NOT NULL DEFAULT 0, ident INTEGER NOT NULL DEFAULT 0, "
    "ikey TEXT, heal_last INTEGER, chat_burn INTEGER)";

const char* const kMessages =
    "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, peer_id TEXT NOT NULL, "
    "direction TEXT NOT NULL, plaintext TEXT NOT NULL, sent_at INTEGER NOT NULL, burn_at INTEGER, "
    "msg_uid TEXT, reply_to TEXT, group_id TEXT, edited INTEGER NOT NULL DEFAULT 0, "
    "pinned INTEGER NOT NULL DEFAULT 0, pinned_at INTEGER, secure INTEGER NOT NULL DEFAULT 0, "
    "media_path TEXT, file_path TEXT, file_name TEXT, voice_disguised INTEGER NOT NULL DEFAULT 0, "
    "saved INTEGER NOT NULL DEFAULT 0, sent INTEGER NOT NULL DEFAULT 1, delivered INTEGER NOT NULL DEFAULT 0, "
    "preview TEXT, pow_nonce INTEGER, burn_secs INTEGER, poll TEXT, sticker TEXT, "
    "burn_unseen INTEGER NOT NULL DEFAULT 0, via_dev INTEGER NOT NULL DEFAULT 0, written_at INTEGER, "
    "album_id TEXT, album_n INTEGER, album_i INTEGER, spoiler INTEGER NOT NULL DEFAULT 0, "
    "silent INTEGER NOT NULL DEFAULT 0, FOREIGN KEY (peer_id) REFERENCES contacts(vesk_id))";

const char* const kReactions =
    "CREATE TABLE reactions (msg_uid TEXT NOT NULL, reactor TEXT NOT NULL, emoji TEXT NOT NULL, "
    "reacted_at INTEGER NOT NULL, PRIMARY KEY (msg_uid, reactor))";

const char* const kGroupsFirst24 =
    "group_id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT, created_at INTEGER NOT NULL, "
    "is_admin INTEGER NOT NULL DEFAULT 0, admin_id TEXT, unread INTEGER NOT NULL DEFAULT 0, atmosphere TEXT, "
    "room_priv TEXT, room_pub TEXT, expires_at INTEGER, creator_pub TEXT, fc_pk TEXT, member_cap INTEGER, "
    "room_seen INTEGER NOT NULL DEFAULT 0, mentioned INTEGER NOT NULL DEFAULT 0, joining_at INTEGER, "
    "door_priv TEXT, door_pub TEXT, door_was TEXT, voice_disguise INTEGER, chat_burn INTEGER, "
    "ended_at INTEGER, ended_by TEXT";

const char* const kGroupsShots =
    ", shots_on INTEGER NOT NULL DEFAULT 0, shots_at INTEGER NOT NULL DEFAULT 0, "
    "shots_all INTEGER NOT NULL DEFAULT 0, shots_by INTEGER NOT NULL DEFAULT 0, "
    "shots_when INTEGER NOT NULL DEFAULT 0, shots_line INTEGER NOT NULL DEFAULT 0, "
    "shots_told INTEGER NOT NULL DEFAULT 0";

const char* const kMembersFirst3 = "group_id TEXT NOT NULL, vesk_id TEXT NOT NULL, joined_at INTEGER NOT NULL";
const char* const kMembersTail =
    "PRIMARY KEY (group_id, vesk_id), FOREIGN KEY (group_id) REFERENCES groups(group_id) ON DELETE CASCADE";

// The eight Signal store tables, without "CREATE TABLE IF NOT EXISTS " and prefix.
const char* const kSignalTables[] = {
    "prekeys (ident INTEGER NOT NULL DEFAULT 0, id INTEGER NOT NULL, record BLOB NOT NULL, "
    "PRIMARY KEY (ident, id))",
    "signed_prekeys (ident INTEGER NOT NULL DEFAULT 0, id INTEGER NOT NULL, record BLOB NOT NULL, "
    "created_at INTEGER NOT NULL, use TEXT NOT NULL DEFAULT 'invite', invite_id TEXT NOT NULL DEFAULT '', "
    "retired_at INTEGER, PRIMARY KEY (ident, id))",
    "sessions (ident INTEGER NOT NULL DEFAULT 0, address TEXT NOT NULL, device_id INTEGER NOT NULL, "
    "record BLOB NOT NULL, PRIMARY KEY (ident, address, device_id))",
    "peer_identities (ident INTEGER NOT NULL DEFAULT 0, address TEXT NOT NULL, identity_key BLOB NOT NULL, "
    "PRIMARY KEY (ident, address))",
    "signal_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL)",
    "kyber_prekeys (ident INTEGER NOT NULL DEFAULT 0, id INTEGER NOT NULL, record BLOB NOT NULL, "
    "last_resort INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, use TEXT NOT NULL DEFAULT 'invite', "
    "invite_id TEXT NOT NULL DEFAULT '', retired_at INTEGER, PRIMARY KEY (ident, id))",
    "kyber_used (ident INTEGER NOT NULL DEFAULT 0, kyber_id INTEGER NOT NULL, signed_id INTEGER NOT NULL, "
    "base_key BLOB NOT NULL, PRIMARY KEY (ident, kyber_id, base_key))",
    "opener_reads (ident INTEGER NOT NULL DEFAULT 0, kyber_id INTEGER NOT NULL, opener BLOB NOT NULL, "
    "PRIMARY KEY (ident, kyber_id, opener))",
};

// Runs a maker's statements in order; the first failure is noted and the rest skipped.
void guarded(sql::Connection& db, const char* notePrefix, bool typed, std::initializer_list<const char*> statements) {
    try {
        for (const char* statement : statements) db.exec(statement);
    } catch (const std::exception& e) {
        if (typed) noteTyped(notePrefix, e);
        else noteText(notePrefix, e);
    }
}

}  // namespace

void eraseFreedPages(sql::Connection& db) {
    // Issued as queries, their answers ignored.
    db.query("PRAGMA secure_delete = 1");
    db.query("PRAGMA journal_size_limit = 0");
}

std::string groupsCreateStatement(bool withShots) {
    return std::string("CREATE TABLE groups (") + kGroupsFirst24 + (withShots ? kGroupsShots : "") + ")";
}

std::string groupMembersCreateStatement(bool withLaterColumns) {
    return std::string("CREATE TABLE group_members (") + kMembersFirst3 +
           (withLaterColumns ? ", opus_can INTEGER NOT NULL DEFAULT 0, shots_nudged INTEGER NOT NULL DEFAULT 0" : "") +
           ", " + kMembersTail + ")";
}

void createMediaChunks(sql::Connection& db, bool ifMissing) {
    db.exec(std::string("CREATE TABLE ") + (ifMissing ? "IF NOT EXISTS " : "") +
            "media_chunks (media_id TEXT NOT NULL, idx INTEGER NOT NULL, slice TEXT NOT NULL, "
            "total INTEGER NOT NULL, burn INTEGER, at INTEGER NOT NULL, sender TEXT, group_id TEXT, "
            "PRIMARY KEY (media_id, idx))");
}

void createSeenMsgs(sql::Connection& db, bool ifMissing) {
    db.exec(std::string("CREATE TABLE ") + (ifMissing ? "IF NOT EXISTS " : "") +
            "seen_msgs (hash TEXT PRIMARY KEY, ts INTEGER NOT NULL)");
}

void createReactions(sql::Connection& db) { db.exec(kReactions); }

void signalTables(sql::Connection& db, const std::string& prefix, const StatementRewrite& as) {
    for (const char* table : kSignalTables) {
        std::string statement = "CREATE TABLE IF NOT EXISTS " + prefix + table;
        if (as) {
            auto rewritten = as(statement);
            if (!rewritten) continue;
            statement = std::move(*rewritten);
        }
        db.exec(statement);
    }
}

void devSignalTables(sql::Connection& db) {
    try {
        signalTables(db, "dev_");
    } catch (const std::exception& e) {
        noteText("dev signal tables: ", e);
    }
}

void identityTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS identities (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, x_priv BLOB NOT NULL, "
        "reg_id INTEGER NOT NULL, created_at INTEGER NOT NULL, retired_at INTEGER, name TEXT, photo INTEGER, "
        "about TEXT);"
        "CREATE TABLE IF NOT EXISTS pairs (ident INTEGER NOT NULL, peer TEXT NOT NULL, "
        "their_device INTEGER NOT NULL DEFAULT 1, my_device INTEGER NOT NULL DEFAULT 1, conv INTEGER NOT NULL, "
        "seed BLOB, PRIMARY KEY (ident, peer, their_device, my_device), "
        "CHECK ((conv = 3 AND seed IS NULL) OR (conv = 4 AND length(seed) = 32)));"
        "CREATE TABLE IF NOT EXISTS fc_keys (ident INTEGER NOT NULL, invite_id TEXT NOT NULL, sk BLOB NOT NULL, "
        "created_at INTEGER NOT NULL, retired_at INTEGER, PRIMARY KEY (ident, invite_id));");
}

void inviteTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS invites (ident INTEGER NOT NULL, id TEXT NOT NULL, kind TEXT NOT NULL, "
        "issued INTEGER NOT NULL, expires INTEGER NOT NULL, used_at INTEGER, retired_at INTEGER, spk_id INTEGER, "
        "kyber_id INTEGER, ec_id INTEGER, link BLOB NOT NULL, qr BLOB, never_expires INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (ident, id));"
        "CREATE TABLE IF NOT EXISTS hellos (ident INTEGER NOT NULL, way TEXT NOT NULL, peer TEXT NOT NULL, "
        "invite_id TEXT NOT NULL, hello BLOB, fc TEXT, at INTEGER NOT NULL, once INTEGER NOT NULL DEFAULT 0, "
        "went_at INTEGER, PRIMARY KEY (ident, way, peer, invite_id));"
        "CREATE TABLE IF NOT EXISTS hello_seen (ident INTEGER NOT NULL, hash TEXT NOT NULL, at INTEGER NOT NULL, "
        "PRIMARY KEY (ident, hash));");
    rosterTable(db);
}

void pqRestartTables(sql::Connection& db, bool upgrade) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS pq_restarts (ident INTEGER NOT NULL, peer TEXT NOT NULL, key TEXT NOT NULL, "
        "asked_at INTEGER, asks INTEGER NOT NULL DEFAULT 0, pq_at INTEGER, dropped_at INTEGER, "
        "PRIMARY KEY (ident, peer))");
    if (upgrade) {
        addColumn(db, "ALTER TABLE hellos ADD COLUMN once INTEGER NOT NULL DEFAULT 0");
        addColumn(db, "ALTER TABLE hellos ADD COLUMN went_at INTEGER");
    }
}

void contactKeyIndex(sql::Connection& db) {
    db.exec("CREATE UNIQUE INDEX IF NOT EXISTS idx_contacts_ikey ON contacts(ikey)");
}

void searchTables(sql::Connection& db, bool fresh) {
    db.exec(
        "CREATE VIRTUAL TABLE IF NOT EXISTS msg_fts USING fts5(body, tokenize = 'unicode61 remove_diacritics 2');"
        "CREATE TRIGGER IF NOT EXISTS msg_fts_follow AFTER DELETE ON messages BEGIN "
        "DELETE FROM msg_fts WHERE rowid = old.id; END;");
    if (fresh) db.exec("INSERT INTO msg_fts (msg_fts, rank) VALUES ('secure-delete', 1)");
    db.exec("CREATE TABLE IF NOT EXISTS search_meta (k TEXT PRIMARY KEY, v INTEGER NOT NULL)");
    std::int64_t fillTo = fresh ? 0 : db.scalar("SELECT COALESCE(MAX(id), 0) FROM messages").asInt();
    db.execute("INSERT OR IGNORE INTO search_meta (k, v) VALUES ('fill_to', ?)", {fillTo});
    db.exec("INSERT OR IGNORE INTO search_meta (k, v) VALUES ('fill_at', 0)");
}

void vouchTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS vouches (vesk_id TEXT NOT NULL, voucher_id TEXT NOT NULL, note TEXT, "
        "created_at INTEGER NOT NULL, PRIMARY KEY (vesk_id, voucher_id));"
        "CREATE INDEX IF NOT EXISTS idx_vouches_vesk_id ON vouches(vesk_id);");
}

void shieldTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS shield (vesk_id TEXT PRIMARY KEY, headline TEXT NOT NULL, lines TEXT NOT NULL, "
        "dismissed INTEGER NOT NULL DEFAULT 0, at INTEGER NOT NULL)");
}

void mediaWantsTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS media_wants (media_id TEXT PRIMARY KEY, peer_id TEXT NOT NULL, "
        "total INTEGER NOT NULL, can_resend INTEGER NOT NULL, last_at INTEGER NOT NULL, "
        "asked_at INTEGER NOT NULL DEFAULT 0, asks INTEGER NOT NULL DEFAULT 0)");
}

void notifTagTables(sql::Connection& db) {
    db.exec("CREATE TABLE IF NOT EXISTS notif_tags (chat TEXT PRIMARY KEY, tag TEXT NOT NULL UNIQUE)");
}

void notifRingTables(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS notif_rings (id INTEGER PRIMARY KEY, chat TEXT NOT NULL, msg_uid TEXT NOT NULL, "
        "at INTEGER NOT NULL);"
        "CREATE TRIGGER IF NOT EXISTS notif_rings_follow AFTER DELETE ON messages BEGIN "
        "DELETE FROM notif_rings WHERE msg_uid = old.msg_uid; END;");
}

void wallpaperTable(sql::Connection& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS wallpapers (chat TEXT PRIMARY KEY, atmo TEXT NOT NULL, photo BLOB);"
        "CREATE TRIGGER IF NOT EXISTS wallpapers_contacts_gone AFTER DELETE ON contacts BEGIN "
        "DELETE FROM wallpapers WHERE chat = old.vesk_id; END;"
        "CREATE TRIGGER IF NOT EXISTS wallpapers_contacts_off AFTER UPDATE OF atmosphere ON contacts "
        "WHEN new.atmosphere IS NOT 'photo' BEGIN DELETE FROM wallpapers WHERE chat = new.vesk_id; END;"
        "CREATE TRIGGER IF NOT EXISTS wallpapers_groups_gone AFTER DELETE ON groups BEGIN "
        "DELETE FROM wallpapers WHERE chat = 'group:' || old.group_id; END;"
        "CREATE TRIGGER IF NOT EXISTS wallpapers_groups_off AFTER UPDATE OF atmosphere ON groups "
        "WHEN new.atmosphere IS NOT 'photo' BEGIN DELETE FROM wallpapers WHERE chat = 'group:' || new.group_id; END;");
}

void draftsTable(sql::Connection& db) {
    guarded(db, "drafts: no table (", true,
            {"CREATE TABLE IF NOT EXISTS drafts (chat TEXT PRIMARY KEY, body TEXT NOT NULL, reply_to TEXT, "
             "updated_at INTEGER NOT NULL, burn_secs INTEGER)",
             "CREATE TRIGGER IF NOT EXISTS drafts_contacts_gone AFTER DELETE ON contacts BEGIN "
             "DELETE FROM drafts WHERE chat = old.vesk_id; END",
             "CREATE TRIGGER IF NOT EXISTS drafts_groups_gone AFTER DELETE ON groups BEGIN "
             "DELETE FROM drafts WHERE chat = 'group:' || old.group_id; END"});
}

void photoTables(sql::Connection& db) {
    try {
        db.exec(
            "CREATE TABLE IF NOT EXISTS my_photo (id INTEGER PRIMARY KEY CHECK (id = 1), ver INTEGER NOT NULL, "
            "photo BLOB);"
            "CREATE TABLE IF NOT EXISTS contact_photos (vesk_id TEXT PRIMARY KEY, mine BLOB, theirs BLOB, "
            "their_ver INTEGER NOT NULL DEFAULT 0, took_at INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE IF NOT EXISTS photo_parts (vesk_id TEXT NOT NULL, idx INTEGER NOT NULL, "
            "ver INTEGER NOT NULL, total INTEGER NOT NULL, part BLOB NOT NULL, at INTEGER NOT NULL, "
            "PRIMARY KEY (vesk_id, idx));"
            "CREATE TABLE IF NOT EXISTS photo_peers (vesk_id TEXT PRIMARY KEY, held INTEGER NOT NULL DEFAULT 0, "
            "want INTEGER, stamp INTEGER NOT NULL DEFAULT 0, next_at INTEGER NOT NULL DEFAULT 0, "
            "tries INTEGER NOT NULL DEFAULT 0, sent_at INTEGER NOT NULL DEFAULT 0);");
        // Files made before the last two columns existed; any failure (the column is there) is ignored.
        for (const char* statement : {"ALTER TABLE contact_photos ADD COLUMN took_at INTEGER NOT NULL DEFAULT 0",
                                      "ALTER TABLE photo_peers ADD COLUMN sent_at INTEGER NOT NULL DEFAULT 0"}) {
            try {
                db.exec(statement);
            } catch (const sql::SqlError&) {
            }
        }
        for (const char* table : {"contact_photos", "photo_parts", "photo_peers"}) {
            db.exec(std::string("CREATE TRIGGER IF NOT EXISTS ") + table +
                    "_contacts_gone AFTER DELETE ON contacts BEGIN DELETE FROM " + table +
                    " WHERE vesk_id = old.vesk_id; END");
        }
    } catch (const std::exception& e) {
        noteTyped("photo: no tables (", e);
    }
}

void burnIndex(sql::Connection& db) {
    db.exec(
        "CREATE INDEX IF NOT EXISTS idx_messages_burn ON messages(burn_at) "
        "WHERE burn_at IS NOT NULL OR burn_secs IS NOT NULL");
}

void writtenOrder(sql::Connection& db) {
    db.exec(
        "CREATE INDEX IF NOT EXISTS idx_messages_peer_written ON messages(peer_id, group_id, written_at);"
        "CREATE INDEX IF NOT EXISTS idx_messages_group_written ON messages(group_id, written_at);"
        "CREATE TRIGGER IF NOT EXISTS messages_written_at AFTER INSERT ON messages WHEN new.written_at IS NULL "
        "BEGIN UPDATE messages SET written_at = new.sent_at WHERE id = new.id; END;");
}

void albumIndex(sql::Connection& db) { db.exec("CREATE INDEX IF NOT EXISTS idx_messages_album ON messages(album_id)"); }

void guardedDevChatTables(sql::Connection& db) {
    try {
        devChatTables(db);
    } catch (const std::exception& e) {
        noteText("devchat table: ", e);
    }
}

void guardedSupportTables(sql::Connection& db) {
    try {
        supportTables(db);
    } catch (const std::exception& e) {
        noteText("support table: ", e);
    }
}

bool inboxTable(sql::Connection& db) { return db.hasTable("support_chats"); }

void makeSchema(sql::Connection& db) {
    db.exec(kIdentity);
    db.exec(kContacts);
    db.exec(kMessages);
    db.exec(kReactions);
    db.exec("CREATE INDEX idx_messages_msg_uid ON messages(msg_uid)");
    db.exec("CREATE INDEX idx_messages_group_id ON messages(group_id)");
    burnIndex(db);
    writtenOrder(db);
    albumIndex(db);
    db.exec(groupsCreateStatement(true));
    db.exec(groupMembersCreateStatement(true));
    createSeenMsgs(db, false);
    createMediaChunks(db, false);
    vouchTable(db);
    shieldTable(db);
    editsTable(db);
    pinsTable(db);
    framesTable(db);
    mediaWantsTable(db);
    dropFetchTable(db);
    heldTable(db);
    signalTables(db);
    identityTables(db);
    inviteTables(db);
    pqRestartTables(db, false);
    contactKeyIndex(db);
    pollTables(db);
    searchTables(db, true);
    routerTables(db);
    guardedDevChatTables(db);
    devSignalTables(db);
    guardedSupportTables(db);
    groupOwedTables(db);
    groupCtlTables(db);
    goneTable(db);
    blockTables(db, false);
    firstContactTables(db);
    roomKeysTable(db);
    frameOrderTable(db);
    notifTagTables(db);
    groupResentTables(db);
    notifRingTables(db);
    blockedKeysTable(db);
    groupEndIndexes(db);
    wallpaperTable(db);
    draftsTable(db);
    photoTables(db);
    healTables(db);
    takenTables(db);
    deviceTables(db);
}

}  // namespace zenfa
