// The group control queue.
#include "app/db/rows/group_ctl_rows.h"

#include <algorithm>
#include <map>

#include "app/db/rows/taken_marks.h"

namespace zenfa {

namespace {

constexpr std::int64_t kGroupFirstWaitMs = 45'000;
constexpr std::int64_t kGroupWaitCapMs = 1'800'000;
constexpr std::int64_t kTriesFloor = 149;

}  // namespace

std::int64_t groupWaitMs(std::int64_t triesAfter) {
    return std::min(kGroupFirstWaitMs << std::clamp<std::int64_t>(triesAfter, 0, 6), kGroupWaitCapMs);
}

void insertGroupCtlIn(RowSql& db, const std::string& groupId, const std::vector<std::string>& members,
                      const std::string& ctl, std::int64_t at) {
    for (const auto& member : members)
        db.exec("INSERT INTO group_ctl_out (group_id, member, ctl, since, tries, next_at) VALUES (?, ?, ?, ?, 0, ?)",
                {groupId, member, ctl, at, at});
}

void dropGroupFramesIn(RowSql& db, const std::string& groupId, const std::string& member, const std::string& uid,
                       std::optional<bool> edits) {
    for (const auto& row : db.query("SELECT id, ctl FROM group_ctl_out WHERE group_id = ? AND member = ?",
                                    {groupId, member})) {
        auto frame = groupFrameOf(rowValue(row, "ctl"));
        if (!frame || frame->uid != uid) continue;
        if (edits && *edits != frame->isEdit()) continue;
        db.exec("DELETE FROM group_ctl_out WHERE id = ?", {rowValue(row, "id")});
    }
}

bool GroupCtlRows::queueFrameIn(RowSql& db, const std::string& groupId, const std::vector<std::string>& members,
                                const Json& object, std::int64_t at, bool note) {
    std::string text = dumpJson(object);
    auto frame = groupFrameOf(RowValue(text));
    if (!frame) return false;
    db.transaction([&] {
        if (note && frame->isEdit()) noteTaken(db, frame->uid, "edit", at, groupId, std::nullopt);
        for (const auto& member : members) {
            dropGroupFramesIn(db, groupId, member, frame->uid, frame->isEdit());
            insertGroupCtlIn(db, groupId, {member}, text, at);
        }
    });
    return true;
}

void GroupCtlRows::queueUnsendIn(RowSql& db, const std::string& groupId, const std::vector<std::string>& members,
                                 const std::string& uid, std::int64_t at, bool note) {
    std::string text = dumpJson(groupUnsendRow(uid));
    db.transaction([&] {
        if (note) noteTaken(db, uid, "unsend", at, groupId, std::nullopt);
        for (const auto& member : members) {
            dropGroupFramesIn(db, groupId, member, uid);
            if (!db.one("SELECT 1 FROM group_ctl_out WHERE group_id = ? AND member = ? AND ctl = ? LIMIT 1",
                        {groupId, member, text}))
                insertGroupCtlIn(db, groupId, {member}, text, at);
        }
    });
}

QCoro::Task<> GroupCtlRows::queueGroupCtl(const std::string& groupId, const std::vector<std::string>& members,
                                          const wire::GroupControl& control, std::int64_t at) {
    std::string text = control.toText();
    RowSql db = co_await rows();
    db.transaction([&] { insertGroupCtlIn(db, groupId, members, text, at); });
}

QCoro::Task<bool> GroupCtlRows::queueGroupFrame(const std::string& groupId, const std::vector<std::string>& members,
                                                const Json& object, std::int64_t at, bool note) {
    RowSql db = co_await rows();
    co_return queueFrameIn(db, groupId, members, object, at, note);
}

QCoro::Task<> GroupCtlRows::queueGroupUnsend(const std::string& groupId, const std::vector<std::string>& members,
                                             const std::string& uid, std::int64_t at, bool note) {
    RowSql db = co_await rows();
    queueUnsendIn(db, groupId, members, uid, at, note);
}

QCoro::Task<> GroupCtlRows::queueGroupWrapped(const std::string& groupId, const std::vector<std::string>& members,
                                              const std::string& frame, std::int64_t at) {
    std::string text = dumpJson(groupWrappedRow(frame));
    RowSql db = co_await rows();
    db.transaction([&] { insertGroupCtlIn(db, groupId, members, text, at); });
}

QCoro::Task<RowList> GroupCtlRows::groupCtlFor(const std::string& groupId, const std::string& member) {
    RowSql db = co_await rows();
    co_return db.query("SELECT * FROM group_ctl_out WHERE group_id = ? AND member = ? ORDER BY id ASC", {groupId, member});
}

QCoro::Task<RowList> GroupCtlRows::groupCtlOut() {
    RowSql db = co_await rows();
    co_return db.query("SELECT * FROM group_ctl_out ORDER BY id ASC");
}

QCoro::Task<std::set<std::string>> GroupCtlRows::groupCtlWaiting(const std::string& groupId) {
    RowSql db = co_await rows();
    co_return db.texts("SELECT DISTINCT member FROM group_ctl_out WHERE group_id = ?", {groupId});
}

QCoro::Task<std::int64_t> GroupCtlRows::groupCtlDueNow(const std::string& member) {
    RowSql db = co_await rows();
    co_return db.inTx([&] {
        db.exec("UPDATE group_ctl_out SET next_at = 0, tries = MIN(tries, ?) WHERE member = ?", {kTriesFloor, member});
        return rowInt(*db.one("SELECT COUNT(*) AS n FROM group_ctl_out WHERE member = ?", {member}), "n");
    });
}

QCoro::Task<> GroupCtlRows::triedGroupCtl(std::int64_t id, std::int64_t now) {
    RowSql db = co_await rows();
    db.transaction([&] {
        auto row = db.one("SELECT tries FROM group_ctl_out WHERE id = ?", {id});
        if (!row) return;
        std::int64_t tries = rowInt(*row, "tries") + 1;
        db.exec("UPDATE group_ctl_out SET tries = ?, next_at = ? WHERE id = ?", {tries, now + groupWaitMs(tries), id});
    });
}

QCoro::Task<> GroupCtlRows::dropGroupCtl(std::int64_t id) {
    RowSql db = co_await rows();
    db.exec("DELETE FROM group_ctl_out WHERE id = ?", {id});
}

QCoro::Task<std::int64_t> GroupCtlRows::requeueGroupTakenSince(const std::string& member, std::int64_t now,
                                                               std::int64_t since) {
    RowSql db = co_await rows();
    std::vector<TakenMark> marks = takenSince(db, since, std::nullopt);
    std::map<std::string, std::optional<std::int64_t>> joined;  // group -> joined_at, none when not a member
    std::int64_t queued = 0;
    for (const auto& mark : marks) {
        if (!mark.group) continue;
        const std::string& group = *mark.group;
        auto it = joined.find(group);
        if (it == joined.end()) {
            auto row = db.one("SELECT joined_at FROM group_members WHERE group_id = ? AND vesk_id = ?", {group, member});
            it = joined.emplace(group, row ? std::optional<std::int64_t>(rowInt(*row, "joined_at")) : std::nullopt).first;
        }
        if (!it->second || mark.at < *it->second) continue;
        if (mark.kind == "unsend") {
            queueUnsendIn(db, group, {member}, mark.uid, now, false);
            ++queued;
            continue;
        }
        auto msg = db.one("SELECT plaintext, sent_at FROM messages WHERE msg_uid = ? AND direction = 'out' AND "
                          "group_id = ? LIMIT 1",
                          {mark.uid, group});
        if (!msg || rowInt(*msg, "sent_at") < *it->second) continue;
        Json edit = Json::object();
        edit["ed"] = mark.uid;
        edit["t"] = rowTextOr(*msg, "plaintext");
        if (queueFrameIn(db, group, {member}, edit, now, false)) ++queued;
    }
    co_return queued;
}

QCoro::Task<std::int64_t> GroupCtlRows::requeueRoomUnsends(const std::string& groupId,
                                                           const std::vector<std::string>& members, std::int64_t now) {
    RowSql db = co_await rows();
    RowList unsends = db.query("SELECT msg_uid, at FROM taken_out WHERE group_id = ? AND kind = ? AND at >= ?",
                               {groupId, std::string("unsend"), now - kTakenMs});
    if (unsends.empty()) co_return 0;
    std::vector<std::pair<std::string, std::int64_t>> seated;
    for (const auto& member : members)
        if (auto row = db.one("SELECT joined_at FROM group_members WHERE group_id = ? AND vesk_id = ?", {groupId, member}))
            seated.emplace_back(member, rowInt(*row, "joined_at"));
    for (const auto& row : unsends) {
        std::int64_t at = rowInt(row, "at");
        std::vector<std::string> targets;
        for (const auto& [member, joinedAt] : seated)
            if (at >= joinedAt) targets.push_back(member);
        if (!targets.empty()) queueUnsendIn(db, groupId, targets, rowTextOr(row, "msg_uid"), now, false);
    }
    co_return static_cast<std::int64_t>(unsends.size());
}

}  // namespace zenfa
