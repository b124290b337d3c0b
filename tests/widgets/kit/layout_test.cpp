// Fit column, remembered heights, reading width, wide mark, route settled,
// held scroll positions, hero choices, desk menu keys, text direction.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/runtime/clock.h"
#include "widgets/kit/fit.h"
#include "widgets/kit/hero.h"
#include "widgets/kit/key_ring.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/text_guards.h"
#include "widgets/kit/wide_mark.h"
#include "widgets/motion/held_scroll.h"
#include "widgets/motion/route_settled.h"
#include "wide/read_width.h"
#include "wide/wide_pane.h"

using namespace zenfa;
using namespace zenfa::kit;

TEST(Fit, FadeStopAndMoreBelow) {
    EXPECT_DOUBLE_EQ(fitFadeStop(60), 0.5);  // held at half
    EXPECT_DOUBLE_EQ(fitFadeStop(480), 0.9);
    EXPECT_TRUE(moreBelow(602, 600, 0));
    EXPECT_FALSE(moreBelow(601, 600, 0));
}

TEST(Fit, ColumnArrowFadesInWhenContentPassesTheFold) {
    TestClock clock;
    ScopedClock scope(clock);
    auto* content = new QWidget;
    content->setMinimumHeight(500);
    FitColumn column(content, QMargins(0, 0, 0, 0));
    column.resize(300, 600);
    column.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(column.more());
    column.resize(300, 480);
    QCoreApplication::processEvents();
    EXPECT_TRUE(column.more());
    clock.advance(Millis{90});
    EXPECT_NEAR(column.arrowOpacity(), 0.5, 1e-9);
    clock.advance(Millis{90});
    EXPECT_EQ(column.arrowOpacity(), 1.0);
}

TEST(Fit, RememberedHeightsKeepTheirIdAndIgnoreSmallOnes) {
    rememberHeight("v:/a.mp4", 180);
    rememberHeight("v:/b.mp4", 20);
    EXPECT_EQ(rememberedHeight("v:/a.mp4"), 180);
    EXPECT_EQ(rememberedHeight("v:/b.mp4"), 0);
    EXPECT_EQ(rememberedHeight("v:/c.mp4"), 0);
    RememberedHeight again("v:/a.mp4", new QLabel("x"));
    EXPECT_GE(again.minimumSizeHint().height(), 180);
}

TEST(ReadWidth, GutterPadsFixedLinesButNotFlexibleOnes) {
    auto* banner = new QLabel("banner");
    auto* list = new QLabel("list");
    const QList<QWidget*> lines = wide::readLines({banner, list}, {false, true});
    EXPECT_NE(lines[0], banner);
    EXPECT_EQ(lines[1], list);
    auto* column = static_cast<wide::ReadColumn*>(lines[0]);
    column->resize(1000, 40);
    column->show();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(column->gutter(), 140);
    setDesktopBuild(false);
    EXPECT_EQ(wide::readLines({list}, {false})[0], list);  // the phone build changes nothing
    setDesktopBuild(true);
    delete column;
    delete list;
}

TEST(WideMarkTest, ShowsOnlyInTwoPanesForItsChat) {
    TestClock clock;
    ScopedClock scope(clock);
    WideMark mark("chat-1", new QLabel("row"));
    auto& state = wide::WideState::instance();
    state.setOnScreen(QString("chat-1"));
    EXPECT_FALSE(mark.lit());  // no live pane at all
    wide::WidePane pane;
    wide::setLivePane(&pane);
    state.setWideNow(false);
    state.setOnScreen(QString("chat-1"));
    EXPECT_FALSE(mark.lit());  // one pane: nothing, even though the id matches
    state.setWideNow(true);
    EXPECT_TRUE(mark.lit());
    clock.advance(Millis{180});
    EXPECT_EQ(mark.backdrop(), 1.0);
    state.setOnScreen(QString("chat-2"));
    EXPECT_FALSE(mark.lit());
    wide::setLivePane(nullptr);
    state.setWideNow(false);
    state.setOnScreen(std::nullopt);
}

TEST(RouteSettledTest, AtOnceWhenInOnDismissalAndAt900msAtTheLatest) {
    TestClock clock;
    ScopedClock scope(clock);
    NavStack stack;
    stack.push(std::make_shared<Route>(Route::Kind::page, new QWidget));
    motion::PageStackView view(stack);
    view.resize(300, 300);
    view.show();
    int settled = 0;
    motion::routeSettled(&view, stack.current(), [&] { ++settled; });
    EXPECT_EQ(settled, 1);  // already fully shown

    auto page = std::make_shared<Route>(Route::Kind::page, new QWidget);
    stack.push(page);
    motion::routeSettled(&view, page.get(), [&] { ++settled; });
    clock.advance(Millis{100});
    EXPECT_EQ(settled, 1);
    clock.advance(Millis{220});
    EXPECT_EQ(settled, 2);

    auto closed = std::make_shared<Route>(Route::Kind::page, new QWidget);
    stack.push(closed);
    motion::routeSettled(&view, closed.get(), [&] { ++settled; });
    clock.advance(Millis{50});
    stack.pop();
    clock.advance(Millis{300});  // ends with the dismissal, well before 900 ms
    EXPECT_EQ(settled, 3);
}

TEST(HeldScroll, ShiftDuringAFlingKeepsItsVelocityAndNewPositionsTakeOver) {
    TestClock clock;
    ScopedClock scope(clock);
    motion::HoldScrollController controller;
    auto first = controller.makePosition("chat:a");
    EXPECT_EQ(first->offset(), 0);  // no offset stored: starts at 0
    first->fling(2000);
    clock.advance(Millis{100});
    const double before = first->offset(), v = first->velocity();
    first->shiftTo(before + 120);
    EXPECT_NEAR(first->offset(), before + 120, 1e-9);
    EXPECT_NEAR(first->velocity(), v, 1e-6);  // neither stops nor jumps back
    clock.advance(Millis{50});
    EXPECT_GT(first->offset(), before + 120);
    auto replaced = controller.makePosition("chat:a", first.get());
    EXPECT_NEAR(replaced->offset(), first->offset(), 1e-9);
    EXPECT_TRUE(replaced->flinging());
    replaced->stop();
    controller.keepOffset("chat:a", *replaced);
    EXPECT_NEAR(controller.makePosition("chat:a")->offset(), replaced->offset(), 1e-9);
}

TEST(Hero, DestinationBuilderWinsElseTheSourcesAndInsetsGlide) {
    HeroEnd plain{1, false, {}, QMarginsF(0, 0, 0, 0)};
    HeroEnd withFlight{1, true, [] { return static_cast<QWidget*>(nullptr); }, QMarginsF(0, 40, 0, 20)};
    HeroEnd other{1, true, [] { return static_cast<QWidget*>(nullptr); }, std::nullopt};
    EXPECT_EQ(pickFlight(withFlight, plain), &withFlight.flight);
    EXPECT_EQ(pickFlight(plain, withFlight), &withFlight.flight);
    EXPECT_EQ(pickFlight(withFlight, other), &other.flight);
    EXPECT_EQ(pickFlight(plain, plain), nullptr);
    const auto mid = flightInsets(plain, withFlight, 0.5, true);
    ASSERT_TRUE(mid);
    EXPECT_DOUBLE_EQ(mid->top(), 20);
    EXPECT_FALSE(flightInsets(plain, other, 0.5, true));
}

TEST(DeskMenuKeysTest, MenuKeyNotesTheViewAndPhoneHasNone) {
    QWidget window;
    window.resize(300, 300);
    auto* view = new QWidget(&window);
    view->setGeometry(20, 30, 100, 50);
    window.show();
    int menus = 0;
    ASSERT_NE(DeskMenuKeys::install(view, [&] { ++menus; }), nullptr);
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(*DeskMenuAt::rect(), QRectF(20, 30, 100, 50));
    setDesktopBuild(false);
    EXPECT_EQ(DeskMenuKeys::install(view, [] {}), nullptr);
    setDesktopBuild(true);
}

TEST(WrittenDirection, FirstStrongLetterDecides) {
    EXPECT_EQ(writtenDir(QString::fromUtf8("مرحبا")), Qt::RightToLeft);
    EXPECT_EQ(writtenDir("12, 34."), std::nullopt);
    EXPECT_EQ(writtenDir(QString::fromUtf8("hi مرحبا")), Qt::LeftToRight);
    QLineEdit field;
    followWrittenDir(&field);
    field.setText(QString::fromUtf8("ש"));
    EXPECT_EQ(field.layoutDirection(), Qt::RightToLeft);
    field.clear();
    EXPECT_FALSE(field.testAttribute(Qt::WA_SetLayoutDirection));  // the surrounding direction again
}

TEST(ShiftTap, ShiftClickLeavesACaretInsteadOfASelection) {
    QLineEdit field("hello world");
    field.resize(300, 30);
    field.show();
    field.setCursorPosition(0);
    ShiftTapGuard::install(&field);
    QTest::mouseClick(&field, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 15));
    EXPECT_FALSE(field.hasSelectedText());
    EXPECT_GT(field.cursorPosition(), 0);
}
