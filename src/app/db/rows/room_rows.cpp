// Relay room rows, roster stamps, room numbering and member frame hashes.
#include "app/db/rows/room_rows.h"

#include <algorithm>

#include <openssl/evp.h>

#include "app/db/rows/group_ctl_rows.h"
#include "core/util/encoding.h"
#include "core/util/json.h"
#include "core/wire/side_frames.h"

namespace zenfa {

namespace {

std::string sha256Hex16(const Json& array) {
    std::string text = dumpJson(array);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return toHex(std::span<const std::uint8_t>(digest, length)).substr(0, 16);
}

std::vector<std::string> hashes(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    std::size_t start = 0;
    while (start <= text->size()) {
        std::size_t comma = text->find(',', start);
        std::string piece = text->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!piece.empty()) out.push_back(std::move(piece));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list) out += (out.empty() ? "" : ",") + s;
    return out;
}

std::optional<RowMap> rosterRow(RowSql& db, const std::string& groupId) {
    return db.one("SELECT * FROM group_roster WHERE group_id = ?", {groupId});
}

// Updates just the given values of the roster row, or inserts the row with them.
void putRoster(RowSql& db, const std::string& groupId, bool exists, const RowMap& values) {
    if (exists) {
        std::string set;
        Params params;
        for (const auto& [column, value] : values) {
            set += (set.empty() ? "" : ", ") + column + " = ?";
            params.push_back(value);
        }
        params.push_back(groupId);
        db.exec("UPDATE group_roster SET " + set + " WHERE group_id = ?", params);
        return;
    }
    std::string columns = "group_id", marks = "?";
    Params params{groupId};
    for (const auto& [column, value] : values) {
        columns += ", " + column;
        marks += ", ?";
        params.push_back(value);
    }
    db.exec("INSERT INTO group_roster (" + columns + ") VALUES (" + marks + ")", params);
}

std::optional<RowMap> roomKey(RowSql& db, const std::string& roomId, const std::string& member) {
    return db.one("SELECT * FROM room_keys WHERE group_id = ? AND member = ?", {roomId, member});
}

void putRoomKey(RowSql& db, const std::string& roomId, const std::string& member, const RowMap& values, bool exists) {
    if (exists) {
        std::string set;
        Params params;
        for (const auto& [column, value] : values) {
            set += (set.empty() ? "" : ", ") + column + " = ?";
            params.push_back(value);
        }
        params.push_back(roomId);
        params.push_back(member);
        db.exec("UPDATE room_keys SET " + set + " WHERE group_id = ? AND member = ?", params);
        return;
    }
    std::string columns = "group_id, member", marks = "?, ?";
    Params params{roomId, member};
    for (const auto& [column, value] : values) {
        columns += ", " + column;
        marks += ", ?";
        params.push_back(value);
    }
    db.exec("INSERT INTO room_keys (" + columns + ") VALUES (" + marks + ")", params);
}

}  // namespace

std::string roomUidPart(const std::string& roomId, const std::string& uid) {
    return sha256Hex16(Json::array({"room-late-uid", roomId, uid}));
}

std::string roomEntry(const std::string& roomId, const std::string& uid, const std::string& body) {
    return roomUidPart(roomId, uid) + sha256Hex16(Json::array({"room-late-body", roomId, uid, body}));
}

RoomJoin roomJoinState(std::optional<std::int64_t> joiningAt, std::int64_t now) {
    if (!joiningAt || *joiningAt <= 0) return RoomJoin::live;
    std::int64_t waited = now - *joiningAt;
    return waited >= 0 && waited < kJoinWaitMs ? RoomJoin::waiting : RoomJoin::silent;
}

std::int64_t nextRosterStampIn(RowSql& db, const std::string& groupId, std::int64_t now) {
    auto row = rosterRow(db, groupId);
    std::int64_t stamp = std::max((row ? rowInt(*row, "stamp") : 0) + 1, now);
    putRoster(db, groupId, row.has_value(), {{"stamp", stamp}});
    return stamp;
}

bool RoomRows::inRoom(RowSql& db, const std::string& roomId, const std::function<void()>& action) {
    return db.inTx([&] {
        if (!db.one("SELECT 1 FROM groups WHERE group_id = ? LIMIT 1", {roomId})) return false;
        action();
        return true;
    });
}

// ---- Rosters and numbering ----

QCoro::Task<std::int64_t> RoomRows::nextRosterStamp(const std::string& groupId, std::int64_t now) {
    RowSql db = co_await rows();
    co_return db.inTx([&] { return nextRosterStampIn(db, groupId, now); });
}

QCoro::Task<bool> RoomRows::takeRosterStamp(const std::string& groupId, std::int64_t stamp) {
    RowSql db = co_await rows();
    co_return db.inTx([&] {
        auto row = rosterRow(db, groupId);
        if ((row ? rowInt(*row, "stamp") : 0) >= stamp) return false;
        putRoster(db, groupId, row.has_value(), {{"stamp", stamp}});
        return true;
    });
}

QCoro::Task<> RoomRows::noteRosterGone(const std::string& roomId, const std::vector<std::string>& keys) {
    RowSql db = co_await rows();
    db.transaction([&] {
        auto row = rosterRow(db, roomId);
        std::vector<std::string> gone = hashes(row ? rowText(*row, "gone") : std::nullopt);
        for (const auto& key : keys)
            if (!key.empty() && key.find(',') == std::string::npos &&
                std::find(gone.begin(), gone.end(), key) == gone.end())
                gone.push_back(key);
        putRoster(db, roomId, row.has_value(), {{"gone", joined(gone)}});
    });
}

QCoro::Task<std::set<std::string>> RoomRows::rosterGone(const std::string& roomId) {
    RowSql db = co_await rows();
    auto row = rosterRow(db, roomId);
    auto list = hashes(row ? rowText(*row, "gone") : std::nullopt);
    co_return std::set<std::string>(list.begin(), list.end());
}

QCoro::Task<std::int64_t> RoomRows::nextRoomSeq(const std::string& roomId) {
    RowSql db = co_await rows();
    co_return db.inTx([&] {
        if (!db.one("SELECT 1 FROM groups WHERE group_id = ? LIMIT 1", {roomId}))
            throw RoomStateError("no room " + roomId + " here");
        auto row = rosterRow(db, roomId);
        std::int64_t seq = (row ? rowInt(*row, "seq") : 0) + 1;
        putRoster(db, roomId, row.has_value(), {{"seq", seq}});
        return seq;
    });
}

// ---- Member frame hashes ----

QCoro::Task<bool> RoomRows::noteRoomKeys(const std::string& roomId, const std::vector<std::string>& keys) {
    RowSql db = co_await rows();
    co_return inRoom(db, roomId, [&] {
        for (const auto& key : keys)
            db.exec("INSERT OR IGNORE INTO room_keys (group_id, member) VALUES (?, ?)", {roomId, key});
    });
}

QCoro::Task<std::set<std::string>> RoomRows::roomKeysOf(const std::string& roomId) {
    RowSql db = co_await rows();
    co_return db.texts("SELECT member FROM room_keys WHERE group_id = ?", {roomId});
}

QCoro::Task<std::set<std::string>> RoomRows::roomKeysGoing(const std::string& roomId) {
    RowSql db = co_await rows();
    co_return db.texts("SELECT member FROM room_keys WHERE group_id = ? AND out = ?", {roomId, std::int64_t{1}});
}

QCoro::Task<bool> RoomRows::noteRoomEntry(const std::string& roomId, const std::string& member,
                                          const std::string& hash) {
    RowSql db = co_await rows();
    co_return inRoom(db, roomId, [&] {
        auto row = roomKey(db, roomId, member);
        std::vector<std::string> recent = hashes(row ? rowText(*row, "recent") : std::nullopt);
        std::erase(recent, hash);
        recent.push_back(hash);
        if (recent.size() > kRoomRecentMax) recent.erase(recent.begin(), recent.end() - kRoomRecentMax);
        RowMap values{{"recent", joined(recent)}};
        if (!row) values["out"] = std::int64_t{0};
        putRoomKey(db, roomId, member, values, row.has_value());
    });
}

QCoro::Task<std::vector<std::string>> RoomRows::roomRecent(const std::string& roomId, const std::string& member) {
    RowSql db = co_await rows();
    auto row = roomKey(db, roomId, member);
    co_return hashes(row ? rowText(*row, "recent") : std::nullopt);
}

QCoro::Task<std::set<std::string>> RoomRows::noteRoomKeyOut(const std::string& roomId, const std::string& member,
                                                            std::vector<std::string> listed) {
    RowSql db = co_await rows();
    std::vector<std::string> owed;
    inRoom(db, roomId, [&] {
        auto row = roomKey(db, roomId, member);
        auto recentList = hashes(row ? rowText(*row, "recent") : std::nullopt);
        std::set<std::string> recent(recentList.begin(), recentList.end());
        std::int64_t out = row ? rowInt(*row, "out") : 0;
        auto currentList = hashes(row ? rowText(*row, "owed") : std::nullopt);
        std::set<std::string> current(currentList.begin(), currentList.end());
        for (const auto& h : listed) {
            if (h.empty() || h.find(',') != std::string::npos || recent.count(h)) continue;
            if (out != 0 && !current.count(h)) continue;
            if (std::find(owed.begin(), owed.end(), h) == owed.end()) owed.push_back(h);
        }
        putRoomKey(db, roomId, member, {{"owed", joined(owed)}, {"out", std::int64_t{out == 2 ? 2 : 1}}},
                   row.has_value());
    });
    co_return std::set<std::string>(owed.begin(), owed.end());
}

QCoro::Task<> RoomRows::roomKeyStopped(const std::string& roomId, const std::string& member) {
    RowSql db = co_await rows();
    inRoom(db, roomId, [&] {
        auto row = roomKey(db, roomId, member);
        putRoomKey(db, roomId, member, {{"owed", std::string()}, {"out", std::int64_t{2}}}, row.has_value());
    });
}

QCoro::Task<bool> RoomRows::roomOwes(const std::string& roomId, const std::string& member, const std::string& hash) {
    RowSql db = co_await rows();
    auto row = roomKey(db, roomId, member);
    if (!row) co_return false;
    auto owed = hashes(rowText(*row, "owed"));
    co_return std::find(owed.begin(), owed.end(), hash) != owed.end();
}

QCoro::Task<bool> RoomRows::roomOwesUid(const std::string& roomId, const std::string& member, const std::string& uid) {
    RowSql db = co_await rows();
    auto row = roomKey(db, roomId, member);
    if (!row) co_return false;
    std::string part = roomUidPart(roomId, uid);
    for (const auto& h : hashes(rowText(*row, "owed")))
        if (h.starts_with(part)) co_return true;
    co_return false;
}

QCoro::Task<std::int64_t> RoomRows::roomOwedIn(const std::string& roomId, const std::string& member,
                                               const std::string& uid) {
    RowSql db = co_await rows();
    std::int64_t left = 0;
    inRoom(db, roomId, [&] {
        auto row = roomKey(db, roomId, member);
        if (!row) return;
        std::string part = roomUidPart(roomId, uid);
        auto owed = hashes(rowText(*row, "owed"));
        std::erase_if(owed, [&](const std::string& h) { return h.starts_with(part); });
        putRoomKey(db, roomId, member, {{"owed", joined(owed)}}, true);
        left = static_cast<std::int64_t>(owed.size());
    });
    co_return left;
}

// ---- Room rows ----

QCoro::Task<> RoomRows::createRoom(NewRoom room) {
    RowSql db = co_await rows();
    std::int64_t now = nowMs();
    db.transaction([&] {
        db.exec("INSERT OR REPLACE INTO groups (group_id, name, created_at, is_admin, admin_id, room_priv, room_pub, "
                "expires_at, creator_pub, fc_pk, member_cap, joining_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {room.roomId, room.name, now, std::int64_t{room.creatorKey == room.ownPub ? 1 : 0}, room.creatorKey,
                 room.ownPriv, room.ownPub, room.expiresAt, room.creatorKey, room.firstContact,
                 optValue(room.memberCap), optValue(room.joiningAt)});
        for (const auto& key : room.memberKeys)
            db.exec("INSERT OR IGNORE INTO group_members (group_id, vesk_id, joined_at) VALUES (?, ?, ?)",
                    {room.roomId, key, now});
    });
}

QCoro::Task<RowList> RoomRows::rooms() {
    RowSql db = co_await rows();
    co_return db.query("SELECT * FROM groups WHERE room_pub IS NOT NULL");
}

QCoro::Task<std::optional<RowMap>> RoomRows::roomByPub(const std::string& key) {
    RowSql db = co_await rows();
    co_return db.one("SELECT * FROM groups WHERE room_pub = ? LIMIT 1", {key});
}

QCoro::Task<std::optional<RowMap>> RoomRows::roomByDoor(const std::string& key) {
    RowSql db = co_await rows();
    if (auto row = db.one("SELECT * FROM groups WHERE door_pub = ? LIMIT 1", {key})) co_return row;
    co_return db.one("SELECT * FROM groups WHERE room_pub = ? AND door_pub IS NULL LIMIT 1", {key});
}

QCoro::Task<RowList> RoomRows::expiredRooms(std::int64_t now) {
    RowSql db = co_await rows();
    co_return db.query("SELECT * FROM groups WHERE room_pub IS NOT NULL AND expires_at <= ?", {now});
}

QCoro::Task<> RoomRows::markRoomSeen(const std::string& roomId) {
    RowSql db = co_await rows();
    db.exec("UPDATE groups SET room_seen = 1 WHERE group_id = ?", {roomId});
}

QCoro::Task<> RoomRows::setRoomFc(const std::string& roomId, const std::string& firstContact) {
    RowSql db = co_await rows();
    db.exec("UPDATE groups SET fc_pk = ? WHERE group_id = ? AND room_pub IS NOT NULL", {firstContact, roomId});
}

QCoro::Task<> RoomRows::setRoomJoining(const std::string& roomId) {
    RowSql db = co_await rows();
    db.exec("UPDATE groups SET joining_at = NULL WHERE group_id = ?", {roomId});
}

QCoro::Task<bool> RoomRows::failRoomJoining(const std::string& roomId, std::int64_t attemptAt) {
    RowSql db = co_await rows();
    co_return db.exec("UPDATE groups SET joining_at = ? WHERE group_id = ? AND joining_at = ?",
                      {attemptAt - kJoinWaitMs, roomId, attemptAt}) > 0;
}

QCoro::Task<bool> RoomRows::restartRoomJoining(const std::string& roomId, std::int64_t now) {
    RowSql db = co_await rows();
    co_return db.exec("UPDATE groups SET joining_at = ? WHERE group_id = ? AND joining_at IS NOT NULL", {now, roomId}) > 0;
}

QCoro::Task<bool> RoomRows::resetRoomDoor(const std::string& roomId, DoorMove move) {
    RowSql db = co_await rows();
    co_return db.inTx([&] {
        auto row = db.one("SELECT * FROM groups WHERE group_id = ? AND is_admin = 1 AND room_pub IS NOT NULL LIMIT 1",
                          {roomId});
        if (!row) return false;
        if (db.exec("UPDATE groups SET door_priv = ?, door_pub = ?, fc_pk = ?, door_was = ? WHERE group_id = ?",
                    {move.doorPriv, move.doorPub, move.firstContact, optValue(move.previousDoor), roomId}) == 0)
            return false;
        if (!move.rebuild) return true;
        std::vector<std::string> keys;
        for (const auto& m : db.query("SELECT vesk_id FROM group_members WHERE group_id = ? ORDER BY joined_at ASC",
                                      {roomId}))
            keys.push_back(rowTextOr(m, "vesk_id"));
        wire::GroupControl create;
        create.type = "create";
        create.name = rowTextOr(*row, "name");
        create.members = keys;
        create.rosterStamp = nextRosterStampIn(db, roomId, move.at);
        create.firstContact = move.firstContact;
        std::string own = rowTextOr(*row, "room_pub");
        std::vector<std::string> told;
        for (const auto& key : keys)
            if (key != own) told.push_back(key);
        insertGroupCtlIn(db, roomId, told, create.toText(), move.at);
        return true;
    });
}

QCoro::Task<> RoomRows::clearRoomDoorWas(const std::string& roomId, const std::string& previousDoor) {
    RowSql db = co_await rows();
    db.exec("UPDATE groups SET door_was = NULL WHERE group_id = ? AND door_was = ?", {roomId, previousDoor});
}

}  // namespace zenfa
