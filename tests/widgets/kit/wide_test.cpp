// The two-pane layout: widths, the layout band, the pane's page count and
// doors, the home's shortcuts, tabs and page-head figures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "core/runtime/clock.h"
#include "widgets/kit/nav_tabs.h"
#include "widgets/kit/page_heads.h"
#include "wide/wide_home.h"
#include "wide/wide_layout.h"
#include "wide/wide_pane.h"

using namespace zenfa;
using namespace zenfa::wide;

TEST(WideLayout, ListWidthBandAndGutter) {
    EXPECT_DOUBLE_EQ(listWidthIn(840, 460), 384);
    EXPECT_DOUBLE_EQ(listWidthIn(1400, 600), 520);
    EXPECT_DOUBLE_EQ(listWidthIn(1400, 1000), 520);
    EXPECT_DOUBLE_EQ(listWidthIn(1400, 100), 320);
    EXPECT_DOUBLE_EQ(listWidthIn(600, 460), 320);  // never below 320
    EXPECT_DOUBLE_EQ(readGutter(700, true), 0);
    EXPECT_DOUBLE_EQ(readGutter(1000, true), 140);
    EXPECT_DOUBLE_EQ(readGutter(1000, false), 0);
}

TEST(WideLayout, ChooserTurnsWideAt900AndNarrowBelow840) {
    LayoutChooser c;
    const std::pair<double, bool> steps[] = {{850, false}, {899, false}, {900, true}, {845, true}, {839, false}};
    for (const auto& [w, wide] : steps) EXPECT_EQ(c.choose(w), wide) << w;
}

TEST(WideLayout, PrettySizesAndHeadFigures) {
    const std::pair<long long, const char*> sizes[] = {
        {1023, "1,023 B"}, {1024, "1 KB"}, {1536, "2 KB"}, {1048575, "1,024 KB"},
        {1048576, "1.0 MB"}, {104857600, "100 MB"}};
    for (const auto& [b, text] : sizes) EXPECT_EQ(prettySize(b), text) << b;
    const ParallaxFrame at150 = parallaxAt(150);
    EXPECT_DOUBLE_EQ(at150.scale, 0.75);
    EXPECT_DOUBLE_EQ(at150.opacity, 0.25);
    EXPECT_DOUBLE_EQ(parallaxAt(400).dy, parallaxAt(300).dy);
    EXPECT_FALSE(parallaxAt(0).clip);
    EXPECT_DOUBLE_EQ(headLineOpacity(12), 0.5);
    EXPECT_DOUBLE_EQ(headTitleOpacity(190), 0.5);
}

TEST(NavTabs, LinkedDeviceHidesSupportAndPillAndLiftFollowTheDriver) {
    EXPECT_EQ(kit::shownTabs(true).size(), 3u);
    EXPECT_EQ(kit::shownTabs(false).size(), 4u);
    EXPECT_DOUBLE_EQ(kit::navIconLift(true, 0.4), 3);
    EXPECT_DOUBLE_EQ(kit::navIconLift(true, 0.8), 0);
    EXPECT_DOUBLE_EQ(kit::navIconLift(false, 0.4), 0);
    EXPECT_DOUBLE_EQ(kit::navPillScale(false, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(kit::navPillScale(false, 0.0), 0.8);
    EXPECT_DOUBLE_EQ(kit::navPillScale(true, 0.0), 0.4);
}

class PaneFlow : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    void frame() { clock.advance(Millis{20}); }
    static RoutePtr page() { return std::make_shared<Route>(Route::Kind::page, nullptr); }
};

TEST_F(PaneFlow, SameChatComesBackAndAnotherReplacesIt) {
    WidePane pane;
    auto chatA = page(), details = page(), chatB = page();
    pane.show(chatA, "a");
    frame();
    EXPECT_EQ(pane.depth(), 1);
    EXPECT_EQ(WideState::instance().onScreen(), "a");
    pane.nav().push(details);  // a page opened from inside the chat stacks in the pane
    frame();
    EXPECT_EQ(pane.depth(), 2);
    pane.show(page(), "a");  // the same chat: pages above it close
    frame();
    EXPECT_EQ(pane.nav().current(), chatA.get());
    EXPECT_EQ(pane.depth(), 1);
    pane.show(chatB, "b");
    frame();
    EXPECT_EQ(pane.depth(), 1);
    EXPECT_TRUE(pane.atRoot(chatB.get()));
    EXPECT_TRUE(pane.back());
    frame();
    EXPECT_EQ(pane.depth(), 0);
    EXPECT_EQ(WideState::instance().onScreen(), std::nullopt);
    EXPECT_FALSE(pane.back());
}

TEST_F(PaneFlow, FindRunsOnlyTheTopPagesFinder) {
    WidePane pane;
    auto chat = page(), over = page();
    int found = 0;
    pane.show(chat, "a");
    pane.registerFinder(chat.get(), [&] { ++found; });
    EXPECT_TRUE(pane.find());
    pane.nav().push(over);
    EXPECT_FALSE(pane.find());  // covered: skipped
    EXPECT_EQ(found, 1);
}

TEST_F(PaneFlow, DoorsPushOnTheCallersStackWithoutALiveHome) {
    NavStack own;
    auto host = page();
    own.push(host);
    setLivePane(nullptr);
    auto settings = page();
    deskPush(host.get(), own, settings);
    EXPECT_EQ(own.current(), settings.get());
    WidePane pane;
    pane.setHost(host.get());
    setLivePane(&pane);
    own.pop();
    auto search = page();
    deskPush(host.get(), own, search);
    EXPECT_EQ(pane.nav().current(), search.get());
    EXPECT_EQ(&chatNavigator(own), &pane.nav());
    setLivePane(nullptr);
}

TEST_F(PaneFlow, HomeSwitchesLayoutsKeepsPagesAndOwnsItsKeys) {
    int finds = 0, settings = 0, adds = 0;
    double saved = 0;
    auto* list = new QLabel("list");
    auto* bar = new QLabel("bar");
    WideHome home({.list = list, .bar = bar, .onFind = [&] { ++finds; }, .onAdd = [&] { ++adds; },
                   .onSettings = [&] { ++settings; }, .loadWidth = [] { return std::optional<double>(1000); },
                   .saveWidth = [&](double w) { saved = w; }});
    home.resize(1400, 800);
    home.show();
    frame();
    EXPECT_TRUE(home.wide());
    EXPECT_TRUE(WideState::instance().wideNow());
    EXPECT_DOUBLE_EQ(home.shownListWidth(), 520);  // a stored 1000 shows as the largest allowed
    EXPECT_EQ(home.divider()->geometry().left(), 76 + 520 - 5);
    home.divider()->step(-1);
    EXPECT_DOUBLE_EQ(saved, 504);
    QTest::mouseDClick(home.divider(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(saved, 460);

    auto chat = std::make_shared<Route>(Route::Kind::page, new QWidget);
    home.pane().show(chat, "a");
    frame();
    home.resize(800, 800);
    frame();
    EXPECT_FALSE(home.wide());
    EXPECT_EQ(home.pane().nav().current(), chat.get());  // the open chat survives the switch
    EXPECT_TRUE(home.listBlocked());
    EXPECT_FALSE(list->isEnabled());

    QApplication::setActiveWindow(&home);
    home.setFocus();
    QTest::keyClick(&home, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(&home, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(&home, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(adds, 1);
    QTest::keyClick(&home, Qt::Key_Escape);
    clock.advance(Millis{400});
    EXPECT_EQ(home.pane().depth(), 0);
    EXPECT_TRUE(list->isEnabled());
}

TEST(PillTabsTest, ReducedMotionSwitchesAtOnceAndTapsSelectAnyPill) {
    zenfa::motion::setMotionStill(true);
    QList<int> picked;
    kit::PillTabs tabs({"All", "Unread"}, 0, [&](int i) { picked << i; });
    tabs.setSelected(1);
    EXPECT_EQ(tabs.fillOf(1), 1.0);
    EXPECT_EQ(tabs.fillOf(0), 0.0);
    tabs.pills()[1]->activate();
    tabs.pills()[1]->activate();
    EXPECT_EQ(picked, (QList<int>{1, 1}));
    zenfa::motion::setMotionStill(false);
}
