// Deleting messages and conversations, gone marks, and burn clocks.
#include "app/db/rows/delete_rows.h"

#include <algorithm>
#include <filesystem>

#include "app/db/rows/draft_rows.h"
#include "app/db/vesk_db.h"
#include "app/db/rows/row_text.h"
#include "core/fs/file_system.h"
#include "core/fs/file_work.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {

// A mark is not made for a message sent more than 16 days ago: it would
// run out before the message could come again.
constexpr std::int64_t kGoneAgeMs = 1'382'400'000;
const char* kDeletedColumns = "media_path, file_path, id, peer_id, group_id, direction, msg_uid, sent_at, album_id";
const char* kBurnColumns = "id, msg_uid, peer_id, group_id, sent_at, written_at, burn_secs, burn_at, burn_unseen";

std::vector<std::string> uidsOf(const RowList& rows) {
    std::vector<std::string> uids;
    for (const auto& row : rows)
        if (auto uid = rowText(row, "msg_uid")) uids.push_back(*uid);
    return uids;
}

// Runs `statement` (with one "%" standing for the list) over `values` in
// slices of `per`; answers the rows changed.
std::int64_t inSlices(RowSql& db, const std::string& statement, const Params& values, std::size_t per) {
    std::int64_t changed = 0;
    auto at = statement.find('%');
    for (std::size_t start = 0; start < values.size(); start += per) {
        std::size_t end = std::min(values.size(), start + per);
        Params slice(values.begin() + static_cast<std::ptrdiff_t>(start), values.begin() + static_cast<std::ptrdiff_t>(end));
        changed += db.exec(statement.substr(0, at) + RowSql::marks(slice.size()) + statement.substr(at + 1), slice);
    }
    return changed;
}

// Everything that hangs on messages that go for good: reactions, owed group
// media, search entries and any slices held under the message's uid.
void dropWhatHangsOn(RowSql& db, const RowList& rows) {
    Params uids, ids;
    for (const auto& uid : uidsOf(rows)) uids.push_back(uid);
    for (const auto& row : rows) ids.push_back(rowInt(row, "id"));
    inSlices(db, "DELETE FROM reactions WHERE msg_uid IN (%)", uids, 500);
    inSlices(db, "DELETE FROM group_media_owed WHERE msg_uid IN (%)", uids, 500);
    inSlices(db, "DELETE FROM media_chunks WHERE media_id IN (%)", uids, 500);
    inSlices(db, "DELETE FROM media_wants WHERE media_id IN (%)", uids, 500);
    inSlices(db, "DELETE FROM msg_fts WHERE rowid IN (%)", ids, 500);
}

std::int64_t dropRowsById(RowSql& db, const RowList& rows) {
    Params ids;
    for (const auto& row : rows) ids.push_back(rowInt(row, "id"));
    return inSlices(db, "DELETE FROM messages WHERE id IN (%)", ids, 500);
}

std::set<std::string> blockedIn(RowSql& db) {
    std::set<std::string> ids;
    for (const auto& row : db.query("SELECT vesk_id FROM contacts WHERE blocked = 1"))
        ids.insert(rowTextOr(row, "vesk_id"));
    return ids;
}

std::string chatOfRow(const RowMap& row) {
    auto group = rowText(row, "group_id");
    return group && !group->empty() ? *group : rowTextOr(row, "peer_id");
}

struct Album {
    std::string id, peer, group, direction;
};

std::optional<Album> albumOf(RowSql& db, const std::string& uid) {
    auto row = db.one("SELECT album_id, peer_id, group_id, direction FROM messages WHERE msg_uid = ? LIMIT 1", {uid});
    if (!row) return std::nullopt;
    auto id = rowText(*row, "album_id");
    if (!id) return std::nullopt;
    return Album{*id, rowTextOr(*row, "peer_id"), rowTextOr(*row, "group_id"), rowTextOr(*row, "direction")};
}

const char* kSiblings = "album_id = ? AND peer_id = ? AND COALESCE(group_id, '') = ? AND direction = ? AND "
                        "msg_uid IS NOT NULL AND msg_uid <> ?";

std::vector<std::optional<std::int64_t>> albumClocks(RowSql& db, const std::string& uid) {
    std::vector<std::optional<std::int64_t>> clocks;
    auto album = albumOf(db, uid);
    if (!album) return clocks;
    for (const auto& row : db.query(std::string("SELECT burn_at FROM messages WHERE ") + kSiblings +
                                        " AND burn_at IS NOT NULL AND burn_unseen <> 1",
                                    {album->id, album->peer, album->group, album->direction, uid}))
        clocks.push_back(rowIntOr(row, "burn_at"));
    return clocks;
}

bool overdueAt(const RowMap& row, std::int64_t t) {
    std::int64_t sent = rowIntOr(row, "sent_at").value_or(t);
    return burnStartBy(sent, t) + rowInt(row, "burn_secs") * 1000 < t;
}

}  // namespace

std::string goneKey(const std::string& senderId, const std::optional<std::string>& groupId) {
    if (groupId) return "group:" + *groupId + ":" + senderId;
    return senderId;
}

DeleteRows::DeleteRows() {
    onClose([this] { stranded_ = false; });
}

RowList DeleteRows::deletedRows(RowSql& db, const std::string& where, const Params& params) {
    return db.query(std::string("SELECT ") + kDeletedColumns + " FROM messages WHERE " + where, params);
}

void DeleteRows::noteGone(RowSql& db, const RowList& rows, bool burned) {
    std::int64_t now = nowMs();
    for (const auto& row : rows) {
        auto uid = rowText(row, "msg_uid");
        auto peer = rowText(row, "peer_id");
        if (!uid || !peer || rowTextOr(row, "direction") != "in") continue;
        if (auto sent = rowIntOr(row, "sent_at"); sent && *sent < now - kGoneAgeMs) continue;
        auto group = rowText(row, "group_id");
        if (group && group->find(':') != std::string::npos) continue;
        std::string key = goneKey(*peer, group);
        db.exec("INSERT OR REPLACE INTO gone_in (msg_uid, peer_id, at) VALUES (?, ?, ?)", {*uid, key, now});
        if (auto album = rowText(row, "album_id"); burned && album)
            db.exec("INSERT OR REPLACE INTO gone_in (msg_uid, peer_id, at) VALUES (?, ?, ?)", {"al:" + *album, key, now});
    }
}

void DeleteRows::unreadGo(RowSql& db, const RowList& rows) {
    struct Chat {
        bool group;
        std::set<std::int64_t> ids;
    };
    std::map<std::string, Chat> chats;
    for (const auto& row : rows) {
        if (rowTextOr(row, "direction") != "in" || !rowIntOr(row, "id")) continue;
        auto group = rowText(row, "group_id");
        auto peer = rowText(row, "peer_id");
        if (group) chats.try_emplace(*group, Chat{true, {}}).first->second.ids.insert(rowInt(row, "id"));
        else if (peer) chats.try_emplace(*peer, Chat{false, {}}).first->second.ids.insert(rowInt(row, "id"));
    }
    for (const auto& [chat, info] : chats) {
        std::int64_t unread = valueInt(db.scalar(info.group ? "SELECT unread FROM groups WHERE group_id = ? LIMIT 1"
                                                         : "SELECT unread FROM contacts WHERE vesk_id = ? LIMIT 1",
                                              {chat}))
                                  .value_or(0);
        if (unread < 1) continue;
        auto newest = db.query(info.group ? "SELECT id FROM messages WHERE group_id = ? AND direction = 'in' "
                                            "ORDER BY id DESC LIMIT ?"
                                          : "SELECT id FROM messages WHERE peer_id = ? AND group_id IS NULL AND "
                                            "direction = 'in' ORDER BY id DESC LIMIT ?",
                               {chat, unread});
        std::int64_t gone = 0;
        for (const auto& row : newest) gone += info.ids.count(rowInt(row, "id"));
        if (gone == 0) continue;
        std::int64_t left = unread - gone;
        if (info.group)
            db.exec(left <= 0 ? "UPDATE groups SET unread = ?, mentioned = 0 WHERE group_id = ?"
                              : "UPDATE groups SET unread = ? WHERE group_id = ?",
                    {left, chat});
        else
            db.exec("UPDATE contacts SET unread = ? WHERE vesk_id = ?", {left, chat});
    }
}

void DeleteRows::dropFilesComingFrom(RowSql& db, const std::string& peerId) {
    db.exec("DELETE FROM media_chunks WHERE media_id IN (SELECT media_id FROM media_wants WHERE peer_id = ?)", {peerId});
    db.exec("DELETE FROM media_wants WHERE peer_id = ?", {peerId});
    RowList marks;
    for (const auto& row : db.query("SELECT msg_uid FROM file_fetches WHERE sender = ? AND group_id IS NULL", {peerId}))
        marks.push_back({{"msg_uid", rowValue(row, "msg_uid")}, {"peer_id", peerId}, {"direction", std::string("in")}});
    noteGone(db, marks);
    db.exec("DELETE FROM file_fetches WHERE sender = ? AND group_id IS NULL", {peerId});
    dropMediaWeights();
}

void DeleteRows::dropGroupFiles(RowSql& db, const std::string& groupId, const std::vector<std::string>& keys) {
    RowList marks;
    for (const auto& row : db.query("SELECT msg_uid, sender FROM file_fetches WHERE group_id = ?", {groupId}))
        marks.push_back({{"msg_uid", rowValue(row, "msg_uid")},
                         {"peer_id", rowValue(row, "sender")},
                         {"group_id", groupId},
                         {"direction", std::string("in")}});
    noteGone(db, marks);
    db.exec("DELETE FROM file_fetches WHERE group_id = ?", {groupId});
    std::int64_t dropped = db.exec("DELETE FROM media_chunks WHERE group_id = ?", {groupId});
    Params uids;
    for (const auto& row : db.query("SELECT msg_uid FROM messages WHERE group_id = ? AND msg_uid IS NOT NULL", {groupId}))
        uids.push_back(rowValue(row, "msg_uid"));
    std::set<std::string> distinct(keys.begin(), keys.end());
    Params senders(distinct.begin(), distinct.end());
    // Group slices that came over a one-to-one lane carry no group id.
    dropped += inSlices(db, "DELETE FROM media_chunks WHERE group_id IS NULL AND media_id IN (%)", uids, 400);
    dropped += inSlices(db, "DELETE FROM media_chunks WHERE group_id IS NULL AND sender IN (%)", senders, 400);
    if (dropped != 0) dropMediaWeights();
}

void DeleteRows::scrubMedia(const RowList& rows) {
    std::vector<std::string> paths;
    for (const auto& row : rows)
        for (const char* column : {"media_path", "file_path"}) {
            auto path = rowText(row, column);
            if (!path || path->empty()) continue;
            paths.push_back(*path);
            paths.push_back(*path + ".blur");
        }
    // A file left behind goes to the sweep of unnamed media: no row names it any more.
    shredOnWorker(std::move(paths), "delete");
}

void DeleteRows::scrubMediaAfterCommit(RowSql& db, const RowList& rows) {
    db.afterCommit([rows] { scrubMedia(rows); });
}

QCoro::Task<> DeleteRows::deleteMessage(const std::string& uid, const std::optional<std::string>& from) {
    RowSql db = co_await rows();
    std::string where = from ? "msg_uid = ? AND direction = 'in' AND peer_id = ?" : "msg_uid = ?";
    Params params{uid};
    if (from) params.push_back(*from);
    db.transaction([&] {
        RowList gone = deletedRows(db, where, params);
        unreadGo(db, gone);
        noteGone(db, gone);
        db.exec("DELETE FROM messages WHERE " + where, params);
        if (!db.one("SELECT 1 FROM messages WHERE msg_uid = ? LIMIT 1", {uid})) {
            db.exec("DELETE FROM reactions WHERE msg_uid = ?", {uid});
            db.exec("DELETE FROM group_media_owed WHERE msg_uid = ?", {uid});
        }
        scrubMediaAfterCommit(db, gone);
    });
}

QCoro::Task<> DeleteRows::clearConversation(const std::string& peerId) {
    RowSql db = co_await rows();
    db.transaction([&] {
        RowList gone = deletedRows(db, "peer_id = ? AND group_id IS NULL", {peerId});
        noteGone(db, gone);
        db.exec("DELETE FROM reactions WHERE msg_uid IN (SELECT msg_uid FROM messages WHERE peer_id = ? AND "
                "group_id IS NULL AND msg_uid IS NOT NULL)",
                {peerId});
        db.exec("DELETE FROM messages WHERE peer_id = ? AND group_id IS NULL", {peerId});
        dropFilesComingFrom(db, peerId);
        scrubMediaAfterCommit(db, gone);
    });
}

QCoro::Task<> DeleteRows::clearGroupConversation(const std::string& groupId, bool markGone) {
    RowSql db = co_await rows();
    db.transaction([&] {
        RowList gone = deletedRows(db, "group_id = ?", {groupId});
        if (markGone) noteGone(db, gone);
        db.exec("DELETE FROM reactions WHERE msg_uid IN (SELECT msg_uid FROM messages WHERE group_id = ? AND "
                "msg_uid IS NOT NULL)",
                {groupId});
        db.exec("DELETE FROM group_media_owed WHERE group_id = ?", {groupId});
        dropGroupFiles(db, groupId);
        db.exec("DELETE FROM messages WHERE group_id = ?", {groupId});
        scrubMediaAfterCommit(db, gone);
    });
}

QCoro::Task<std::int64_t> DeleteRows::deleteAllOf(const std::string& peerId) {
    RowSql db = co_await rows();
    co_return db.inTx([&] {
        RowList gone = deletedRows(db, "peer_id = ? AND group_id IS NULL", {peerId});
        for (const auto& uid : uidsOf(gone)) db.exec("DELETE FROM reactions WHERE msg_uid = ?", {uid});
        noteGone(db, gone);
        db.exec("DELETE FROM messages WHERE peer_id = ? AND group_id IS NULL", {peerId});
        dropFilesComingFrom(db, peerId);
        scrubMediaAfterCommit(db, gone);
        return static_cast<std::int64_t>(gone.size());
    });
}

QCoro::Task<bool> DeleteRows::goneFrom(const std::string& key, const std::string& uid) {
    RowSql db = co_await rows();
    auto at = valueInt(db.scalar("SELECT at FROM gone_in WHERE msg_uid = ? AND peer_id = ? LIMIT 1", {uid, key}));
    co_return at && nowMs() - *at < kGoneMs;
}

QCoro::Task<std::vector<std::string>> DeleteRows::dropGroupLeftovers() {
    RowSql db = co_await rows();
    // "group_id > ''" leaves out NULL and '' as the two tests would, and lets
    // the group index skip the one-to-one messages instead of reading them all.
    const std::string where =
        "group_id > '' AND (group_id NOT IN (SELECT group_id FROM groups) OR group_id IN "
        "(SELECT group_id FROM groups WHERE ended_at IS NOT NULL))";
    RowList gone = db.inTx([&] {
        RowList rows = db.query("SELECT media_path, file_path, msg_uid, group_id FROM messages WHERE " + where);
        db.exec("DELETE FROM reactions WHERE msg_uid IN (SELECT msg_uid FROM messages WHERE " + where + ")");
        db.exec("DELETE FROM messages WHERE " + where);
        return rows;
    });
    std::vector<std::string> paths;
    for (const auto& row : gone)
        for (const char* column : {"media_path", "file_path"})
            if (auto p = rowText(row, column); p && !p->empty()) paths.push_back(*p);
    co_return paths;
}

QCoro::Task<std::vector<std::string>> DeleteRows::unnamedMedia(const std::string& mediaDir, std::int64_t before) {
    RowSql db = co_await rows();
    std::set<std::string> named;
    for (const char* column : {"media_path", "file_path"})
        for (const auto& row : db.query(std::string("SELECT ") + column + " AS p FROM messages WHERE " + column +
                                        " IS NOT NULL"))
            if (auto p = rowText(row, "p"); p && !p->empty()) named.insert(std::filesystem::path(*p).filename().string());
    std::vector<std::string> out;
    for (const auto& name : files().list(mediaDir)) {
        std::string path = joinPath(mediaDir, name);
        std::error_code ec;
        auto status = std::filesystem::symlink_status(path, ec);
        if (ec || !std::filesystem::is_regular_file(status)) continue;
        std::string base = name;
        if (base.size() > 5 && base.ends_with(".blur")) base.resize(base.size() - 5);
        if (named.count(base)) continue;
        auto changed = std::filesystem::last_write_time(path, ec);
        if (ec) continue;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::file_clock::to_sys(changed).time_since_epoch())
                      .count();
        if (ms < before) out.push_back(path);
    }
    co_return out;
}

QCoro::Task<std::vector<std::string>> DeleteRows::sweepableMedia(std::string mediaDir, std::int64_t before,
                                                                bool decoyVaultOpen) {
    if (dbBackupBusy() && dbBackupBusy()()) co_return {};
    if (container() == VeskContainer::decoy && !decoyVaultOpen &&
        files().exists(VeskContainer::decoyVault.dbPathIn(documentsFolder())))
        co_return {};
    co_return co_await unnamedMedia(mediaDir, before);
}

// ---- Burn clocks ----

QCoro::Task<std::int64_t> DeleteRows::setMsgBurnAt(const std::string& uid, std::int64_t wanted) {
    RowSql db = co_await rows();
    co_return db.inTx([&] {
        std::int64_t moment = albumItemBurnAt(wanted, albumClocks(db, uid), nowMs());
        db.exec("UPDATE messages SET burn_at = ? WHERE msg_uid = ?", {moment, uid});
        return moment;
    });
}

QCoro::Task<std::optional<std::int64_t>> DeleteRows::lightBurn(const std::string& uid) {
    RowSql db = co_await rows();
    auto row = db.one("SELECT burn_secs, burn_at FROM messages WHERE msg_uid = ? AND direction = ? LIMIT 1",
                      {uid, std::string("out")});
    if (!row) co_return std::nullopt;
    auto burnAt = rowIntOr(*row, "burn_at");
    auto secs = rowIntOr(*row, "burn_secs");
    if (burnAt || !secs) co_return burnAt;
    std::int64_t moment = nowMs() + *secs * 1000;
    db.exec("UPDATE messages SET burn_at = ? WHERE msg_uid = ? AND direction = ? AND burn_at IS NULL",
            {moment, uid, std::string("out")});
    co_return moment;
}

QCoro::Task<std::map<std::string, std::int64_t>> DeleteRows::lightReadBurns(const std::vector<std::string>& uids) {
    std::map<std::string, std::int64_t> lit;
    if (uids.empty()) co_return lit;
    RowSql db = co_await rows();
    std::int64_t now = nowMs();
    db.transaction([&] {
        Params list(uids.begin(), uids.end());
        RowList read;
        for (std::size_t start = 0; start < list.size(); start += 500) {
            std::size_t end = std::min(list.size(), start + 500);
            Params slice(list.begin() + static_cast<std::ptrdiff_t>(start), list.begin() + static_cast<std::ptrdiff_t>(end));
            for (auto& row : db.query(std::string("SELECT ") + kBurnColumns + " FROM messages WHERE msg_uid IN (" +
                                          RowSql::marks(slice.size()) + ") AND direction = 'in'",
                                      slice))
                read.push_back(std::move(row));
        }
        auto lightOne = [&](const RowMap& row) {
            auto uid = rowText(row, "msg_uid");
            auto burnAt = rowIntOr(row, "burn_at");
            auto secs = rowIntOr(row, "burn_secs");
            bool unseen = rowInt(row, "burn_unseen") == 1;
            if (burnAt && (!unseen || !secs)) {
                if (uid) lit[*uid] = *burnAt;
                return;
            }
            if (!secs) return;
            std::int64_t sent = rowIntOr(row, "sent_at").value_or(now);
            std::int64_t start = std::min(now, burnStartBy(sent, now));
            std::int64_t moment = start + *secs * 1000;
            if (burnAt) moment = std::min(*burnAt, moment);
            if (uid) moment = albumItemBurnAt(moment, albumClocks(db, *uid), now);
            db.exec(burnAt ? "UPDATE messages SET burn_at = ?, burn_unseen = 0 WHERE id = ? AND burn_unseen = 1"
                           : "UPDATE messages SET burn_at = ?, burn_unseen = 0 WHERE id = ? AND burn_at IS NULL",
                    {moment, rowInt(row, "id")});
            if (!uid) return;
            lit[*uid] = moment;
            auto album = albumOf(db, *uid);
            if (!album) return;
            Params sib{album->id, album->peer, album->group, album->direction, *uid, moment};
            auto siblings = db.query(std::string("SELECT id, msg_uid FROM messages WHERE ") + kSiblings +
                                         " AND burn_secs IS NOT NULL AND (burn_at IS NULL OR burn_at > ? OR "
                                         "burn_unseen = 1)",
                                     sib);
            for (const auto& s : siblings) {
                db.exec("UPDATE messages SET burn_at = ?, burn_unseen = 0 WHERE id = ?", {moment, rowInt(s, "id")});
                if (auto su = rowText(s, "msg_uid")) lit[*su] = moment;
            }
        };
        struct Reach {
            bool group;
            std::int64_t at = 0, id = 0;
        };
        std::map<std::string, Reach> chats;
        for (const auto& row : read) {
            lightOne(row);
            auto group = rowText(row, "group_id");
            bool isGroup = group && !group->empty();
            auto& reach = chats.try_emplace(chatOfRow(row), Reach{isGroup}).first->second;
            reach.at = std::max(reach.at, rowWrittenAt(row));
            reach.id = std::max(reach.id, rowInt(row, "id"));
        }
        // Reading a message also starts the clocks of the earlier ones of its chat.
        for (const auto& [chat, reach] : chats)
            for (const char* pass : {"burn_at IS NULL", "burn_unseen = 1 AND burn_at IS NOT NULL"}) {
                // Through the index of disappearing rows: a long chat has few of them.
                std::string q = std::string("SELECT ") + kBurnColumns + " FROM messages INDEXED BY idx_messages_burn WHERE " +
                                (reach.group ? "group_id = ?" : "peer_id = ? AND group_id IS NULL") +
                                " AND direction = 'in' AND burn_secs IS NOT NULL AND " + pass +
                                " AND COALESCE(written_at, sent_at, 0) <= ? AND id <= ?";
                for (const auto& row : db.query(q, {chat, reach.at, reach.id})) lightOne(row);
            }
    });
    co_return lit;
}

void DeleteRows::lightStrandedOnce(RowSql& db) {
    if (stranded_) return;
    std::int64_t now = nowMs();
    for (const auto& row : db.query("SELECT id, burn_secs FROM messages WHERE direction = 'out' AND sent = 1 AND "
                                    "burn_secs IS NOT NULL AND burn_at IS NULL"))
        db.exec("UPDATE messages SET burn_at = ? WHERE id = ? AND burn_at IS NULL",
                {now + rowInt(row, "burn_secs") * 1000, rowInt(row, "id")});
    stranded_ = true;
}

void DeleteRows::lightWaited(RowSql& db, std::int64_t now, const RowList& waiting, const BlockedIds& blocked) {
    RowList kept;
    for (const auto& row : waiting)
        if (!overdueAt(row, now)) kept.push_back(row);
    if (kept.empty()) return;
    std::set<std::string> blockedIds = blocked ? blocked() : blockedIn(db);
    std::vector<std::pair<std::int64_t, std::int64_t>> starts;  // id, burn_at
    for (const auto& row : kept) {
        std::int64_t s = rowIntOr(row, "sent_at").value_or(now);
        std::int64_t latest = std::min(s, now) + kDayMs;
        std::optional<std::int64_t> start;
        if (blockedIds.count(rowTextOr(row, "peer_id"))) start = std::min(now, latest);
        else if (now >= latest) start = latest;
        else if (s > now + 60'000) start = latest;  // sent more than a minute ahead of this clock
        if (start) starts.emplace_back(rowInt(row, "id"), rowInt(row, "burn_secs") * 1000 + *start);
    }
    if (starts.empty()) return;
    db.transaction([&] {
        for (const auto& [id, at] : starts)
            db.exec("UPDATE messages SET burn_at = ?, burn_unseen = 1 WHERE id = ? AND burn_at IS NULL", {at, id});
    });
}

std::int64_t DeleteRows::purge(RowSql& db, const PurgeOptions& options, bool periodic) {
    // The purge is one transaction: a burnt message goes with its reactions,
    // search entry, slices and gone mark, or nothing goes. Files follow after
    // the commit.
    std::vector<DraftChat> draftsGone;
    std::int64_t deleted = db.inTx([&] {
        lightStrandedOnce(db);
        std::int64_t now = nowMs();
        RowList burnt = deletedRows(db, "burn_at IS NOT NULL AND burn_at < ? AND sent = 1", {now});
        RowList waiting = db.query(std::string("SELECT ") + kDeletedColumns +
                                   ", burn_secs FROM messages WHERE direction = 'in' AND burn_secs IS NOT NULL AND "
                                   "burn_at IS NULL");
        std::int64_t now2 = nowMs();
        RowList overdue;
        for (const auto& row : waiting)
            if (overdueAt(row, now2)) overdue.push_back(row);
        RowList purged = burnt;
        purged.insert(purged.end(), overdue.begin(), overdue.end());
        unreadGo(db, purged);
        noteGone(db, purged, true);
        if (periodic) db.exec("DELETE FROM gone_in WHERE at < ?", {now2 - kGoneMs});
        dropWhatHangsOn(db, purged);
        std::int64_t count = db.exec("DELETE FROM messages WHERE burn_at IS NOT NULL AND burn_at < ? AND sent = 1", {now});
        count += dropRowsById(db, overdue);
        scrubMediaAfterCommit(db, purged);
        if (options.gone) {
            std::vector<std::string> goneUids;
            for (const auto& row : purged)
                if (rowTextOr(row, "direction") == "in")
                    if (auto uid = rowText(row, "msg_uid")) goneUids.push_back(*uid);
            db.afterCommit([goneUids, gone = options.gone] {
                for (const auto& uid : goneUids) gone(uid);
            });
        }
        RowList stillWaiting;
        for (const auto& row : waiting)
            if (!overdueAt(row, now2)) stillWaiting.push_back(row);
        lightWaited(db, now2, stillWaiting, options.blocked);
        if (periodic) {
            try {
                db.transaction([&] {
                    for (const auto& chat : spentDraftsIn(db, now2)) {
                        if (options.draftOnScreen && options.draftOnScreen(chat.chat, chat.group)) continue;
                        db.exec("DELETE FROM drafts WHERE chat = ?", {draftKey(chat.chat, chat.group)});
                        draftsGone.push_back(chat);
                    }
                });
            } catch (const std::exception& e) {
                draftsGone.clear();
                traceFailure("burn", "drafts not swept", e);
            }
        }
        return count;
    });
    if (options.draftGone)
        for (const auto& chat : draftsGone) options.draftGone(chat.chat, chat.group);
    return deleted;
}

QCoro::Task<std::int64_t> DeleteRows::purgeExpired(PurgeOptions options) {
    if (options.ifOpen && !held()) co_return 0;
    RowSql db = co_await rows();
    co_return purge(db, options, true);
}

QCoro::Task<> DeleteRows::purgeExpiredBurns(BlockedIds blocked) {
    RowSql db = co_await rows();
    PurgeOptions options;
    options.blocked = std::move(blocked);
    purge(db, options, false);
}

}  // namespace zenfa
