// The lines the open chat draws between its rows (the post-quantum restart,
// session heals, the wait for the peer's update) and the scam-shield flag of
// a contact not accepted yet. Each read rebuilds only when its value changed
// and keeps the held value when it fails.
#include "app/chat/chat_state.h"

#include "app/lock/within.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "l10n/l10n.h"

namespace zenfa {

QCoro::Task<> ChatState::loadPqLine() {
    if (isDev() || open_.support || pqLine_ || !hooks_->pqLineAt) co_return;
    auto alive = alive_;
    try {
        auto reading = hooks_->pqLineAt(open_.peerId);
        const std::optional<std::int64_t> at = co_await std::move(reading);
        if (!*alive || !at || pqLine_) co_return;
        pqLine_ = at;
        rebuild();
    } catch (const std::exception&) {
    }
}

bool ChatState::parkUnanswered() {
    bool moved = false;
    for (auto& r : rows_) {
        if (!r->out() || !r->failed || r->heldBack || r->delivered || r->sending) continue;
        r->failed = false;
        r->parked = true;
        ++r->look;
        moved = true;
    }
    if (moved && statusLine_ == l10n().chatNoSignalSessionRe()) statusLine_.clear();
    return moved;
}

QCoro::Task<> ChatState::loadHealLines() {
    if (isDev() || open_.support) co_return;
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    auto hooks = hooks_;
    const std::string peer = open_.peerId;
    try {
        auto reading = v->healLines(peer);
        std::vector<HealLine> lines = co_await std::move(reading);
        if (!*alive) co_return;
        bool paused = false;
        if (hooks->pausedForUpdate) {
            auto asking = hooks->pausedForUpdate(peer);
            paused = co_await std::move(asking);
            if (!*alive) co_return;
        }
        ChatHooks::HelloWaitOf wait;
        if (hooks->helloWaitOf) {
            auto asking = hooks->helloWaitOf(peer);
            wait = co_await std::move(asking);
            if (!*alive) co_return;
        }
        healTimer_.stop();
        if (wait.updateAt) {
            const std::int64_t in = std::max<std::int64_t>(0, *wait.updateAt - Clock::current().nowMs()) + 50;
            healTimer_.start(Millis(in), false, [this] { runDetached(loadHealLines()); });
        }
        // While the peer's hello answer is awaited, failed own rows wait instead.
        const bool parked = wait.waits && parkUnanswered();
        const bool same = wait == updateAsk_ && paused == healWaits_ && lines.size() == healLines_.size() &&
                          (lines.empty() || lines.back().at == healLines_.back().at);
        if (same && !parked) co_return;
        healLines_ = std::move(lines);
        healWaits_ = paused;
        updateAsk_ = wait;
        rebuild();
    } catch (const std::exception&) {
    }
}

QCoro::Task<> ChatState::loadShield() {
    if (isDev() || accepted_) co_return;
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    try {
        auto reading = v->shownShieldFor(open_.peerId);
        std::optional<RowMap> row = co_await std::move(reading);
        if (!*alive) co_return;
        const bool had = shield_.has_value();
        if (!row && !had) co_return;
        if (row && had && *row == *shield_) co_return;
        shield_ = std::move(row);
        rebuild();
    } catch (const std::exception&) {
    }
}

QCoro::Task<> ChatState::dismissShield() {
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    try {
        auto dismissing = v->dismissShield(open_.peerId);
        co_await std::move(dismissing);
    } catch (const std::exception&) {
        co_return;
    }
    if (!*alive) co_return;
    shield_.reset();
    rebuild();
}

}  // namespace zenfa
