// Where the chat stands (a request to answer, one that waits, a blocked
// contact) and the page's answers to it. Each answer runs its steps in turn;
// a failing step ends it with the page's fields as they were, and after every
// wait the state is touched only while it still lives.
#include "app/chat/chat_state.h"

#include <functional>
#include <string>

#include "app/contacts/hellos_out.h"
#include "app/session/session.h"
#include "core/runtime/trace.h"

namespace zenfa {

bool ChatState::incomingRequest() const {
    if (accepted_ || fromCount_ < 1) return false;
    return !open_.support;
}

bool ChatState::requestWaits() const { return !engaged_ && fromCount_ == 0 && sentCount_ >= 1; }

ChatBar ChatState::bottomBar() const {
    if (!barsRead_) return ChatBar::wait;
    if (blocked_) return ChatBar::blocked;
    if (devStop()) return ChatBar::devStop;
    if (incomingRequest()) return ChatBar::request;
    if (requestLocked()) return ChatBar::locked;
    if (!keyHeld_ || isDev()) return ChatBar::composer;
    return ChatBar::held;
}

QCoro::Task<> ChatState::acceptRequestPeer() {
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string peer = open_.peerId;
    const TraceSteps steps("accept tap");
    try {
        auto writing = v->acceptRequest(peer);
        co_await std::move(writing);
        steps.step("row written");
        if (hooks->afterAccept) {
            auto after = hooks->afterAccept(peer);
            co_await std::move(after);
        }
        steps.step("accepted");
    } catch (...) {
        trace(failureNote("chat", "request not accepted", std::current_exception()));
        co_return;
    }
    if (!*alive) co_return;
    // No wait for a reload: the composer takes the request bar's place now.
    accepted_ = true;
    engaged_ = true;
    rebuild();
}

QCoro::Task<> ChatState::declineRequestPeer() {
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string peer = open_.peerId;
    try {
        auto declining = joinedOr(hooks->declineRequest, peer, [v](std::string p) -> QCoro::Task<void> {
            auto writing = v->declineRequest(p);
            co_await std::move(writing);
        });
        co_await std::move(declining);
        hooks->refreshContacts();
    } catch (...) {
        trace(failureNote("chat", "request not declined", std::current_exception()));
        co_return;
    }
    if (*alive) emit leaveAsked();
}

QCoro::Task<> ChatState::blockRequestPeer() {
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string peer = open_.peerId;
    try {
        auto blocking = joinedOr(hooks->blockPeer, peer, [v](std::string p) { return v->setBlocked(std::move(p), true); });
        co_await std::move(blocking);
        auto clearing = v->clearUnread(peer);
        co_await std::move(clearing);
        hooks->refreshContacts();
    } catch (...) {
        trace(failureNote("chat", "request not blocked", std::current_exception()));
        co_return;
    }
    if (*alive) emit leaveAsked();
}

QCoro::Task<> ChatState::unblockContact() {
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string peer = open_.peerId;
    try {
        auto unblocking =
            joinedOr(hooks->unblockPeer, peer, [v](std::string p) { return v->setBlocked(std::move(p), false); });
        co_await std::move(unblocking);
        hooks->refreshContacts();
    } catch (...) {
        trace(failureNote("chat", "contact not unblocked", std::current_exception()));
        co_return;
    }
    if (!*alive) co_return;
    // The bar the other states pick comes back.
    blocked_ = false;
    rebuild();
    auto reading = loadShots();
    co_await std::move(reading);
}

}  // namespace zenfa
