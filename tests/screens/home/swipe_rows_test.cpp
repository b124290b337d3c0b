// The chats list's rows under trackpad swipes and mouse drags on the test
// clock: a long swipe runs the row's action and the row comes back, a short
// one springs back, a finger on a touch screen swipes, taps, scrolls and
// holds, the mouse never swipes, archived rows only unarchive, a
// row mid-swipe in both palettes; and the row at the top of the view keeps
// its place when chats arrive above it.
#include "screens/home/chats_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "home_rows.h"
#include "screens/home/archived_screen.h"
#include "screens/home/row_menus.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::home {
namespace {

using namespace std::chrono_literals;

ContactPreview swipeContact(const std::string& id, std::int64_t at, bool muted = false) {
    ContactPreview c = previewOf(id, at);
    c.muted = muted;
    return c;
}

class SwipeRows : public ::testing::Test {
protected:
    SwipeRows() {
        setUpVeskFonts();
        motion::FrameClock::instance().forgetPendingFrame();
        homeFeeds() = {};
        homeFeeds().nowMs = [this] { return clock.nowMs(); };
        auto& a = rowMenuActions();
        a = {};
        a.mutePeer = [this](const std::string& p, bool mute) { done.push_back((mute ? "mute " : "unmute ") + p); };
        a.archivePeer = [this](const std::string& p) { done.push_back("archive " + p); };
        a.unarchivePeer = [this](const std::string& p) { done.push_back("unarchive " + p); };
        a.setDevArchived = [this](bool on) { done.push_back(on ? "archive dev" : "unarchive dev"); };
        list = std::make_unique<ChatsList>(ChatsList::Actions{
            .openChat = [this](const std::string& p) { done.push_back("open " + p); },
            .menu = [this](const ChatItem& item, QPoint) { done.push_back("menu " + item.key); },
            .swipes = chatSwipes,
            .pullSearch = [this] { done.push_back("search"); }});
        list->setAttribute(Qt::WA_DontShowOnScreen);
        list->resize(420, 300);
        list->show();
    }
    ~SwipeRows() override {
        list.reset();
        rowMenuActions() = {};
        homeFeeds() = {};
        VeskColors::setLight(false);
        motion::FrameClock::instance().forgetPendingFrame();
    }
    std::vector<ContactPreview> lines(int n) const {
        std::vector<ContactPreview> out;
        for (int i = 0; i < n; ++i) out.push_back(swipeContact(std::string(1, char('a' + i)), base - i * 1000, i == 1));
        return out;
    }
    void settle(int rounds = 30) {
        for (int i = 0; i < rounds; ++i) {
            clock.advance(20ms);
            QCoreApplication::processEvents();
        }
    }
    // A trackpad's horizontal scroll over a row.
    void scrollOn(QAbstractItemView& view, const std::string& key, double dx, Qt::ScrollPhase phase,
                  bool pixels = true) {
        const auto& model = static_cast<ChatListModel&>(*view.model());
        const QPoint at = view.visualRect(model.index(model.rowOf(key))).center();
        QWheelEvent e(at, view.viewport()->mapToGlobal(at), pixels ? QPoint(int(dx), 0) : QPoint(),
                      pixels ? QPoint() : QPoint(int(dx * 4), 0), Qt::NoButton, Qt::NoModifier, phase, false,
                      Qt::MouseEventNotSynthesized, pixels ? QPointingDevice::primaryPointingDevice() : pad.get());
        QApplication::sendEvent(view.viewport(), &e);
    }
    void swipeOn(QAbstractItemView& view, const std::string& key, double dx) {
        scrollOn(view, key, 0, Qt::ScrollBegin);
        for (int i = 0; i < 10; ++i) scrollOn(view, key, dx / 10, Qt::ScrollUpdate);
        scrollOn(view, key, 0, Qt::ScrollEnd);
    }

    // A finger on the touch screen: down on a row, moved by `by` in steps, up.
    void fingerOn(const std::string& key, QPoint by, int steps = 8) {
        const QPoint at = list->visualRect(list->listModel().index(list->listModel().rowOf(key))).center();
        QTest::touchEvent(list->viewport(), screen.get()).press(0, at);
        for (int i = 1; i <= steps; ++i) QTest::touchEvent(list->viewport(), screen.get()).move(0, at + by * i / steps);
        QTest::touchEvent(list->viewport(), screen.get()).release(0, at + by);
    }

    TestClock clock;
    ScopedClock scoped{clock};
    const std::int64_t base = clock.nowMs() - 60'000;
    std::unique_ptr<ChatsList> list;
    std::vector<std::string> done;
    // A touchpad that reports only angles, as some do.
    std::unique_ptr<QPointingDevice> pad = std::make_unique<QPointingDevice>(
        "pad", 77, QInputDevice::DeviceType::TouchPad, QPointingDevice::PointerType::Finger,
        QInputDevice::Capability::Scroll, 2, 0);
    std::unique_ptr<QPointingDevice> screen{QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen)};
};

TEST_F(SwipeRows, ALongSwipeRunsTheRowsActionAndTheRowComesBack) {
    list->setLines(lines(4), {}, std::nullopt, true);
    settle();
    struct Case {
        std::string key;
        double dx;
        std::vector<std::string> runs;
    };
    const Case cases[] = {
        {"c-a", -0.5 * 420, {"archive a"}},
        {"c-a", +0.5 * 420, {"mute a"}},
        {"c-b", +0.5 * 420, {"unmute b"}},  // b is muted
        {"c-c", -0.35 * 420, {}},           // short of the line: springs back
    };
    for (const Case& c : cases) {
        done.clear();
        swipeOn(*list, c.key, c.dx);
        settle();
        EXPECT_EQ(done, c.runs) << c.key << " " << c.dx;
        EXPECT_FALSE(list->swipe().active());
        EXPECT_NE(list->listModel().rowOf(c.key), -1);  // a swipe never removes the row by itself
    }
    // A device that sends no end: letting go is taken from the pause.
    done.clear();
    for (int i = 0; i < 10; ++i) scrollOn(*list, "c-d", -25, Qt::NoScrollPhase, false);
    QTest::qWait(200);
    settle();
    EXPECT_EQ(done, std::vector<std::string>{"archive d"});
}

TEST_F(SwipeRows, AFingerSwipesTapsScrollsAndHoldsOnTheTouchScreen) {
    // Touches reach a widget through its window: the list gets one (offscreen).
    list->hide();
    list->setAttribute(Qt::WA_DontShowOnScreen, false);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    list->setLines(lines(12), {}, std::nullopt, true);
    settle();
    struct Case {
        std::string key;
        QPoint by;
        std::vector<std::string> runs;
    };
    const Case cases[] = {
        {"c-a", {-220, 6}, {"archive a"}},  // past 0.4 of 420 towards the start
        {"c-a", {+220, -4}, {"mute a"}},
        {"c-b", {-160, 0}, {}},      // 38 %: springs back
        {"c-c", {3, 2}, {"open c"}},  // a tap: a finger that hardly moved
        {"c-c", {12, 60}, {}},        // mostly down: a scroll, neither swipe nor tap
    };
    for (const Case& c : cases) {
        done.clear();
        list->verticalScrollBar()->setValue(0);
        fingerOn(c.key, c.by);
        settle();
        EXPECT_EQ(done, c.runs) << c.key << " " << c.by.x() << "," << c.by.y();
        EXPECT_FALSE(list->swipe().active());
        EXPECT_NE(list->listModel().rowOf(c.key), -1);
    }
    // Pulling down from the top past 72 pixels opens search once, however far it goes.
    done.clear();
    fingerOn("c-a", {0, 200}, 20);
    EXPECT_EQ(done, std::vector<std::string>{"search"});
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // Dragging up moves the list with the finger.
    list->verticalScrollBar()->setValue(0);
    fingerOn("c-b", {0, -120});
    EXPECT_EQ(list->verticalScrollBar()->value(), 120);
    // A finger that stays still opens the row's menu and opens nothing else.
    done.clear();
    list->verticalScrollBar()->setValue(0);
    const QPoint at = list->visualRect(list->listModel().index(list->listModel().rowOf("c-b"))).center();
    QTest::touchEvent(list->viewport(), screen.get()).press(0, at);
    QTest::qWait(650);
    QTest::touchEvent(list->viewport(), screen.get()).release(0, at);
    EXPECT_EQ(done, std::vector<std::string>{"menu c-b"});
    // A cancelled touch puts the row back without running its action.
    done.clear();
    QTest::touchEvent(list->viewport(), screen.get()).press(0, at);
    for (int x = 20; x <= 260; x += 20) QTest::touchEvent(list->viewport(), screen.get()).move(0, at - QPoint(x, 0));
    ASSERT_TRUE(list->swipe().active());
    QTouchEvent cancel(QEvent::TouchCancel, screen.get());
    QApplication::sendEvent(list->viewport(), &cancel);
    settle();
    EXPECT_TRUE(done.empty());
    EXPECT_FALSE(list->swipe().active());
}

TEST_F(SwipeRows, TheMouseNeverSwipesAndAVerticalScrollIsNoSwipe) {
    list->setLines(lines(4), {}, std::nullopt, true);
    settle();
    const QPoint from = list->visualRect(list->listModel().index(list->listModel().rowOf("c-a"))).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
    for (int x = 0; x <= 300; x += 30) QTest::mouseMove(list->viewport(), from - QPoint(x, 0));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, from - QPoint(300, 0));
    settle();
    EXPECT_FALSE(list->swipe().active());
    EXPECT_TRUE(done.empty());
    // A mouse wheel (no pixels, no phases) tilted sideways does not swipe either.
    QWheelEvent wheel(from, list->viewport()->mapToGlobal(from), QPoint(), QPoint(-240, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                      QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_FALSE(list->swipe().active());
}

TEST_F(SwipeRows, ArchivedRowsOnlyUnarchiveFromTheEndEdge) {
    ArchivedScreen page(nullptr);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(420, 400);
    page.show();
    auto archived = lines(2);
    for (auto& c : archived) c.archived = true;
    DevLine dev;
    dev.chatId = "dev:m1";
    dev.archived = true;
    page.setLines(archived, dev, true);
    settle();
    swipeOn(*page.list(), "c-a", +0.6 * 420);  // from the start edge: nothing to reveal
    settle();
    EXPECT_TRUE(done.empty());
    swipeOn(*page.list(), "c-a", -0.6 * 420);
    settle();
    EXPECT_EQ(done, std::vector<std::string>{"unarchive a"});
}

TEST_F(SwipeRows, ARowMidSwipeLooksTheSameInBothPalettes) {
    list->setLines(lines(3), {}, std::nullopt, true);
    settle();
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QPalette ground;  // the home's page under the list
        ground.setColor(QPalette::Base, VeskColors::surface());
        list->viewport()->setPalette(ground);
        list->viewport()->setAutoFillBackground(true);
        for (auto [name, dx] : {std::pair{"archive", -0.45 * 420}, std::pair{"mute", +0.2 * 420}}) {
            scrollOn(*list, "c-a", 0, Qt::ScrollBegin);
            scrollOn(*list, "c-a", dx, Qt::ScrollUpdate);
            settle(10);  // the disc's tone eases in; the drag is still held
            ASSERT_TRUE(list->swipe().active());
            test::expectLooksLikeReference(test::renderOffscreen(list.get()),
                                           test::sourceFolder("tests/screens/home/reference"),
                                           QString("swipe-%1-%2").arg(name, light ? "light" : "dark"));
            scrollOn(*list, "c-a", 0, Qt::ScrollEnd);
            settle();
        }
    }
}

TEST_F(SwipeRows, TheRowAtTheTopOfTheViewStaysWhenChatsArriveAbove) {
    auto many = lines(20);
    list->setLines(many, {}, std::nullopt, true);
    settle();
    list->verticalScrollBar()->setValue(300);
    const QModelIndex top = list->indexAt(QPoint(10, 5));
    ASSERT_TRUE(top.isValid());
    const std::string key = list->listModel().entry(top.row()).key;
    const int y = list->visualRect(top).top();
    many.insert(many.begin(), swipeContact("x", base + 5000));
    many.insert(many.begin(), swipeContact("y", base + 6000));
    list->setLines(many, {}, std::nullopt, true);
    settle();
    EXPECT_EQ(list->visualRect(list->listModel().index(list->listModel().rowOf(key))).top(), y);
    // At the top, arrivals show: the view stays at the top.
    list->verticalScrollBar()->setValue(0);
    many.insert(many.begin(), swipeContact("z", base + 7000));
    list->setLines(many, {}, std::nullopt, true);
    settle();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(list->listModel().entry(list->indexAt(QPoint(10, 5)).row()).key, "head-groups");
}

}  // namespace
}  // namespace zenfa::home
