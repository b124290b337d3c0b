// Message rows: saves, chat reads, seen marks, edits, reactions, pins and lists.
#include "app/db/rows/message_rows.h"

#include <algorithm>

#include "app/db/rows/row_text.h"
#include "app/db/rows/search_rows.h"
#include "core/runtime/trace.h"
#include "core/wire/bidi.h"

namespace zenfa {

namespace {

const std::string kAll = "SELECT *, id AS rowid FROM messages WHERE ";
const std::string kPeerChat = "peer_id = ? AND group_id IS NULL";
const std::string kGroupChat = "group_id = ?";
// Positions (written_at, id): the leading bound on written_at alone lets the
// chat's index walk straight to the position, however long the chat.
const std::string kBefore = "written_at <= ? AND (written_at < ? OR id < ?)";
const std::string kFrom = "written_at >= ? AND (written_at > ? OR id >= ?)";
const std::string kUpTo = "written_at <= ? AND (written_at < ? OR id <= ?)";
const std::string kAfter = "written_at >= ? AND (written_at > ? OR id > ?)";
const std::string kAscending = " ORDER BY written_at ASC, id ASC";

RowValue flag(bool on) { return std::int64_t{on ? 1 : 0}; }

// Inserts the named columns of `row` and answers the new id.
std::int64_t insertRow(RowSql& db, const RowMap& row) {
    std::string names, marks;
    Params values;
    for (const auto& [name, value] : row) {
        names += (names.empty() ? "" : ", ") + name;
        values.push_back(value);
    }
    db.exec("INSERT INTO messages (" + names + ") VALUES (" + RowSql::marks(values.size()) + ")", values);
    return db.lastId();
}

// Indexes a freshly saved row; a failure leaves the row stored but unfound.
void indexQuietly(RowSql& db, std::int64_t id, const RowMap& searchRow) {
    try {
        db.transaction([&] { indexSearchRow(db, id, searchRow); });
    } catch (const std::exception& e) {
        trace(std::string("search: not indexed now: ") + e.what());
    }
}

RowMap searchRowOf(const std::string& text, const std::optional<std::string>& poll,
                   const std::optional<std::string>& fileName, const std::optional<std::string>& preview,
                   const std::optional<std::string>& sticker) {
    return {{"plaintext", text},
            {"poll", optValue(poll)},
            {"file_name", optValue(fileName)},
            {"preview", optValue(preview)},
            {"sticker", optValue(sticker)}};
}

}  // namespace

QCoro::Task<std::int64_t> MessageRows::saveMessage(const SaveMessage& m) {
    RowSql db = co_await rows();
    std::int64_t sentAt = m.sentAt.value_or(nowMs());
    std::int64_t writtenAt = m.writtenAt.value_or(sentAt);
    RowMap row{{"peer_id", m.peerId},
               {"direction", m.direction},
               {"plaintext", wire::unmarked(m.text)},
               {"sent_at", sentAt},
               {"written_at", writtenAt},
               {"burn_at", optValue(m.burnAt)},
               {"burn_secs", optValue(m.burnSecs)},
               {"msg_uid", optValue(m.uid)},
               {"reply_to", optValue(m.replyTo)},
               {"group_id", optValue(m.groupId)},
               {"media_path", optValue(m.mediaPath)},
               {"file_path", optValue(m.filePath)},
               {"file_name", optValue(unmarkedOpt(m.fileName))},
               {"voice_disguised", flag(m.voiceDisguised)},
               {"preview", optValue(m.preview)},
               {"saved", std::int64_t{0}},
               {"sent", m.sent},
               {"secure", flag(m.secure)}};
    if (m.direction == "in" && m.burnSecs && m.burnAt) row["burn_unseen"] = std::int64_t{1};
    if (m.poll) row["poll"] = *m.poll;
    if (m.sticker) row["sticker"] = *m.sticker;
    if (m.viaDev) row["via_dev"] = std::int64_t{1};
    if (m.spoiler) row["spoiler"] = std::int64_t{1};
    if (m.album)
        for (auto& [k, v] : albumTagRow(*m.album)) row[k] = v;
    // One transaction: the message, its search entry and the contact marks
    // land together (the entry alone may fail and is then left out).
    co_return db.inTx([&] {
        std::int64_t id = insertRow(db, row);
        indexQuietly(db, id, searchRowOf(m.text, m.poll, m.fileName, m.preview, m.sticker));
        if (m.direction == "in") db.exec("UPDATE contacts SET back_paired = 1 WHERE vesk_id = ?", {m.peerId});
        if (!m.groupId || m.groupId->empty())
            db.exec("UPDATE contacts SET ack_owed = 0 WHERE vesk_id = ? AND ack_owed = 2", {m.peerId});
        return id;
    });
}

QCoro::Task<bool> MessageRows::saveInChat(const SaveVoiceInChat& m) {
    RowSql db = co_await rows();
    co_return db.inTx([&] {
        auto contact = db.one("SELECT accepted, archived FROM contacts WHERE vesk_id = ? LIMIT 1", {m.peerId});
        if (!contact) return false;
        if (rowInt(*contact, "accepted") != 1) {
            if (m.wasAccepted) return false;
            if (rowInt(*contact, "archived") == 1) return false;
        }
        std::int64_t now = nowMs();
        RowMap row{{"peer_id", m.peerId},
                   {"direction", std::string("out")},
                   {"plaintext", std::string()},
                   {"sent_at", now},
                   {"written_at", m.writtenAt ? RowValue(*m.writtenAt) : RowValue()},
                   {"burn_at", optValue(m.burnAt)},
                   {"burn_secs", optValue(m.burnSecs)},
                   {"msg_uid", optValue(m.uid)},
                   {"reply_to", optValue(m.replyTo)},
                   {"file_path", optValue(m.filePath)},
                   {"file_name", optValue(unmarkedOpt(m.fileName))},
                   {"voice_disguised", flag(m.voiceDisguised)},
                   {"saved", std::int64_t{0}},
                   {"sent", std::int64_t{0}},
                   {"secure", std::int64_t{0}}};
        std::int64_t id = insertRow(db, row);
        indexQuietly(db, id, searchRowOf("", std::nullopt, m.fileName, std::nullopt, std::nullopt));
        return true;
    });
}

QCoro::Task<bool> MessageRows::saveInGroup(const SaveInGroup& m) {
    RowSql db = co_await rows();
    co_return db.inTx([&] {
        if (!db.one("SELECT 1 FROM groups WHERE group_id = ? AND ended_at IS NULL LIMIT 1", {m.groupId}))
            return false;
        std::int64_t now = nowMs();
        RowMap row{{"peer_id", m.ownId},
                   {"direction", std::string("out")},
                   {"plaintext", wire::unmarked(m.text)},
                   {"sent_at", now},
                   {"written_at", m.writtenAt.value_or(now)},
                   {"burn_secs", optValue(m.burnSecs)},
                   {"msg_uid", optValue(m.uid)},
                   {"reply_to", optValue(m.replyTo)},
                   {"group_id", m.groupId},
                   {"media_path", optValue(m.mediaPath)},
                   {"file_path", optValue(m.filePath)},
                   {"file_name", optValue(unmarkedOpt(m.fileName))},
                   {"voice_disguised", flag(m.voiceDisguised)},
                   {"preview", optValue(m.preview)},
                   {"saved", std::int64_t{0}},
                   {"sent", std::int64_t{0}},
                   {"secure", std::int64_t{0}}};
        if (m.poll) row["poll"] = *m.poll;
        if (m.sticker) row["sticker"] = *m.sticker;
        if (m.spoiler) row["spoiler"] = std::int64_t{1};
        if (m.album)
            for (auto& [k, v] : albumTagRow(*m.album)) row[k] = v;
        std::int64_t id = insertRow(db, row);
        indexQuietly(db, id, searchRowOf(m.text, m.poll, m.fileName, m.preview, m.sticker));
        return true;
    });
}

QCoro::Task<> MessageRows::assignUidIfMissing(const std::string& peerId, std::int64_t sentAt, const std::string& uid) {
    RowSql db = co_await rows();
    db.exec("UPDATE messages SET msg_uid = ? WHERE peer_id = ? AND sent_at = ? AND msg_uid IS NULL",
               {uid, peerId, sentAt});
}

namespace {

std::optional<RowMap> byUid(RowSql& db, std::int64_t now, const std::string& uid,
                            const std::function<bool(const RowMap&)>& test) {
    for (auto& row : db.query(kAll + "msg_uid = ? ORDER BY id", {uid})) {
        auto burnAt = rowIntOr(row, "burn_at");
        if (test(row) && (!burnAt || *burnAt > now)) return row;
    }
    return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<RowMap>> MessageRows::messageIn(const std::string& peerId, const std::string& uid) {
    RowSql db = co_await rows();
    co_return byUid(db, nowMs(), uid, [&](const RowMap& r) { return rowTextOr(r, "peer_id") == peerId && rowIsNull(r, "group_id"); });
}

QCoro::Task<std::optional<RowMap>> MessageRows::groupMessageIn(const std::string& groupId, const std::string& uid) {
    RowSql db = co_await rows();
    co_return byUid(db, nowMs(), uid, [&](const RowMap& r) { return rowText(r, "group_id") == groupId; });
}

QCoro::Task<bool> MessageRows::messageExists(const std::string& uid) {
    RowSql db = co_await rows();
    co_return db.one("SELECT 1 FROM messages WHERE msg_uid = ? LIMIT 1", {uid}).has_value();
}

QCoro::Task<std::optional<std::string>> MessageRows::stickerOf(const std::string& uid) {
    RowSql db = co_await rows();
    co_return valueText(db.scalar("SELECT sticker FROM messages WHERE msg_uid = ? ORDER BY id LIMIT 1", {uid}));
}

QCoro::Task<std::optional<std::pair<std::string, std::optional<std::string>>>> MessageRows::chatOf(const std::string& uid) {
    RowSql db = co_await rows();
    auto row = db.one("SELECT peer_id, group_id FROM messages WHERE msg_uid = ? ORDER BY id LIMIT 1", {uid});
    if (!row) co_return std::nullopt;
    co_return std::make_pair(rowTextOr(*row, "peer_id"), rowText(*row, "group_id"));
}

QCoro::Task<bool> MessageRows::isTheirs(const std::string& uid, const std::string& peerId) {
    RowSql db = co_await rows();
    co_return db
        .one("SELECT 1 FROM messages WHERE msg_uid = ? AND direction = 'in' AND peer_id = ? LIMIT 1", {uid, peerId})
        .has_value();
}

QCoro::Task<bool> MessageRows::messageFrom(const std::string& uid, const std::string& peerId,
                              const std::optional<std::string>& groupId) {
    RowSql db = co_await rows();
    if (db.one("SELECT 1 FROM messages WHERE msg_uid = ? AND direction = 'out' LIMIT 1", {uid})) co_return true;
    if (groupId)
        co_return db.one("SELECT 1 FROM messages WHERE msg_uid = ? AND peer_id = ? AND group_id = ? LIMIT 1",
                      {uid, peerId, *groupId})
            .has_value();
    co_return db.one("SELECT 1 FROM messages WHERE msg_uid = ? AND peer_id = ? AND group_id IS NULL LIMIT 1",
                  {uid, peerId})
        .has_value();
}

namespace {

RowList chatRange(RowSql& db, const std::string& chatSql, const std::string& id, const std::string& posSql,
                               const Params& pos, const std::string& order, std::optional<int> limit) {
    Params params{id};
    params.insert(params.end(), pos.begin(), pos.end());
    std::string q = kAll + chatSql + (posSql.empty() ? "" : " AND " + posSql) + order;
    if (limit) {
        q += " LIMIT ?";
        params.push_back(std::int64_t{*limit});
    }
    return db.query(q, params);
}

RowList pageOf(RowSql db, const std::string& chatSql, const std::string& id, std::optional<std::int64_t> beforeRowid,
               std::optional<std::int64_t> beforeAt, int limit) {
    Params params{id};
    std::string q = kAll + chatSql;
    if (beforeRowid) {
        std::int64_t at;
        if (beforeAt) {
            at = *beforeAt;
        } else {
            auto w = db.scalar("SELECT written_at FROM messages WHERE id = ?", {*beforeRowid});
            if (!valueInt(w)) return {};
            at = *valueInt(w);
        }
        q += " AND " + kBefore;
        params.insert(params.end(), {at, at, *beforeRowid});
    }
    q += " ORDER BY written_at DESC, id DESC LIMIT ?";
    params.push_back(std::int64_t{limit});
    RowList rows = db.query(q, params);
    std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace

QCoro::Task<RowList> MessageRows::messagesPage(const std::string& peerId, std::optional<std::int64_t> beforeRowid,
                                  std::optional<std::int64_t> beforeAt, int limit) {
    RowSql db = co_await rows();
    co_return pageOf(db, kPeerChat, peerId, beforeRowid, beforeAt, limit);
}

QCoro::Task<RowList> MessageRows::groupMessagesPage(const std::string& groupId, std::optional<std::int64_t> beforeAt,
                                       std::optional<std::int64_t> beforeRowid, int limit) {
    RowSql db = co_await rows();
    co_return pageOf(db, kGroupChat, groupId, beforeRowid, beforeAt, limit);
}

QCoro::Task<RowList> MessageRows::messagesFrom(const std::string& peerId, std::int64_t at, std::int64_t rowid) {
    RowSql db = co_await rows();
    co_return chatRange(db, kPeerChat, peerId, kFrom, {at, at, rowid}, kAscending, std::nullopt);
}
QCoro::Task<RowList> MessageRows::groupMessagesFrom(const std::string& groupId, std::int64_t at, std::int64_t rowid) {
    RowSql db = co_await rows();
    co_return chatRange(db, kGroupChat, groupId, kFrom, {at, at, rowid}, kAscending, std::nullopt);
}
QCoro::Task<RowList> MessageRows::messagesBetween(const std::string& peerId, std::int64_t firstAt, std::int64_t firstRowid,
                                     std::int64_t lastAt, std::int64_t lastRowid) {
    RowSql db = co_await rows();
    co_return chatRange(db, kPeerChat, peerId, kFrom + " AND " + kUpTo,
                     {firstAt, firstAt, firstRowid, lastAt, lastAt, lastRowid}, kAscending, std::nullopt);
}
QCoro::Task<RowList> MessageRows::groupMessagesBetween(const std::string& groupId, std::int64_t firstAt, std::int64_t firstRowid,
                                          std::int64_t lastAt, std::int64_t lastRowid) {
    RowSql db = co_await rows();
    co_return chatRange(db, kGroupChat, groupId, kFrom + " AND " + kUpTo,
                     {firstAt, firstAt, firstRowid, lastAt, lastAt, lastRowid}, kAscending, std::nullopt);
}
QCoro::Task<RowList> MessageRows::messagesAfterAt(const std::string& peerId, std::int64_t at, std::int64_t rowid, int limit) {
    RowSql db = co_await rows();
    co_return chatRange(db, kPeerChat, peerId, kAfter, {at, at, rowid}, kAscending, limit);
}
QCoro::Task<RowList> MessageRows::groupMessagesAfterAt(const std::string& groupId, std::int64_t at, std::int64_t rowid,
                                          int limit) {
    RowSql db = co_await rows();
    co_return chatRange(db, kGroupChat, groupId, kAfter, {at, at, rowid}, kAscending, limit);
}
QCoro::Task<RowList> MessageRows::messagesAfter(const std::string& peerId, std::int64_t rowid) {
    RowSql db = co_await rows();
    co_return chatRange(db, kPeerChat, peerId, "id > ?", {rowid}, " ORDER BY id ASC", std::nullopt);
}
QCoro::Task<RowList> MessageRows::groupMessagesAfter(const std::string& groupId, std::int64_t rowid) {
    RowSql db = co_await rows();
    co_return chatRange(db, kGroupChat, groupId, "id > ?", {rowid}, " ORDER BY sent_at ASC", std::nullopt);
}
QCoro::Task<RowList> MessageRows::messagesFor(const std::string& peerId) {
    RowSql db = co_await rows();
    co_return chatRange(db, kPeerChat, peerId, "", {}, kAscending, std::nullopt);
}
QCoro::Task<RowList> MessageRows::loadGroupMessages(const std::string& groupId) {
    RowSql db = co_await rows();
    co_return chatRange(db, kGroupChat, groupId, "", {}, kAscending, std::nullopt);
}

QCoro::Task<std::map<std::string, RowMap>> MessageRows::lastMessages() {
    RowSql db = co_await rows();
    auto rows = db.query(
        "SELECT peer_id, direction, plaintext, media_path, file_name, sent_at, written_at, sticker, burn_secs, "
        "burn_at, burn_unseen FROM messages WHERE id IN (SELECT (SELECT i.id FROM messages i WHERE i.peer_id = "
        "p.peer_id AND i.group_id IS NULL ORDER BY i.written_at DESC, i.id DESC LIMIT 1) FROM (SELECT DISTINCT "
        "peer_id FROM messages WHERE group_id IS NULL) p)");
    std::map<std::string, RowMap> out;
    for (auto& row : rows) out[rowTextOr(row, "peer_id")] = std::move(row);
    co_return out;
}

QCoro::Task<std::map<std::string, RowMap>> MessageRows::lastGroupMessages() {
    RowSql db = co_await rows();
    auto rows = db.query(
        "SELECT group_id, peer_id, direction, plaintext, media_path, file_name, sent_at, written_at, sticker, "
        "burn_secs, burn_at, burn_unseen, poll FROM messages WHERE id IN (SELECT (SELECT i.id FROM messages i "
        "WHERE i.group_id = g.group_id ORDER BY i.written_at DESC, i.id DESC LIMIT 1) FROM (SELECT DISTINCT "
        "group_id FROM messages WHERE group_id IS NOT NULL) g)");
    std::map<std::string, RowMap> out;
    for (auto& row : rows) out[rowTextOr(row, "group_id")] = std::move(row);
    co_return out;
}

QCoro::Task<std::optional<std::int64_t>> MessageRows::firstMessageAt(const std::string& peerId) {
    RowSql db = co_await rows();
    co_return valueInt(db.scalar("SELECT MIN(sent_at) FROM messages WHERE " + kPeerChat, {peerId}));
}

QCoro::Task<std::optional<std::int64_t>> MessageRows::lastHeardAt(const std::string& peerId) {
    RowSql db = co_await rows();
    co_return valueInt(db.scalar("SELECT MAX(sent_at) FROM messages WHERE peer_id = ? AND direction = 'in'", {peerId}));
}

QCoro::Task<> MessageRows::markSeen(const std::string& hash) {
    RowSql db = co_await rows();
    std::int64_t now = nowMs();
    db.exec("INSERT OR IGNORE INTO seen_msgs (hash, ts) VALUES (?, ?)", {hash, now});
    db.exec("DELETE FROM seen_msgs WHERE ts < ?", {now - kDayMs});
}

QCoro::Task<> MessageRows::markSeenLong(const std::string& hash) {
    RowSql db = co_await rows();
    db.exec("INSERT OR REPLACE INTO seen_msgs (hash, ts) VALUES (?, ?)", {hash, nowMs() + 30 * kDayMs});
}

QCoro::Task<bool> MessageRows::alreadySeen(const std::string& hash) {
    RowSql db = co_await rows();
    co_return db.one("SELECT 1 FROM seen_msgs WHERE hash = ? LIMIT 1", {hash}).has_value();
}

QCoro::Task<> MessageRows::editMessage(const std::string& uid, const std::string& text, const std::optional<std::string>& from) {
    RowSql db = co_await rows();
    std::string where = "msg_uid = ?";
    Params params{uid};
    if (from) {
        where += " AND direction = 'in' AND peer_id = ?";
        params.push_back(*from);
    }
    std::string newText = wire::unmarked(text);
    db.transaction([&] {
        auto current = db.one("SELECT plaintext FROM messages WHERE " + where + " ORDER BY id LIMIT 1", params);
        bool dropPreview = current && firstUrl(rowTextOr(*current, "plaintext")) != firstUrl(newText);
        Params update{newText};
        update.insert(update.end(), params.begin(), params.end());
        db.exec(std::string("UPDATE messages SET plaintext = ?, edited = 1") + (dropPreview ? ", preview = NULL" : "") +
                    " WHERE " + where + " AND sticker IS NULL",
                update);
        db.exec("UPDATE opener_again SET wire = NULL WHERE msg_uid = ?", {uid});
        for (const auto& row : db.query(
                 "SELECT id, plaintext, poll, file_name, preview, sticker FROM messages WHERE " + where, params))
            indexSearchRow(db, rowInt(row, "id"), row);
    });
}

QCoro::Task<> MessageRows::addReaction(const std::string& uid, const std::string& reactor, const std::string& emoji,
                              std::optional<std::int64_t> at) {
    RowSql db = co_await rows();
    db.exec("INSERT OR REPLACE INTO reactions (msg_uid, reactor, emoji, reacted_at) VALUES (?, ?, ?, ?)",
               {uid, reactor, emoji, at.value_or(nowMs())});
}

QCoro::Task<> MessageRows::removeReaction(const std::string& uid, const std::string& reactor) {
    RowSql db = co_await rows();
    db.exec("DELETE FROM reactions WHERE msg_uid = ? AND reactor = ?", {uid, reactor});
}

QCoro::Task<Reactions> MessageRows::loadReactionsFor(const std::vector<std::string>& uids) {
    Reactions out;
    if (uids.empty()) co_return out;
    RowSql db = co_await rows();
    for (std::size_t start = 0; start < uids.size(); start += 500) {
        std::size_t end = std::min(uids.size(), start + 500);
        Params chunk(uids.begin() + static_cast<std::ptrdiff_t>(start), uids.begin() + static_cast<std::ptrdiff_t>(end));
        for (const auto& row : db.query("SELECT msg_uid, reactor, emoji FROM reactions WHERE msg_uid IN (" +
                                            RowSql::marks(chunk.size()) + ")",
                                        chunk))
            out[rowTextOr(row, "msg_uid")].emplace_back(rowTextOr(row, "reactor"), rowTextOr(row, "emoji"));
    }
    co_return out;
}

QCoro::Task<> MessageRows::setPinned(const std::string& uid, bool pinned, std::optional<std::int64_t> at) {
    RowSql db = co_await rows();
    if (pinned)
        db.exec("UPDATE messages SET pinned = 1, pinned_at = ? WHERE msg_uid = ?", {at.value_or(nowMs()), uid});
    else
        db.exec("UPDATE messages SET pinned = 0, pinned_at = NULL WHERE msg_uid = ?", {uid});
}

QCoro::Task<RowList> MessageRows::pinnedIn(const std::optional<std::string>& groupId, const std::string& peerId) {
    RowSql db = co_await rows();
    const std::string columns =
        "SELECT msg_uid, peer_id, direction, plaintext, sent_at, written_at, media_path, file_name, pinned_at, "
        "sticker, burn_secs, burn_at, burn_unseen FROM messages WHERE pinned = 1 AND msg_uid IS NOT NULL AND ";
    const std::string order = " ORDER BY COALESCE(pinned_at, written_at) DESC";
    if (groupId) co_return db.query(columns + "group_id = ?" + order, {*groupId});
    co_return db.query(columns + "peer_id = ? AND (group_id IS NULL OR group_id = '')" + order, {peerId});
}

QCoro::Task<> MessageRows::setSaved(const std::string& uid, bool saved) {
    RowSql db = co_await rows();
    db.exec("UPDATE messages SET saved = ? WHERE msg_uid = ?", {flag(saved), uid});
}

QCoro::Task<RowList> MessageRows::savedMessages() {
    RowSql db = co_await rows();
    RowList rows = db.query(kAll + "saved = 1 ORDER BY written_at DESC, id DESC LIMIT 500");
    std::erase_if(rows, burnWaitsRow);
    co_return rows;
}

QCoro::Task<RowList> MessageRows::mediaFor(const std::string& peerId) {
    const std::string columns =
        "SELECT id, media_path, file_path, file_name, secure, direction, sent_at, msg_uid, plaintext, preview, "
        "burn_secs, burn_at, burn_unseen, spoiler FROM messages WHERE peer_id = ? AND group_id IS NULL AND ";
    RowSql db = co_await rows();
    std::map<std::int64_t, RowMap, std::greater<>> merged;
    for (const char* cond : {"media_path IS NOT NULL AND media_path <> ''", "file_name IS NOT NULL",
                             "plaintext LIKE '%://%'"})
        for (auto& row : db.query(columns + cond, {peerId})) merged.emplace(rowInt(row, "id"), std::move(row));
    RowList out;
    for (auto& [id, row] : merged)
        if (!burnWaitsRow(row)) out.push_back(std::move(row));
    co_return out;
}

QCoro::Task<RowList> MessageRows::recentFiles() {
    RowSql db = co_await rows();
    co_return db.query(
        "SELECT file_path, file_name, sent_at, direction, peer_id, group_id, secure FROM messages WHERE file_path "
        "IS NOT NULL AND file_path <> '' AND file_name IS NOT NULL AND burn_secs IS NULL AND burn_at IS NULL "
        "ORDER BY rowid DESC LIMIT 60");
}

QCoro::Task<std::optional<AlbumHeld>> MessageRows::albumHeld(const std::string& albumRowId, const std::string& peerId,
                                                const std::optional<std::string>& groupId) {
    RowSql db = co_await rows();
    auto rows = db.query(
        "SELECT album_n, album_i, written_at, sent_at FROM messages WHERE direction = 'in' AND album_id = ? AND "
        "peer_id = ? AND COALESCE(group_id, '') = ? ORDER BY id",
        {albumRowId, peerId, groupId.value_or("")});
    if (rows.empty()) co_return std::nullopt;
    AlbumHeld held;
    held.came = rowInt(rows.front(), "sent_at");
    held.first = rowWrittenAt(rows.front());
    held.n = rowInt(rows.front(), "album_n");
    for (const auto& row : rows) {
        held.came = std::min(held.came, rowInt(row, "sent_at"));
        held.first = std::min(held.first, rowWrittenAt(row));
        held.taken.insert(rowIntOr(row, "album_i").value_or(-1));
    }
    co_return held;
}

QCoro::Task<std::optional<std::string>> MessageRows::dropDownload(const std::string& uid) {
    RowSql db = co_await rows();
    co_return db.inTx([&]() -> std::optional<std::string> {
        auto path = valueText(
            db.scalar("SELECT file_path FROM messages WHERE msg_uid = ? AND direction = 'in' ORDER BY id LIMIT 1", {uid}));
        if (!path) return std::nullopt;
        db.exec("UPDATE messages SET file_path = NULL WHERE msg_uid = ? AND direction = 'in'", {uid});
        return path;
    });
}

}  // namespace zenfa
