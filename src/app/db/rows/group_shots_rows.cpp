// Group screenshot rules and member capabilities.
#include "app/db/rows/group_shots_rows.h"

#include <algorithm>

#include "app/db/rows/chat_setting_rows.h"
#include "app/db/rows/row_text.h"
#include "core/wire/typing_caps.h"

namespace zenfa {

namespace {

const char* kShotsColumns =
    "shots_on, shots_at, shots_all, shots_by, shots_when, shots_line, shots_told, room_pub, ended_at, ended_by, "
    "is_admin, admin_id";

const char* const kKnownCaps[] = {"ty", "gs", "fb", "pp", "pq", "sv", "dv"};

std::int64_t nextStamp(const GroupShots& state, std::int64_t now) {
    return std::min(std::max(now, state.stamp + 1), kShotsStampMax);
}

void updateShots(RowSql& db, const std::string& groupId, const RowMap& values) {
    std::string set;
    Params params;
    for (const auto& [column, value] : values) {
        set += (set.empty() ? "" : ", ") + column + " = ?";
        params.push_back(value);
    }
    params.push_back(groupId);
    db.exec("UPDATE groups SET " + set + " WHERE group_id = ?", params);
}

}  // namespace

GroupShots GroupShots::ofRow(const std::optional<RowMap>& row, bool quiet) {
    GroupShots s;
    s.quiet = quiet;
    if (!row) return s;
    s.found = true;
    s.on = rowInt(*row, "shots_on") == 1;
    s.all = rowInt(*row, "shots_all") == 1;
    s.stamp = rowInt(*row, "shots_at");
    s.by = rowInt(*row, "shots_by");
    s.when = rowInt(*row, "shots_when");
    s.line = rowInt(*row, "shots_line");
    s.told = rowInt(*row, "shots_told");
    s.room = !rowIsNull(*row, "room_pub");
    s.ended = !rowIsNull(*row, "ended_at");
    return s;
}

std::optional<std::int64_t> shotsLine(bool wasOn, bool wasAll, bool on, bool all) {
    if (!wasOn && on) return all ? 1 : 2;
    if (wasOn && !on) return 5;
    if (wasOn && on) {
        if (!wasAll && all) return 3;
        if (wasAll && !all) return 4;
    }
    return std::nullopt;
}

std::optional<RowMap> groupShotsTaken(const GroupShots& state, const wire::GroupShotsWord& word, std::int64_t now) {
    if (word.stamp <= 0 || word.stamp > now + kDayMs || word.stamp < state.stamp) return std::nullopt;
    bool all = word.on && word.forAll;
    if (word.stamp == state.stamp && !((word.on && !state.on) || (all && !state.all))) return std::nullopt;
    RowMap values{{"shots_on", std::int64_t{word.on}}, {"shots_all", std::int64_t{all}}, {"shots_at", word.stamp}};
    if (auto line = shotsLine(state.on, state.all, word.on, all)) {
        values["shots_line"] = *line;
        values["shots_by"] = std::int64_t{2};
        values["shots_when"] = now;
    }
    return values;
}

std::optional<RowMap> groupShotsTurned(const GroupShots& state, bool allReady, std::int64_t now, bool on) {
    bool all = on && allReady;
    RowMap values{{"shots_on", std::int64_t{on}}, {"shots_all", std::int64_t{all}}, {"shots_at", nextStamp(state, now)}};
    if (auto line = shotsLine(state.on, state.all, on, all)) {
        values["shots_line"] = *line;
        values["shots_by"] = std::int64_t{1};
        values["shots_when"] = now;
    }
    return values;
}

std::optional<RowMap> groupShotsAllMoved(const GroupShots& state, bool allReady, std::int64_t now) {
    if (!state.on || state.all == allReady) return std::nullopt;
    return RowMap{{"shots_all", std::int64_t{allReady}},
                  {"shots_at", nextStamp(state, now)},
                  {"shots_line", std::int64_t{allReady ? 3 : 4}},
                  {"shots_when", now}};
}

std::set<std::string> capsOfText(const std::optional<std::string>& text) {
    std::set<std::string> out;
    if (!text) return out;
    std::size_t start = 0;
    while (start <= text->size()) {
        std::size_t comma = text->find(',', start);
        std::string word = text->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (std::find(std::begin(kKnownCaps), std::end(kKnownCaps), word) != std::end(kKnownCaps)) out.insert(word);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

bool GroupShotsRows::quiet() const {
    return container().quiet();
}

std::optional<GroupShots> GroupShotsRows::shotsIn(RowSql& db, const std::string& groupId) {
    auto row = db.one(std::string("SELECT ") + kShotsColumns + " FROM groups WHERE group_id = ? LIMIT 1", {groupId});
    if (!row) return std::nullopt;
    return GroupShots::ofRow(row, false);
}

QCoro::Task<GroupShots> GroupShotsRows::groupShotsOf(const std::string& groupId) {
    RowSql db = co_await rows();
    auto row = db.one(std::string("SELECT ") + kShotsColumns + " FROM groups WHERE group_id = ? LIMIT 1", {groupId});
    co_return GroupShots::ofRow(row, quiet());
}

QCoro::Task<bool> GroupShotsRows::takeGroupShots(const std::string& groupId, wire::GroupShotsWord word) {
    RowSql db = co_await rows();
    std::int64_t now = nowMs();
    co_return db.inTx([&] {
        auto state = shotsIn(db, groupId);
        if (!state || state->room || state->ended) return false;
        auto values = groupShotsTaken(*state, word, now);
        if (!values) return false;
        updateShots(db, groupId, *values);
        return true;
    });
}

QCoro::Task<std::optional<wire::GroupShotsWord>> GroupShotsRows::turnGroupShots(const std::string& groupId, bool allReady,
                                                                          bool on) {
    RowSql db = co_await rows();
    std::int64_t now = nowMs();
    co_return db.inTx([&]() -> std::optional<wire::GroupShotsWord> {
        auto state = shotsIn(db, groupId);
        if (!state || state->room || state->ended || state->on == on) return std::nullopt;
        auto values = groupShotsTurned(*state, allReady, now, on);
        updateShots(db, groupId, *values);
        return wire::GroupShotsWord{on, on && allReady, rowInt(*values, "shots_at")};
    });
}

QCoro::Task<std::optional<wire::GroupShotsWord>> GroupShotsRows::moveGroupShotsAll(const std::string& groupId, bool allReady) {
    RowSql db = co_await rows();
    std::int64_t now = nowMs();
    co_return db.inTx([&]() -> std::optional<wire::GroupShotsWord> {
        auto state = shotsIn(db, groupId);
        if (!state || state->room || state->ended) return std::nullopt;
        auto values = groupShotsAllMoved(*state, allReady, now);
        if (!values) return std::nullopt;
        updateShots(db, groupId, *values);
        return wire::GroupShotsWord{state->on, allReady, rowInt(*values, "shots_at")};
    });
}

QCoro::Task<> GroupShotsRows::shotsTold(const std::string& groupId, std::int64_t stamp) {
    RowSql db = co_await rows();
    db.exec("UPDATE groups SET shots_told = ? WHERE group_id = ? AND shots_told < ?", {stamp, groupId, stamp});
}

QCoro::Task<bool> GroupShotsRows::capsToldVia(const std::string& peerId) {
    RowSql db = co_await rows();
    co_return db.one("SELECT 1 FROM groups WHERE admin_id = ? AND shots_told > 0 AND room_pub IS NULL LIMIT 1", {peerId})
        .has_value();
}

QCoro::Task<std::vector<CapsUntold>> GroupShotsRows::capsUntold() {
    RowSql db = co_await rows();
    std::vector<CapsUntold> out;
    for (const auto& row : db.query("SELECT group_id, admin_id, shots_on, shots_at, shots_told FROM groups WHERE "
                                    "(shots_told = 0 OR (shots_on = 1 AND shots_all = 0 AND shots_told < shots_at)) AND "
                                    "is_admin = 0 AND room_pub IS NULL AND ended_at IS NULL AND admin_id IS NOT NULL")) {
        std::int64_t at = rowInt(row, "shots_told") != 0
                              ? rowInt(row, "shots_at")
                              : std::max<std::int64_t>(1, rowInt(row, "shots_on") == 1 ? rowInt(row, "shots_at") : 1);
        out.push_back({rowTextOr(row, "admin_id"), at, rowTextOr(row, "group_id")});
    }
    co_return out;
}

QCoro::Task<std::vector<std::string>> GroupShotsRows::shotsRunHere(const std::string& adminId,
                                                                   std::optional<std::string> member) {
    RowSql db = co_await rows();
    std::string sql = "SELECT g.group_id FROM groups g WHERE g.shots_on = 1 AND g.is_admin = 1 AND g.admin_id = ? AND "
                      "g.room_pub IS NULL AND g.ended_at IS NULL";
    Params params{adminId};
    if (member) {
        sql += " AND EXISTS (SELECT 1 FROM group_members m WHERE m.group_id = g.group_id AND m.vesk_id = ?)";
        params.push_back(*member);
    }
    std::vector<std::string> out;
    for (const auto& row : db.query(sql, params)) out.push_back(rowTextOr(row, "group_id"));
    co_return out;
}

QCoro::Task<std::map<std::string, std::set<std::string>>> GroupShotsRows::capsOfPeople(
    const std::vector<std::string>& peerIds) {
    std::map<std::string, std::set<std::string>> out;
    std::set<std::string> ids(peerIds.begin(), peerIds.end());
    if (ids.empty()) co_return out;
    RowSql db = co_await rows();
    Params params(ids.begin(), ids.end());
    // Slices keep the bound values below the database's limit.
    for (std::size_t start = 0; start < params.size(); start += 400) {
        Params slice(params.begin() + static_cast<std::ptrdiff_t>(start),
                     params.begin() + static_cast<std::ptrdiff_t>(std::min(params.size(), start + 400)));
        for (const auto& row : db.query("SELECT vesk_id, caps FROM contacts WHERE vesk_id IN (" +
                                            RowSql::marks(slice.size()) + ")",
                                        slice))
            out[rowTextOr(row, "vesk_id")] = capsOfText(rowText(row, "caps"));
    }
    co_return out;
}

QCoro::Task<bool> GroupShotsRows::takeMemberCaps(const std::string& peerId, std::optional<std::vector<std::string>> words,
                                                 bool bare, std::optional<std::int64_t> written) {
    RowSql db = co_await rows();
    std::int64_t now = nowMs();
    co_return db.inTx([&] {
        auto row = db.one("SELECT caps, caps_at FROM contacts WHERE vesk_id = ? LIMIT 1", {peerId});
        if (!row) return false;
        auto next = wire::capsAfter(rowTextOr(*row, "caps"), rowInt(*row, "caps_at"), words, bare, written, now);
        if (!next) return false;
        db.exec("UPDATE contacts SET caps = ?, caps_at = ? WHERE vesk_id = ?", {next->caps, next->at, peerId});
        return true;
    });
}

QCoro::Task<> GroupShotsRows::noteShotsNudged(const std::string& groupId, const std::vector<std::string>& members) {
    if (members.empty()) co_return;
    RowSql db = co_await rows();
    db.transaction([&] {
        for (const auto& m : members)
            db.exec("UPDATE group_members SET shots_nudged = 1 WHERE group_id = ? AND vesk_id = ?", {groupId, m});
    });
}

QCoro::Task<std::set<std::string>> GroupShotsRows::shotsNudged(const std::string& groupId) {
    RowSql db = co_await rows();
    co_return db.texts("SELECT vesk_id FROM group_members WHERE group_id = ? AND shots_nudged = 1", {groupId});
}

}  // namespace zenfa
