#include "app/receive/app_state_voice.h"

#include <cstdlib>

#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_receive.h"
#include "core/runtime/trace.h"

namespace zenfa {

std::optional<std::int64_t> opusAfter(std::int64_t old, bool word, bool real, std::optional<std::int64_t> writtenAt) {
    if (!word && !real) return std::nullopt;
    if (writtenAt && *writtenAt > 0) {
        const std::int64_t now = word ? *writtenAt : -*writtenAt;
        if (now == old || std::llabs(now) < std::llabs(old)) return std::nullopt;
        return now;
    }
    if (word && old < 1) return 1;
    return std::nullopt;
}

bool realMessage(const wire::UnwrappedMessage& m) {
    return m.msgUid && !m.deliveredUid && !m.groupControl && !m.intro && !m.need && !m.pin && !m.vote &&
           !m.pollClose && !m.reaction && !m.edit && !m.unsend;
}

VeskDb* AppStateVoice::chatDb(const std::string& peer, const std::optional<std::string>& group) const {
    AppStateArrivals& arrivals = receive_.arrivals();
    switch (arrivals.routeOf(peer, group)) {
        case RouteTo::vault: return arrivals.openVault();
        case RouteTo::everyday: return receive_.hooks.dbs ? receive_.hooks.dbs().live : liveVeskDb();
        default: return nullptr;
    }
}

QCoro::Task<void> AppStateVoice::takeOpus(std::string peerId, wire::UnwrappedMessage message, VeskDb* db) {
    if (receive_.hooks.isDevId(peerId) || !db) co_return;
    const bool word = message.playsOpus, real = realMessage(message);
    if (!word && !real) co_return;
    try {
        auto opening = db->open();
        RowSql rows(co_await std::move(opening));
        const bool member = message.groupId.has_value();
        const std::string table = member ? "group_members" : "contacts";
        const std::string which = member ? "group_id = ? AND vesk_id = ?" : "vesk_id = ? AND accepted = 1";
        const Params keys = member ? Params{*message.groupId, peerId} : Params{peerId};
        rows.transaction([&] {
            const auto row = rows.one("SELECT opus_can FROM " + table + " WHERE " + which, keys);
            if (!row) return;
            const auto next = opusAfter(rowInt(*row, "opus_can"), word, real, message.writtenAt);
            if (!next) return;
            Params params{*next};
            params.insert(params.end(), keys.begin(), keys.end());
            rows.exec("UPDATE " + table + " SET opus_can = ? WHERE " + which, params);
        });
    } catch (const std::exception& e) {
        trace("voice: opus word not taken (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<bool> AppStateVoice::opusFor(std::string peerId) {
    try {
        VeskDb* db = chatDb(peerId, std::nullopt);
        if (!db) co_return false;
        auto opening = db->open();
        RowSql rows(co_await std::move(opening));
        const auto row = rows.one("SELECT opus_can FROM contacts WHERE vesk_id = ?", {peerId});
        co_return row && rowInt(*row, "opus_can") > 0;
    } catch (const std::exception& e) {
        trace("voice: opus not read (" + exceptionTypeName(e) + ")");
    }
    co_return false;
}

QCoro::Task<bool> AppStateVoice::opusForGroup(std::string groupId) {
    try {
        VeskDb* db = chatDb(std::string(), groupId);
        if (!db) co_return false;
        auto opening = db->open();
        RowSql rows(co_await std::move(opening));
        const std::string own = receive_.hooks.ownId();
        int others = 0;
        for (const auto& row : rows.query("SELECT vesk_id, opus_can FROM group_members WHERE group_id = ?", {groupId})) {
            if (rowTextOr(row, "vesk_id") == own) continue;
            if (rowInt(row, "opus_can") <= 0) co_return false;
            ++others;
        }
        co_return others > 0;
    } catch (const std::exception& e) {
        trace("voice: group opus not read (" + exceptionTypeName(e) + ")");
    }
    co_return false;
}

}  // namespace zenfa
