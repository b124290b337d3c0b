// Press scaling, keyboard lead and focus ring, hover tips, buttons, switch,
// bar and rows, driven by the test clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/runtime/clock.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/key_ring.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/rows.h"
#include "widgets/theme/vesk_colors.h"

using namespace zenfa;
using namespace zenfa::kit;

class Controls : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    QWidget window;
    void SetUp() override {
        window.resize(500, 400);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override {
        motion::setMotionStill(false);
        setDesktopBuild(true);
        KeyLead::instance().setOn(false);
    }
};

TEST_F(Controls, PressScalesOnlyWithAnActionAndEasesBackIn120ms) {
    VeskGhostButton inert("Inert", {}, false, &window);
    inert.setGeometry(10, 10, 200, 46);
    inert.show();
    QTest::mousePress(&inert, Qt::LeftButton);
    clock.advance(Millis{200});
    EXPECT_EQ(inert.drawnScale(), 1.0);  // no action: never shrinks
    QTest::mouseRelease(&inert, Qt::LeftButton);

    int taps = 0;
    const int hapticsBefore = hapticCount();
    VeskPrimaryButton go("Go", [&] { ++taps; }, &window);
    go.setGeometry(10, 60, 200, 46);
    go.show();
    QTest::mousePress(&go, Qt::LeftButton);
    clock.advance(Millis{120});
    EXPECT_DOUBLE_EQ(go.drawnScale(), 0.96);
    QTest::mouseRelease(&go, Qt::LeftButton);
    clock.advance(Millis{60});
    EXPECT_GT(go.drawnScale(), 0.96);
    clock.advance(Millis{60});
    EXPECT_EQ(go.drawnScale(), 1.0);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(hapticCount(), hapticsBefore + 1);
}

TEST_F(Controls, LongPressClearsPressedFirstAndRightClickIsDesktopOnly) {
    bool pressedDuringAction = true;
    int menus = 0;
    VeskGhostButton item("Item", [] {}, false, &window);
    item.setGeometry(10, 10, 200, 46);
    item.setLongPress([&] {
        pressedDuringAction = item.pressed();
        ++menus;
    });
    item.show();
    QTest::mousePress(&item, Qt::LeftButton);
    clock.advance(PressScale::kLongPress);
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(pressedDuringAction);
    QTest::mouseRelease(&item, Qt::LeftButton);
    QTest::mouseClick(&item, Qt::RightButton);
    EXPECT_EQ(menus, 2);
    setDesktopBuild(false);
    QTest::mouseClick(&item, Qt::RightButton);
    EXPECT_EQ(menus, 2);
}

TEST_F(Controls, FocusRingShowsAfterTabAndHidesAtTheNextClick) {
    VeskGhostButton a("A", [] {}, false, &window), b("B", [] {}, false, &window);
    a.setGeometry(10, 10, 200, 46);
    b.setGeometry(10, 80, 200, 46);
    a.show();
    b.show();
    a.setFocus(Qt::MouseFocusReason);
    FocusHalo* ring = FocusHalo::of(&window);
    ASSERT_NE(ring, nullptr);
    EXPECT_FALSE(ring->isVisible());  // focused by a click: no ring
    QTest::keyClick(&a, Qt::Key_Tab);
    ASSERT_TRUE(KeyLead::instance().on());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->target(), &b);
    // 3 outside the control (plus the pen), on every side.
    EXPECT_EQ(ring->geometry(), b.geometry().adjusted(-4, -4, 4, 4));
    QTest::mouseClick(&a, Qt::LeftButton);
    EXPECT_FALSE(KeyLead::instance().on());
    EXPECT_FALSE(ring->isVisible());
}

TEST_F(Controls, MenuKeyNotesTheControlsRectOverAnEarlierRightClick) {
    int menus = 0;
    VeskGhostButton a("A", [] {}, false, &window), b("B", [] {}, false, &window);
    a.setGeometry(10, 10, 200, 46);
    b.setGeometry(10, 80, 200, 46);
    a.setLongPress([&] { ++menus; });
    b.setLongPress([&] { ++menus; });
    a.show();
    b.show();
    QTest::mouseClick(&a, Qt::RightButton);
    EXPECT_TRUE(DeskMenuAt::point().has_value());
    b.setFocus();
    QTest::keyClick(&b, Qt::Key_Menu);
    EXPECT_EQ(menus, 2);
    EXPECT_FALSE(DeskMenuAt::point().has_value());
    ASSERT_TRUE(DeskMenuAt::rect().has_value());
    EXPECT_EQ(*DeskMenuAt::rect(), QRectF(10, 80, 200, 46));
}

TEST_F(Controls, HoverTipOpensAfter500msOnSmallControlsOnly) {
    VeskSwitch small(false, [](bool) {}, &window);
    small.setLabel("Read receipts");
    small.move(20, 20);
    small.show();
    VeskGhostButton big("Big", [] {}, false, &window);
    big.setGeometry(10, 100, 200, 46);
    big.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(25, 25), QPointF(25, 25));
    QApplication::sendEvent(&small, &enter);
    clock.advance(Millis{499});
    EXPECT_EQ(small.openTip(), nullptr);
    clock.advance(Millis{1});
    ASSERT_NE(small.openTip(), nullptr);
    EXPECT_EQ(small.openTip()->text(), "Read receipts");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&small, &leave);
    EXPECT_EQ(small.openTip(), nullptr);
    QApplication::sendEvent(&big, &enter);
    clock.advance(Millis{600});
    EXPECT_EQ(big.openTip(), nullptr);  // wider than 96
}

TEST_F(Controls, PrimaryButtonBusyKeepsAccentAndIgnoresTaps) {
    int taps = 0;
    VeskPrimaryButton b("Send", [&] { ++taps; }, &window);
    b.setBusy(true);
    EXPECT_EQ(b.fillNow().rgb(), VeskColors::amber().rgb());
    b.activate();
    EXPECT_EQ(taps, 0);
    VeskPrimaryButton off("Wait", {}, &window);
    EXPECT_EQ(off.fillNow().rgb(), VeskColors::surface3().rgb());
    ToolWideButton tool("Clean", {}, true);
    ToolWideButton plain("Share", {}, false);
    EXPECT_EQ(tool.minimumHeight(), 54);
    EXPECT_EQ(plain.minimumHeight(), 50);
}

TEST_F(Controls, SwitchTogglesOppositeValueAndWithoutActionIsInert) {
    std::vector<bool> asked;
    VeskSwitch s(false, [&](bool v) { asked.push_back(v); }, &window);
    s.activate();
    EXPECT_EQ(asked, std::vector<bool>{true});
    s.setValue(true);
    clock.advance(Millis{120});
    const double mid = s.knobT();
    EXPECT_GT(mid, 0.5);
    clock.advance(Millis{120});
    EXPECT_EQ(s.knobT(), 1.0);
    VeskSwitch inert(true, {}, &window);
    EXPECT_FALSE(inert.ringEnabled());
    EXPECT_EQ(inert.focusPolicy(), Qt::NoFocus);
}

TEST_F(Controls, BarShowsValueAtOnceThenEasesOrGrowsFromZero) {
    VeskBar bar({.value = 0.6});
    EXPECT_DOUBLE_EQ(bar.drawnAmount(), 0.6);
    bar.setValue(0.8);
    clock.advance(Millis{210});
    EXPECT_NEAR(bar.drawnAmount(), 0.6 + 0.2 * motion::easeOutCubic(0.5), 1e-9);
    clock.advance(Millis{210});
    EXPECT_DOUBLE_EQ(bar.drawnAmount(), 0.8);
    bar.setValue(1.7);
    clock.advance(Millis{500});
    EXPECT_DOUBLE_EQ(bar.drawnAmount(), 1.0);
    VeskBar grow({.value = 0.6, .fromZero = true});
    grow.show();
    EXPECT_DOUBLE_EQ(grow.drawnAmount(), 0.0);
    clock.advance(Millis{420});
    EXPECT_DOUBLE_EQ(grow.drawnAmount(), 0.6);
}

TEST_F(Controls, RowTrailsAndValuePlacement) {
    struct Case { RowSpec spec; VeskRow::Trail trail; };
    const Case cases[] = {
        {{.title = "a", .value = QString("Dark"), .onTap = [] {}, .toggle = true}, VeskRow::Trail::toggle},
        {{.title = "b", .toggle = false, .pending = true}, VeskRow::Trail::emptyToggle},
        {{.title = "c", .onTap = [] {}}, VeskRow::Trail::chevron},
        {{.title = "d"}, VeskRow::Trail::none},
        {{.title = "e", .value = QString("On")}, VeskRow::Trail::value},
    };
    for (const auto& c : cases) EXPECT_EQ(VeskRow(c.spec).trail(), c.trail) << c.spec.title.toStdString();
    EXPECT_EQ(VeskRow({.title = "t", .value = QString("x"), .toggle = true}).trailingValue(), "");
    VeskRow sixteen({.title = "t", .value = QString(16, 'i')});
    VeskRow seventeen({.title = "t", .value = QString(17, 'i')});
    EXPECT_FALSE(sixteen.valueBelow(2000));
    EXPECT_TRUE(seventeen.valueBelow(2000));
    VeskRow shortValue({.title = "t", .value = QString("Dark")});
    EXPECT_TRUE(shortValue.valueBelow(2000, 1.4));  // 14 scaled past 19
    EXPECT_TRUE(VeskRow({.title = "t", .value = QString("Wide value")}).valueBelow(100));
    int taps = 0;
    VeskRow pending({.title = "p", .onTap = [&] { ++taps; }, .toggle = true, .pending = true});
    pending.activate();
    EXPECT_EQ(taps, 0);
}

TEST_F(Controls, GroupsDrawDividersBetweenRowsAndTintForDanger) {
    VeskGroup one({new VeskRow({.title = "a"})});
    VeskGroup three({new VeskRow({.title = "a"}), new VeskRow({.title = "b"}), new VeskRow({.title = "c"})});
    EXPECT_EQ(one.dividerCount(), 0);
    EXPECT_EQ(three.dividerCount(), 2);
    VeskGroup danger({new VeskRow({.title = "x"})}, true);
    EXPECT_EQ(danger.groundColor().rgba(), withOpacity(VeskColors::rose(), 0.05).rgba());
    EXPECT_EQ(three.borderColor().rgba(), VeskColors::line().rgba());
}

TEST_F(Controls, EveryControlReportsItsRoleNameAndState) {
    VeskPrimaryButton send("Send", [] {}, &window);
    VeskSwitch on(true, [](bool) {}, &window);
    on.setLabel("Read receipts");
    VeskRow toggleRow({.title = "Typing", .onTap = [] {}, .toggle = true}, &window);
    VeskSection section("Privacy", false, &window);
    VeskBar bar({.value = 0.47, .label = "Upload"}, &window);
    struct Case { QWidget* w; QAccessible::Role role; QString name; };
    const Case cases[] = {{&send, QAccessible::Button, "Send"},     {&on, QAccessible::CheckBox, "Read receipts"},
                          {&toggleRow, QAccessible::CheckBox, "Typing"}, {&section, QAccessible::Heading, "Privacy"},
                          {&bar, QAccessible::ProgressBar, "Upload"}};
    for (const auto& c : cases) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.w);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), c.role) << c.name.toStdString();
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
    }
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&on)->state().checked);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&toggleRow)->state().checked);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&bar)->text(QAccessible::Value), "40 %");
    bar.setValue(0.49);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&bar)->text(QAccessible::Value), "40 %");  // same tenth
}
