// Asks for missing media slices. A media whose slices stopped coming is
// asked for again by its sender, with a growing back-off per silence, and
// never while the relays' catch-up may still bring the slices: asks wait
// while a catch-up runs, for up to 90 s after the route came up (or was last
// seen down) until the catch-up counter moved on, and 45 s after the last
// catch-up activity.
#include <algorithm>
#include <exception>

#include "app/db/rows/delete_rows.h"
#include "app/db/vesk_db.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {
constexpr std::int64_t kCatchupWindowMs = 90'000;
constexpr std::int64_t kSliceQuietMs = 45'000;
constexpr std::int64_t kAskEarlyMs = 5'000;
constexpr std::int64_t kAfterSliceMs = 90'000;
constexpr std::int64_t kMaxAsks = 5;
constexpr std::int64_t kMaxTotal = 100'000;
constexpr std::size_t kMaxAsked = 200;

// The wait after the n-th ask of one silence: 2, 5, 15, 30, 60, 60 minutes.
std::int64_t needBackoffMs(std::int64_t n) {
    static constexpr std::int64_t minutes[] = {2, 5, 15, 30, 60, 60};
    return minutes[std::clamp<std::int64_t>(n, 0, 5)] * 60'000;
}

// Whether an ask for one media is due (the quiet time and the back-off).
bool askDue(std::int64_t askedAt, std::int64_t asks, std::int64_t anchor, std::int64_t lastAt, std::int64_t now) {
    if (now - lastAt < kSliceQuietMs || now - anchor < kSliceQuietMs) return false;
    if (askedAt <= 0) return true;
    if (askedAt >= lastAt) return asks <= kMaxAsks && now - askedAt + kAskEarlyMs >= needBackoffMs(asks - 1);
    return now - askedAt + kAskEarlyMs >= kAfterSliceMs;
}

// Resumes when the running ask pass ends.
struct AskPassEnd {
    std::vector<std::coroutine_handle<>>* waiters;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> h) { waiters->push_back(h); }
    void await_resume() const {}
};
}  // namespace

bool AppStateOutbox::CatchupHold::look(std::int64_t pending, std::int64_t counter, std::int64_t now) {
    if (holdFrom > 0 && holdTarget < 0) holdTarget = pending > 0 ? counter - 1 : counter;
    const std::int64_t previous = lastCounter < 0 ? counter : lastCounter;
    if (pending > 0 || wasBusy || counter != previous) anchorAt = now;
    lastCounter = counter;
    wasBusy = pending > 0;
    if (pending > 0) return true;
    if (holdFrom > 0) {
        if (counter <= holdTarget && now - holdFrom < kCatchupWindowMs) return true;
        holdFrom = 0;
    }
    return false;
}

void AppStateOutbox::CatchupHold::down(std::int64_t now) {
    anchorAt = now;
    holdFrom = now;
    holdTarget = lastCounter;
    wasBusy = false;
}

void AppStateOutbox::CatchupHold::routeUp(std::int64_t now, std::int64_t counter) {
    anchorAt = now;
    holdFrom = now;
    holdTarget = counter;
    lastCounter = counter;
}

QCoro::Task<> AppStateOutbox::askForMissingSlices(bool walked) {
    auto alive = alive_;
    if (askPass_) {
        if (!walked) co_return;
        while (*alive && askPass_) co_await AskPassEnd{&askWaiters_};
        if (!*alive) co_return;
    }
    askPass_ = true;
    std::exception_ptr failure;
    try {
        co_await _askPassNow(walked);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    askPass_ = false;
    // A waiting walked pass takes its turn; the others see the pass running again.
    std::vector<std::coroutine_handle<>> waiters = std::exchange(askWaiters_, {});
    for (auto waiter : waiters) waiter.resume();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AppStateOutbox::_askPassNow(bool walked) {
    if (everydayHeld()) co_return;
    if (!state_.transport().linkUp()) {
        catchup_.down(now());
        co_return;
    }
    auto alive = alive_;
    std::vector<std::pair<VeskDb*, RowList>> kept;
    VeskDb* live = ports_.liveDb();
    if (live) {
        RowList wants = co_await live->mediaWants();  // a failure here goes to the caller
        if (!wants.empty()) kept.emplace_back(live, std::move(wants));
    }
    VeskDb* vault = ports_.vaultDb();
    if (vault && vault != live) {
        try {
            RowList wants = co_await vault->mediaWants();
            if (!wants.empty()) kept.emplace_back(vault, std::move(wants));
        } catch (const std::exception&) {
        }
    }
    if (!*alive || kept.empty()) co_return;
    const auto [pending, counter] = ports_.catchupState();
    const bool busyOrHeld = catchup_.look(pending, counter, now());
    if (pending > 0) co_return;
    if (!walked && (busyOrHeld || checkingIn)) co_return;
    const std::int64_t anchor = walked ? 0 : catchup_.anchorAt;
    for (auto& [db, wants] : kept) {
        if (db == live) {
            co_await _askForMissingIn(db, wants, anchor);
        } else {
            try {
                co_await _askForMissingIn(db, wants, anchor);
            } catch (const std::exception&) {
            }
        }
        if (!*alive) co_return;
    }
}

QCoro::Task<> AppStateOutbox::_askForMissingIn(VeskDb* db, RowList wants, std::int64_t anchor) {
    auto alive = alive_;
    for (const RowMap& want : wants) {
        if (!*alive) co_return;
        const std::string id = rowTextOr(want, "media_id"), peer = rowTextOr(want, "peer_id");
        const std::int64_t total = rowInt(want, "total"), lastAt = rowInt(want, "last_at");
        const std::int64_t askedAt = rowInt(want, "asked_at"), asks = rowInt(want, "asks");
        if (!askDue(askedAt, asks, anchor, lastAt, now())) continue;
        if (co_await db->messageExists(id)) {
            co_await db->dropMediaWant(id);
            continue;
        }
        if (co_await db->goneFrom(goneKey(peer, std::nullopt), id)) {
            co_await db->dropMediaWant(id);
            co_await db->dropMediaChunks(id, peer);
            continue;
        }
        const std::set<std::int64_t> held = co_await db->heldSlices(id);
        if (!*alive) co_return;
        if (rowInt(want, "can_resend") != 1 || total < 2 || held.empty() ||
            static_cast<std::int64_t>(held.size()) >= total)
            continue;
        const std::int64_t t = now();
        if (!askDue(askedAt, asks, anchor, lastAt, t)) continue;
        if (co_await db->isBlocked(peer)) continue;
        if (std::optional<RowMap> contact = co_await db->getContact(peer);
            contact && rowInt(*contact, "archived") == 1 && rowInt(*contact, "accepted") == 0) {
            co_await db->dropMediaChunks(id, peer);
            co_await db->dropMediaWant(id);
            ports_.incomingMediaDone(db->container().chatKey(peer));
            continue;
        }
        std::vector<std::int64_t> missing;
        if (total >= 1 && total <= kMaxTotal)
            for (std::int64_t i = 0; i < total && missing.size() < kMaxAsked; ++i)
                if (!held.contains(i)) missing.push_back(i);
        if (missing.empty()) continue;
        if (co_await keyHeld(peer)) continue;
        if (!*alive) co_return;
        if (everydayHeld()) co_return;
        trace("need " + id + ": asking for " + std::to_string(missing.size()) + " of " + std::to_string(total));
        co_await db->markMediaAsked(id, t);
        try {
            wire::WrapOptions options;
            options.sender = _mySender();
            options.writtenAt = now();
            options.need = wire::NeedFrame{id, missing};
            co_await _sendOneEnvelope(peer, wire::wrapMessage("", options));
        } catch (const std::exception& e) {
            trace("need " + id + ": ask failed: " + e.what());
        }
    }
}

}  // namespace zenfa
