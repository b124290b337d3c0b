#include "app/contacts/resend.h"

#include <algorithm>
#include <exception>

#include "app/db/vesk_db.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

std::int64_t resendFrom(std::int64_t now, std::optional<std::int64_t> since) {
    const std::int64_t week = now - kResendWeekMs;
    if (!since) return week;
    return std::min(week, std::max(*since, now - kResendMonthMs));
}

std::string resendFileKey(const std::string& containerId, const std::string& fileName) {
    static const std::string base(31, '0');
    if (containerId == base + "2") return "k2.db";
    if (containerId == base + "3") return "k3.db";
    if (containerId == base + "4") return "k4.db";
    return fileName;
}

bool pacedOut(const std::map<std::string, std::int64_t>& at, const std::string& key, std::int64_t now,
              std::int64_t gapMs) {
    auto it = at.find(key);
    const std::int64_t last = it == at.end() ? 0 : it->second;
    return now - last < gapMs;
}

std::int64_t Resender::now() const { return hooks_.now ? hooks_.now() : Clock::current().nowMs(); }

void Resender::note(const std::string& text) const {
    if (hooks_.note) hooks_.note(text);
    trace(text);
}

QCoro::Task<bool> Resender::stopped(VeskDb& db, std::string peer) {
    const bool blockedHere = co_await db.isBlocked(peer);
    if (blockedHere) co_return true;
    if (hooks_.blockedAnywhere) {
        const bool blocked = co_await hooks_.blockedAnywhere(peer);
        if (blocked) co_return true;
    }
    const bool moved = co_await db.keyChanged(peer);
    co_return moved;
}

QCoro::Task<> Resender::resendTo(VeskDb& db, std::string peer, std::optional<std::int64_t> floor,
                                 std::optional<std::int64_t> since) {
    const std::int64_t at = now();
    if (pacedOut(resentAt_, peer, at, kResendGapMs)) co_return;
    const bool answer1 = co_await stopped(db, peer);
    if (answer1) co_return;
    resentAt_[peer] = at;
    const std::int64_t from = floor ? *floor : resendFrom(at, since);
    const std::int64_t undelivered = co_await db.resendUndelivered(peer, from);
    std::int64_t requeued = 0;
    if (since && *since <= at) requeued = co_await db.requeueTakenSince(peer, *since);
    if (requeued > 0) note("resend: " + std::to_string(requeued) + " unsends and edits go again");
    if (undelivered > 0) {
        note("resend: " + std::to_string(undelivered) + " undelivered to " + peer + " go again");
        if (hooks_.bumpChatRev) hooks_.bumpChatRev(peer);
    }
    if ((undelivered > 0 || requeued > 0) && hooks_.drainOutbox) hooks_.drainOutbox();
}

QCoro::Task<> Resender::resendGroupsAfterRestore(std::string peer, bool alreadyOwed,
                                                 std::optional<std::int64_t> since) {
    const auto dbs = hooks_.openDbs ? hooks_.openDbs() : std::vector<VeskDb*>{};
    for (VeskDb* db : dbs) {
        if (!db) continue;
        std::exception_ptr failed;
        try {
            co_await resendGroupTextsTo(*db, peer, since);
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) note(failureNote("resend", "group texts not owed", failed));
    }
    if (alreadyOwed) co_return;
    if (!hooks_.hiddenWhileShut) co_return;
    const bool hidden = co_await hooks_.hiddenWhileShut(peer);
    if (hidden) co_await oweResend(peer, since);
}

QCoro::Task<> Resender::resendGroupTextsTo(VeskDb& db, std::string member, std::optional<std::int64_t> since) {
    const std::int64_t at = now();
    if (since && *since > at) co_return;
    if (db.container().quiet()) co_return;
    const std::string key = resendFileKey(db.container().id(), db.container().fileName()) + "|" + member;
    if (pacedOut(groupResentAt_, key, at, kResendGapMs)) co_return;
    const bool answer2 = co_await stopped(db, member);
    if (answer2) co_return;
    groupResentAt_[key] = at;
    const std::int64_t floor = std::max(since.value_or(0), at - kResendGroupFloorMs);
    const std::int64_t requeued = co_await db.requeueGroupTakenSince(member, at, since.value_or(floor));
    if (requeued > 0) {
        note("resend: " + std::to_string(requeued) + " group unsends and edits go again");
        if (!(hooks_.groupCtlHeld && hooks_.groupCtlHeld()) && hooks_.drainGroupCtl) hooks_.drainGroupCtl();
    }
    const std::int64_t dayMark = floor - floor % 86'400'000;
    const std::string own = hooks_.ownId ? hooks_.ownId() : std::string();
    const std::int64_t owed = co_await db.oweGroupTextsAfterRestore(member, floor, own, at, dayMark);
    if (owed != 0) {
        note("resend: " + std::to_string(owed) + " group texts owed again");
        if (hooks_.groupOwedTick) hooks_.groupOwedTick();
        if (hooks_.torReady && hooks_.torReady() && hooks_.drainGroupOwed) hooks_.drainGroupOwed();
    }
}

QCoro::Task<> Resender::oweResend(std::string peer, std::optional<std::int64_t> since) {
    if (hooks_.blockedAnywhere) {
        const bool answer3 = co_await hooks_.blockedAnywhere(peer);
        if (answer3) co_return;
    }
    const std::int64_t at = now();
    if (pacedOut(resendOwedAt_, peer, at, kResendGapMs)) co_return;
    if (!hooks_.sealResendNote) co_return;
    const bool sealed = co_await hooks_.sealResendNote(peer, since);
    if (sealed) resendOwedAt_[peer] = at;
}

}  // namespace zenfa
