// The in-app banner of a new message over the root window: shown only while
// the window is on screen, and its tap opens the chat it names, never one
// whose content the note kept out.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/receive/arrival_notice.h"
#include "app/session/chat_lines.h"
#include "app/state/app_state.h"
#include "app/state/app_state_notif.h"
#include "screens/root/root_notif.h"
#include "screens/root/vesk_app.h"
#include "support/event_loop.h"
#include "widgets/kit/banners.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;

TEST(ArrivalBanner, ShowsOverTheRootWindowAndATapOpensOnlyTheChatItNames) {
    AppState state;
    VeskApp app(state);
    installNotifDoors();
    notifLookups().groupExists = [](std::string) -> QCoro::Task<bool> { co_return true; };
    const BannerNote open{"group:g1", "Hikers", "Ann: hi all", std::string("g1"), std::nullopt, true};
    const BannerNote hidden{"group:g2", "Zenfa", "New message", std::nullopt, std::nullopt, true};
    NavStack* stack = rootNavigator();
    ASSERT_NE(stack, nullptr);

    EXPECT_FALSE(arrivalNotices().showBanner(open));  // no window on screen yet
    app.show();

    ASSERT_TRUE(arrivalNotices().showBanner(hidden));
    ASSERT_NE(kit::liveBanner(), nullptr);
    kit::liveBanner()->activate();
    test::spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(stack->routes().size(), 1u);
    kit::clearInAppBanner();

    ASSERT_TRUE(arrivalNotices().showBanner(open));
    kit::BannerCard* card = kit::liveBanner();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->note().name, "Hikers");
    EXPECT_EQ(card->lineText(), "Ann: hi all");
    EXPECT_EQ(card->accessibleName(), "Open the chat with Hikers");
    card->activate();
    ASSERT_TRUE(test::spinUntil([&] { return stack->routes().size() == 2; }));
    EXPECT_EQ(pageTag(stack->current()->content()), "group:g1");

    kit::clearInAppBanner();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    notifLookups() = {};
    arrivalNotices() = ArrivalNotices{};
}

}  // namespace
}  // namespace zenfa
