#include "app/wiring/notice_joins.h"

#include "app/engine/engine_ports.h"
#include "app/lock/lock_guard.h"
#include "app/lock/lock_state.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/arrival_notice.h"
#include "app/send/app_state_delivery.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_screen.h"
#include "app/session/app_state_session.h"
#include "app/session/chat_lines.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {

bool linkChecking() { return linkHold().linkCheck == LinkCheckStage::checking; }

// The chat on screen is read over the live database of the view it was
// opened in; the open vault beside that database counts as its side too.
bool readingIn(const std::string& chatKey, const VeskDb* db) {
    const ShownChat& shown = shownChat();
    if (!db || shown.chat != chatKey || !shown.container) return false;
    if (shown.container == static_cast<const void*>(db)) return true;
    const auto view = currentSession();
    return view && view->vault() == db && static_cast<const void*>(&view->live()) == shown.container;
}

bool bannerMay(const AppState& state, bool vault) {
    if (!state.inFront || lockGuard().isLocked() || linkChecking()) return false;
    const auto view = currentSession();
    if (!view || view->live().container().quiet()) return false;
    // Request pop-ups are always on on the computer.
    return vault == lockState().inVault;
}

// The view the message was filed in stays alive, with its databases, until
// the notification has been shown.
QCoro::Task<void> notifyHeld(std::shared_ptr<const Session> view, MessageNotice notice) {
    auto notifying = arrivalNotices().notify(std::move(notice), noticeWordsNow().newMessage);
    co_await std::move(notifying);
    view.reset();
}

}  // namespace

void wireNotices(AppState& state, const HostServices& host) {
    AppState* s = &state;
    ArrivalNotices& notices = arrivalNotices();
    notices.forgetAll();
    if (host.showNotification) notices.show = host.showNotification;
    if (host.cancelNotification) notices.cancel = host.cancelNotification;

    ReceiveHooks& h = state.receive().hooks;
    h.shownChat = [] { return shownChat().chat; };
    h.readingIn = readingIn;
    h.refreshGroups = [s] {
        const auto& refresh = s->boot().steps().refreshGroups;
        if (refresh) runDetached(refresh(), [](std::exception_ptr e) { trace(failureNote("lists", "not refreshed", e)); });
    };
    h.shotsBlock = [s](VeskDb* db, std::string peer) { return s->delivery().screen()._shotsBlock(db, std::move(peer)); };
    h.banner = [s](const BannerNote& note, bool vault, bool) {
        const auto& show = arrivalNotices().showBanner;
        return bannerMay(*s, vault) && show && show(note);
    };
    // The arrival does not wait for the host's notification server.
    h.notify = [](MessageNotice notice) -> QCoro::Task<void> {
        auto view = currentSession();
        if (linkChecking() || !view || view->live().container().quiet()) co_return;
        runDetached(notifyHeld(std::move(view), std::move(notice)));
    };

    // A chat whose screenshot rule starts to hold, and every other clear of
    // a chat's notifications, withdraws the one shown.
    state.delivery().screen().ports.clearNotifications = [](const std::string& chat) {
        arrivalNotices().clearChat(chat);
    };
    // The vault's chats told of while it was open go when it closes.
    state.session().hooks.clearNotificationsFor = [](std::string chat, std::string) -> QCoro::Task<void> {
        arrivalNotices().clearChat(chat);
        co_return;
    };
}

}  // namespace zenfa
