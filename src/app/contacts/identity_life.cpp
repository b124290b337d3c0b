#include "app/contacts/identity_life.h"

#include <exception>

#include "app/db/rows/row_text.h"
#include "app/db/vesk_db.h"
#include "app/lock/within.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

// Suspends a caller until the running regeneration ends.
struct IdentityLife::Waiter {
    IdentityLife* self;
    bool await_ready() const noexcept { return !self->running_; }
    void await_suspend(std::coroutine_handle<> handle) { self->waiting_.push_back(handle); }
    void await_resume() const noexcept {}
};

void IdentityLife::note(const std::string& text) const {
    if (hooks_.note) hooks_.note(text);
    trace(text);
}

QCoro::Task<> IdentityLife::regenerateIdentity() {
    if (running_) {
        co_await Waiter{this};
        co_return;
    }
    running_ = true;
    std::exception_ptr failed;
    try {
        co_await regenerate();
    } catch (...) {
        failed = std::current_exception();
    }
    running_ = false;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto handle : waiting) handle.resume();
    if (failed) std::rethrow_exception(failed);
}

QCoro::Task<> IdentityLife::regenerate() {
    if (quiet()) co_return;
    if (hooks_.signalStarted) co_await hooks_.signalStarted();
    const std::string id = co_await hooks_.generateIdentity();
    MainKeys keys = hooks_.engineKeys();
    mainKeys_ = keys;
    co_await hooks_.saveIdentity(id, keys);
    const std::string xpub = hooks_.engineXPub();
    if (hooks_.setMyXPub) hooks_.setMyXPub(xpub);
    restored_ = false;
    if (hooks_.signalBootstrapped && hooks_.signalBootstrapped()) {
        try {
            co_await hooks_.rekeySignal(keys, xpub);
        } catch (const std::exception& e) {
            note("signal rekey failed (" + exceptionTypeName(e) + ")");
        }
    }
    if (hooks_.forgetAllFirst) hooks_.forgetAllFirst();
    if (hooks_.firstContactLoaded && hooks_.firstContactLoaded() && hooks_.listenFirstContact)
        hooks_.listenFirstContact();
    if (hooks_.keepMyInvites) {
        try {
            co_await hooks_.keepMyInvites();
        } catch (const std::exception& e) {
            note("invites: not kept after new words (" + exceptionTypeName(e) + ")");
        }
    }
    if (hooks_.notify) hooks_.notify();
}

void IdentityLife::markMoved() {
    if (quiet()) return;
    const std::int64_t at = hooks_.now ? hooks_.now() : Clock::current().nowMs();
    hooks_.setPreference("moved.at", std::to_string(at));
    movedAway_ = true;
    if (hooks_.notify) hooks_.notify();
    if (hooks_.forgetOnMove) {
        auto forgetting = [](IdentityHooks hooks) -> QCoro::Task<> {
            try {
                co_await hooks.forgetOnMove();
            } catch (const std::exception& e) {
                const std::string text = "helper: forgets on move (" + exceptionTypeName(e) + ")";
                if (hooks.note) hooks.note(text);
                trace(text);
            }
        };
        runDetached(forgetting(hooks_));
    }
}

void IdentityLife::unmarkMoved() {
    if (quiet()) return;
    hooks_.setPreference("moved.at", std::nullopt);
    movedAway_ = movedReadable_ = false;
    if (hooks_.notify) hooks_.notify();
}

void IdentityLife::keepMovedToRead() {
    movedReadable_ = true;
    if (hooks_.notify) hooks_.notify();
}

MainKeys IdentityLife::mainKeysForBackup() const {
    if (!mainKeys_) throw IdentityStateError("no identity yet");
    return *mainKeys_;
}

void IdentityLife::markOnboardingComplete() {
    onboardingDone_ = true;
    if (hooks_.writeSecure) hooks_.writeSecure("onboarding_done", "true");
    if (pushOffer_.empty()) {
        pushOffer_ = "said";
        if (hooks_.setPreference) hooks_.setPreference("gpush_offer", std::string("said"));
    }
    if (hooks_.dropSharedIn) hooks_.dropSharedIn();
    if (hooks_.notify) hooks_.notify();
}

QCoro::Task<> IdentityLife::subscribePeer(std::string peer, bool fresh) {
    if (hooks_.retryFirsts) hooks_.retryFirsts();
    if (isDevId(peer)) {
        if (hooks_.subscribeDevLane) hooks_.subscribeDevLane();
        co_return;
    }
    VeskDb& db = hooks_.dbOf(peer);
    const bool blocked = co_await db.isBlocked(peer);
    if (blocked) {
        // A block may keep listening for a while (a block row with "listen" = 1).
        const std::int64_t at = hooks_.now ? hooks_.now() : Clock::current().nowMs();
        const RowList rows = co_await db.blockedRows(at);
        bool listens = false;
        for (const auto& row : rows)
            listens = listens || (rowTextOr(row, "vesk_id") == peer && rowInt(row, "listen") == 1);
        if (!listens) co_return;
    }
    if (fresh && hooks_.justAdded) hooks_.justAdded(peer);
    const std::optional<std::string> stored = co_await db.contactXPub(peer);
    std::string key = stored.value_or("");
    if (key.empty() && hooks_.peerXPubOf) {
        const std::optional<std::string> sessionKey = co_await hooks_.peerXPubOf(peer);
        if (sessionKey && !sessionKey->empty()) {
            key = *sessionKey;
            co_await db.setContactXPub(peer, key);
        }
    }
    if (key.empty()) co_return;
    listening_[key] = peer;
    if (hooks_.keyListened) hooks_.keyListened(key, peer);
    if (fresh) trace("listening on an added chat");
    if (hooks_.listen) hooks_.listen(hooks_.identOfPeer ? hooks_.identOfPeer(peer) : 0, key, fresh);
    if (hooks_.firstChat && hooks_.firstChat() == peer && hooks_.tellFirstChat) hooks_.tellFirstChat(peer);
}

}  // namespace zenfa
