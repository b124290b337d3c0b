#include "screens/onboarding/onboarding_ops.h"

#include <QWidget>

#include "app/db/key_store_call.h"
#include "app/send/app_state_route.h"
#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_bridges.h"
#include "app/wiring/app_state_upkeep.h"
#include "app/wiring/app_wiring.h"
#include "desktop/start/desktop_start.h"
#include "screens/identity/pair_wiring.h"
#include "l10n/desktop_flag.h"
#include "screens/root/vesk_app.h"
#include "widgets/route/nav_stack.h"

namespace zenfa {
namespace {

// A page pushed on the root navigator; `closed` runs when its route goes.
class ClosingWatch : public NavObserver {
public:
    ClosingWatch(NavStack& stack, Route* route, std::function<void()> closed)
        : stack_(stack), route_(route), closed_(std::move(closed)) {
        stack_.addObserver(this);
    }
    void didPush(Route*, Route*) override {}
    void didPop(Route* route, Route*) override { gone(route); }
    void didRemove(Route* route, Route*) override { gone(route); }

private:
    void gone(Route* route) {
        if (route != route_) return;
        stack_.removeObserver(this);
        auto closed = std::move(closed_);
        delete this;
        if (closed) closed();
    }
    NavStack& stack_;
    Route* route_;
    std::function<void()> closed_;
};

}  // namespace

OnboardingOps onboardingOpsFor(AppState& state) {
    OnboardingOps ops;
    DesktopStart* start = DesktopStart::current();
    ops.run = start ? start->run() : nullptr;
    ops.desk = desktopFlag() && ops.run;
    if (start) ops.takeLinkNext = [start] { return start->takeLinkNext(); };
    ops.sessionId = [&state] { return state.session().sessionId(); };
    if (identityRegeneration()) ops.regenerateIdentity = [] { return identityRegeneration()(); };
    ops.setMyAvatar = [](int face) -> QCoro::Task<void> {
        co_await keyStoreWrite("my_avatar", std::to_string(face));
    };
    ops.myHandle = [&state]() -> std::optional<std::string> { return state.session().messaging.myHandle; };
    ops.claimerOps = [&state] { return state.upkeep().claimerOps(); };
    ops.sendMode = [&state] { return state.sendMode; };
    ops.skipDirect = [&state] { return state.bridges().setup().skipDirect; };
    ops.setSendMode = [&state](std::string mode) -> QCoro::Task<void> {
        co_await state.transport().setSendMode(std::move(mode));
    };
    ops.inviteLink = [&state] { return state.session().sessionInvite(); };
    ops.inviteQr = [&state] { return state.session().sessionInviteQr(); };
    ops.pairing = [&state] { return pairSourcesOf(state); };
    ops.watchState = [&state](QObject* owner, std::function<void()> changed) {
        QObject::connect(&state, &AppState::changed, owner, std::move(changed));
    };
    ops.openPage = [](QWidget* page, std::function<void()> closed) {
        NavStack* stack = rootNavigator();
        if (!stack) {
            delete page;
            if (closed) closed();
            return;
        }
        auto route = std::make_shared<Route>(Route::Kind::page, page);
        new ClosingWatch(*stack, route.get(), std::move(closed));
        stack->push(route);
    };
    ops.markOnboarded = [&state]() -> QCoro::Task<void> {
        co_await keyStoreWrite("onboarding_done", "true");
        state.onboardingDone = true;
        state.notifyListeners();
    };
    return ops;
}

}  // namespace zenfa
