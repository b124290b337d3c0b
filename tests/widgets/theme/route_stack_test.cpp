// Route record, the in-front test, going back to a page and back-on-top.
#include <gtest/gtest.h>

#include <optional>

#include "widgets/route/route_stack.h"

namespace zenfa {
namespace {

// A root stack observed by the app's own observers, as the shell sets it up.
class RouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.addObserver(&pageRoutes());
        root.addObserver(&routeStack());
        home = page();
        root.push(home);
    }
    void TearDown() override {
        setWatchOf(nullptr);
        while (root.pop()) {
        }
        root.remove(home.get());
        root.removeObserver(&pageRoutes());
        root.removeObserver(&routeStack());
        ASSERT_TRUE(routeStack().routes().empty());
    }
    RoutePtr page(QWidget* content = nullptr) { return std::make_shared<Route>(Route::Kind::page, content); }
    RoutePtr popup() { return std::make_shared<Route>(Route::Kind::popup); }

    NavStack root;
    RoutePtr home;
};

TEST_F(RouteTest, PopupsOverAPageLeaveItInFrontPagesDoNot) {
    RoutePtr chat = page();
    root.push(chat);
    EXPECT_TRUE(pageInFront(chat.get()));
    RoutePtr sheet = popup();
    root.push(sheet);
    root.push(popup());  // a menu over the sheet
    EXPECT_TRUE(pageInFront(chat.get()));
    EXPECT_EQ(routeStack().above(chat.get()).size(), 2u);
    root.push(page());
    EXPECT_FALSE(pageInFront(chat.get()));
    EXPECT_FALSE(pageInFront(home.get()));
    root.popUntil(chat.get());
    EXPECT_TRUE(pageInFront(chat.get()));
    root.pop();
    EXPECT_FALSE(pageInFront(chat.get()));  // popped: no longer active
    EXPECT_FALSE(pageInFront(nullptr));
    EXPECT_TRUE(routeStack().above(chat.get()).empty());
}

TEST_F(RouteTest, ARouteTheRecordNeverSawIsInFrontOnlyWhenCurrent) {
    NavStack unobserved;
    RoutePtr first = page(), second = page();
    unobserved.push(first);
    unobserved.push(second);
    EXPECT_TRUE(pageInFront(second.get()));
    unobserved.push(popup());
    EXPECT_FALSE(pageInFront(second.get()));  // above() knows nothing of it
    while (unobserved.pop()) {
    }
}

TEST_F(RouteTest, PushThatRemovesThePagesBetweenLeavesRootAndNewPage) {
    root.push(page());
    root.push(page());
    RoutePtr fresh = page();
    root.pushAndRemoveUntil(fresh, [&](Route* r) { return r == home.get(); });
    EXPECT_EQ(routeStack().routes(), (std::vector<Route*>{home.get(), fresh.get()}));
    EXPECT_EQ(routeStack().above(home.get()), (std::vector<Route*>{fresh.get()}));
}

TEST_F(RouteTest, APaneStackAnswersThroughItsHost) {
    // The wide home hosts a pane with its own stack, record and observer.
    RoutePtr wideHome = page();
    root.push(wideHome);
    NavStack pane;
    PageRouteObserver paneRoutes;
    RouteStack paneRecord;
    pane.addObserver(&paneRoutes);
    pane.addObserver(&paneRecord);
    setWatchOf([&](Route* r) {
        if (r->stack() == &pane) return RouteWatch{wideHome.get(), &paneRoutes, &paneRecord};
        return appWatch(r);
    });
    RoutePtr paneChat = page();
    pane.push(paneChat);
    EXPECT_TRUE(pageInFront(paneChat.get()));
    root.push(popup());
    EXPECT_TRUE(pageInFront(paneChat.get()));
    root.push(page());  // settings over the whole home
    EXPECT_FALSE(pageInFront(paneChat.get()));
    root.popUntil(wideHome.get());
    pane.push(page());
    EXPECT_FALSE(pageInFront(paneChat.get()));
    pane.pop();
    EXPECT_TRUE(pageInFront(paneChat.get()));
    pane.pop();
    setWatchOf(nullptr);
}

TEST_F(RouteTest, BackToPagePopsToTheFirstPageStillOnTheStack) {
    QWidget gone, chatWidget, otherWidget;
    RoutePtr chat = page(&chatWidget);
    root.push(chat);
    QWidget inner(&chatWidget);  // a view inside the page finds its route
    EXPECT_EQ(Route::enclosing(&inner), chat.get());

    // Already on top: true, nothing popped.
    EXPECT_TRUE(backToPage(root, {QPointer<QWidget>(&inner)}));
    EXPECT_EQ(root.current(), chat.get());

    root.push(page());
    root.push(popup());
    auto* goneWidget = new QWidget;
    QPointer<QWidget> goneState = goneWidget;
    delete goneWidget;
    NavStack other;
    RoutePtr elsewhere = page(&otherWidget);
    other.push(elsewhere);
    EXPECT_TRUE(backToPage(root, {goneState, QPointer<QWidget>(&otherWidget), QPointer<QWidget>(&gone),
                                  QPointer<QWidget>(&chatWidget)}));
    EXPECT_EQ(root.current(), chat.get());
    EXPECT_FALSE(backToPage(root, {goneState, QPointer<QWidget>(&otherWidget)}));
    other.remove(elsewhere.get());
}

TEST_F(RouteTest, ChatPagesRegisterAndHearWhenTheyShowAgain) {
    QWidget chatWidget;
    RoutePtr chat = page(&chatWidget);
    root.push(chat);
    int calls = 0;
    {
        std::optional<BackOnTop> held;
        held.emplace(&chatWidget, [&] { ++calls; });
        BackOnTop& behaviour = *held;
        behaviour.placed();
        EXPECT_TRUE(isChatPage(chat.get()));
        EXPECT_FALSE(isChatPage(home.get()));

        root.push(popup());
        root.pop();  // a sheet closing is no page coming off
        EXPECT_EQ(calls, 0);
        root.push(page());
        root.pop();
        EXPECT_EQ(calls, 1);

        // Moved under another route: only the new one is a chat page.
        RoutePtr moved = page();
        root.push(moved);
        chatWidget.setParent(nullptr);
        Route holder(Route::Kind::page, &chatWidget);  // stands for the new placement
        behaviour.placed();
        EXPECT_FALSE(isChatPage(chat.get()));
        EXPECT_TRUE(isChatPage(&holder));
        root.pop();
        EXPECT_EQ(calls, 1);  // no longer listening on the old route
        held.reset();  // the page goes away
        EXPECT_FALSE(isChatPage(&holder));
    }
}

}  // namespace
}  // namespace zenfa
