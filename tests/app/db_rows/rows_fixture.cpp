// The row-group test database: a real SQLCipher file keyed with a raw key.
#include "rows_fixture.h"

#include "app/db/rows/row_sql.h"

namespace zenfa::test {

void makeNeighbourTables(sql::Connection& db) {
    db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS identity (id TEXT PRIMARY KEY, ed_priv TEXT NOT NULL, x_priv TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS contacts (vesk_id TEXT PRIMARY KEY, onion TEXT NOT NULL, xpub TEXT NOT NULL,
  first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, back_paired INTEGER NOT NULL DEFAULT 0, nickname TEXT,
  blocked INTEGER NOT NULL DEFAULT 0, muted INTEGER NOT NULL DEFAULT 0, archived INTEGER NOT NULL DEFAULT 0,
  verified INTEGER NOT NULL DEFAULT 0, verified_key TEXT, unread INTEGER NOT NULL DEFAULT 0, atmosphere TEXT,
  note TEXT, pinned INTEGER NOT NULL DEFAULT 0, key_changed INTEGER NOT NULL DEFAULT 0, peer_bundle TEXT,
  accepted INTEGER NOT NULL DEFAULT 1, supporter_badge TEXT, avatar INTEGER, vouched_by TEXT, vouched_at INTEGER,
  voice_disguise INTEGER, name_check INTEGER NOT NULL DEFAULT 0, ack_owed INTEGER NOT NULL DEFAULT 0,
  shots_on INTEGER NOT NULL DEFAULT 0, shots_at INTEGER NOT NULL DEFAULT 0, shots_can INTEGER NOT NULL DEFAULT 0,
  shots_by INTEGER NOT NULL DEFAULT 0, shots_when INTEGER NOT NULL DEFAULT 0, opus_can INTEGER NOT NULL DEFAULT 0,
  caps TEXT NOT NULL DEFAULT '', caps_at INTEGER NOT NULL DEFAULT 0, ident INTEGER NOT NULL DEFAULT 0, ikey TEXT,
  heal_last INTEGER, chat_burn INTEGER);
CREATE UNIQUE INDEX IF NOT EXISTS idx_contacts_ikey ON contacts(ikey);
CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY AUTOINCREMENT, peer_id TEXT NOT NULL,
  direction TEXT NOT NULL, plaintext TEXT NOT NULL, sent_at INTEGER NOT NULL, burn_at INTEGER, msg_uid TEXT,
  reply_to TEXT, group_id TEXT, edited INTEGER NOT NULL DEFAULT 0, pinned INTEGER NOT NULL DEFAULT 0,
  pinned_at INTEGER, secure INTEGER NOT NULL DEFAULT 0, media_path TEXT, file_path TEXT, file_name TEXT,
  voice_disguised INTEGER NOT NULL DEFAULT 0, saved INTEGER NOT NULL DEFAULT 0, sent INTEGER NOT NULL DEFAULT 1,
  delivered INTEGER NOT NULL DEFAULT 0, preview TEXT, pow_nonce INTEGER, burn_secs INTEGER, poll TEXT,
  sticker TEXT, burn_unseen INTEGER NOT NULL DEFAULT 0, via_dev INTEGER NOT NULL DEFAULT 0, written_at INTEGER,
  album_id TEXT, album_n INTEGER, album_i INTEGER, spoiler INTEGER NOT NULL DEFAULT 0,
  silent INTEGER NOT NULL DEFAULT 0, FOREIGN KEY (peer_id) REFERENCES contacts(vesk_id));
CREATE INDEX IF NOT EXISTS idx_messages_msg_uid ON messages(msg_uid);
CREATE INDEX IF NOT EXISTS idx_messages_group_id ON messages(group_id);
CREATE INDEX IF NOT EXISTS idx_messages_burn ON messages(burn_at) WHERE burn_at IS NOT NULL OR burn_secs IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_messages_peer_written ON messages(peer_id, group_id, written_at);
CREATE INDEX IF NOT EXISTS idx_messages_group_written ON messages(group_id, written_at);
CREATE INDEX IF NOT EXISTS idx_messages_album ON messages(album_id);
CREATE TRIGGER IF NOT EXISTS messages_written_at AFTER INSERT ON messages WHEN new.written_at IS NULL
  BEGIN UPDATE messages SET written_at = new.sent_at WHERE id = new.id; END;
CREATE TABLE IF NOT EXISTS reactions (msg_uid TEXT NOT NULL, reactor TEXT NOT NULL, emoji TEXT NOT NULL,
  reacted_at INTEGER NOT NULL, PRIMARY KEY (msg_uid, reactor));
CREATE TABLE IF NOT EXISTS seen_msgs (hash TEXT PRIMARY KEY, ts INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS media_chunks (media_id TEXT NOT NULL, idx INTEGER NOT NULL, slice TEXT NOT NULL,
  total INTEGER NOT NULL, burn INTEGER, at INTEGER NOT NULL, sender TEXT, group_id TEXT, PRIMARY KEY (media_id, idx));
CREATE TABLE IF NOT EXISTS media_wants (media_id TEXT PRIMARY KEY, peer_id TEXT NOT NULL, total INTEGER NOT NULL,
  can_resend INTEGER NOT NULL, last_at INTEGER NOT NULL, asked_at INTEGER NOT NULL DEFAULT 0,
  asks INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS groups (group_id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT,
  created_at INTEGER NOT NULL, is_admin INTEGER NOT NULL DEFAULT 0, admin_id TEXT, unread INTEGER NOT NULL DEFAULT 0,
  atmosphere TEXT, room_priv TEXT, room_pub TEXT, expires_at INTEGER, creator_pub TEXT, fc_pk TEXT, member_cap INTEGER,
  room_seen INTEGER NOT NULL DEFAULT 0, mentioned INTEGER NOT NULL DEFAULT 0, joining_at INTEGER, door_priv TEXT,
  door_pub TEXT, door_was TEXT, voice_disguise INTEGER, chat_burn INTEGER, ended_at INTEGER, ended_by TEXT,
  shots_on INTEGER NOT NULL DEFAULT 0, shots_at INTEGER NOT NULL DEFAULT 0, shots_all INTEGER NOT NULL DEFAULT 0,
  shots_by INTEGER NOT NULL DEFAULT 0, shots_when INTEGER NOT NULL DEFAULT 0, shots_line INTEGER NOT NULL DEFAULT 0,
  shots_told INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS group_members (group_id TEXT NOT NULL, vesk_id TEXT NOT NULL, joined_at INTEGER NOT NULL,
  opus_can INTEGER NOT NULL DEFAULT 0, shots_nudged INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (group_id, vesk_id));
CREATE TABLE IF NOT EXISTS vouches (vesk_id TEXT NOT NULL, voucher_id TEXT NOT NULL, note TEXT,
  created_at INTEGER NOT NULL, PRIMARY KEY (vesk_id, voucher_id));
CREATE TABLE IF NOT EXISTS shield (vesk_id TEXT PRIMARY KEY, headline TEXT NOT NULL, lines TEXT NOT NULL,
  dismissed INTEGER NOT NULL DEFAULT 0, at INTEGER NOT NULL);
CREATE VIRTUAL TABLE IF NOT EXISTS msg_fts USING fts5(body, tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER IF NOT EXISTS msg_fts_follow AFTER DELETE ON messages
  BEGIN DELETE FROM msg_fts WHERE rowid = old.id; END;
CREATE TABLE IF NOT EXISTS search_meta (k TEXT PRIMARY KEY, v INTEGER NOT NULL);
INSERT OR IGNORE INTO search_meta (k, v) VALUES ('fill_to', 0), ('fill_at', 0);
CREATE TABLE IF NOT EXISTS drafts (chat TEXT PRIMARY KEY, body TEXT NOT NULL, reply_to TEXT,
  updated_at INTEGER NOT NULL, burn_secs INTEGER);
CREATE TABLE IF NOT EXISTS wallpapers (chat TEXT PRIMARY KEY, atmo TEXT NOT NULL, photo BLOB);
CREATE TABLE IF NOT EXISTS notif_tags (chat TEXT PRIMARY KEY, tag TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS notif_rings (id INTEGER PRIMARY KEY, chat TEXT NOT NULL, msg_uid TEXT NOT NULL,
  at INTEGER NOT NULL);
CREATE TRIGGER IF NOT EXISTS notif_rings_follow AFTER DELETE ON messages
  BEGIN DELETE FROM notif_rings WHERE msg_uid = old.msg_uid; END;
CREATE TABLE IF NOT EXISTS peer_identities (ident INTEGER NOT NULL DEFAULT 0, address TEXT NOT NULL,
  identity_key BLOB NOT NULL, PRIMARY KEY (ident, address));
CREATE TABLE IF NOT EXISTS signal_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS hellos (ident INTEGER NOT NULL, way TEXT NOT NULL, peer TEXT NOT NULL,
  invite_id TEXT NOT NULL, hello BLOB, fc TEXT, at INTEGER NOT NULL, once INTEGER NOT NULL DEFAULT 0, went_at INTEGER,
  PRIMARY KEY (ident, way, peer, invite_id));
CREATE TABLE IF NOT EXISTS pairs (ident INTEGER NOT NULL, peer TEXT NOT NULL, their_device INTEGER NOT NULL DEFAULT 1,
  my_device INTEGER NOT NULL DEFAULT 1, conv INTEGER NOT NULL, seed BLOB,
  PRIMARY KEY (ident, peer, their_device, my_device));
CREATE TABLE IF NOT EXISTS gone_in (msg_uid TEXT NOT NULL, peer_id TEXT NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY (msg_uid, peer_id));
CREATE TABLE IF NOT EXISTS held_onion (peer_id TEXT NOT NULL, cipher TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS first_kept (peer TEXT NOT NULL, at INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS opener_again (msg_uid TEXT PRIMARY KEY, tries INTEGER NOT NULL DEFAULT 0,
  last_at INTEGER NOT NULL DEFAULT 0, wire TEXT, both_went INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS file_fetches (msg_uid TEXT NOT NULL, sender TEXT, group_id TEXT);
CREATE TABLE IF NOT EXISTS group_media_owed (msg_uid TEXT NOT NULL, group_id TEXT);
CREATE TABLE IF NOT EXISTS frames_out (peer_id TEXT NOT NULL, kind TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS edits_out (peer_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS pins_out (peer_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS room_keys (member TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS heal_lines (peer TEXT NOT NULL, at INTEGER NOT NULL, kind INTEGER NOT NULL,
  held INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS support_chats (vesk_id TEXT PRIMARY KEY, state TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS vault_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL);
)SQL");
}

RowsTest::RowsTest() { reopen(); }

void RowsTest::reopen() {
    if (db_) db_->close();
    db_ = VeskDb::withKey(DbContainer(DbContainer::Kind::DecoyVault, folder_.path()), std::string(64, 'a'));
    makeNeighbourTables(conn());
}

RowsTest::~RowsTest() {
    if (db_) db_->close();
}

sql::Connection& RowsTest::conn() {
    if (auto held = db_->held()) return *held;
    return *run(db_->open());
}

void RowsTest::exec(const std::string& text, const sql::Params& params) { conn().execute(text, params); }

sql::Value RowsTest::value(const std::string& text, const sql::Params& params) { return conn().scalar(text, params); }

std::int64_t RowsTest::count(const std::string& table, const std::string& where, const sql::Params& params) {
    return conn().scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where, params).asInt();
}

void RowsTest::addContact(const std::string& id, int accepted, int blocked) {
    exec("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted, blocked) "
         "VALUES (?, '', '', ?, ?, ?, ?)",
         {id, now(), now(), accepted, blocked});
}

void RowsTest::addGroup(const std::string& id, bool ended) {
    exec("INSERT INTO groups (group_id, name, created_at, ended_at) VALUES (?, ?, ?, ?)",
         {id, "g", now(), ended ? sql::Value(now()) : sql::Value()});
}

std::int64_t RowsTest::addMessage(const std::string& peer, const std::string& direction, const std::string& text,
                                  std::optional<std::string> uid, std::optional<std::string> group,
                                  std::optional<std::int64_t> sentAt) {
    SaveMessage m;
    m.peerId = peer;
    m.direction = direction;
    m.text = text;
    m.uid = uid;
    m.groupId = group;
    m.sentAt = sentAt;
    return run(db_->saveMessage(m));
}

}  // namespace zenfa::test
