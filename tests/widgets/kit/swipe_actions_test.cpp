// The swipe tracker of list rows: the threshold with its one haptic tick, the
// side that is allowed, mirrored sides in right-to-left text, a slow action
// keeping the row aside, and no second swipe while a row is away.
#include "widgets/kit/swipe_actions.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTest>

#include "core/runtime/clock.h"
#include "widgets/kit/kit_style.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {
namespace {

using namespace std::chrono_literals;

class SwipeTrackerTest : public ::testing::Test {
protected:
    SwipeTrackerTest() { motion::FrameClock::instance().forgetPendingFrame(); }
    ~SwipeTrackerTest() override {
        motion::setMotionStill(false);
        motion::FrameClock::instance().forgetPendingFrame();
    }
    SwipeAction action(const char* word) {
        return {{"M4 4h16"}, word, VeskColors::amber, VeskColors::onAmber, [this, word]() -> QCoro::Task<> {
                    ran.push_back(word);
                    co_return;
                }};
    }
    SwipeActions both() { return {action("start"), action("end")}; }
    void settle() {
        for (int i = 0; i < 30; ++i) {
            clock.advance(20ms);
            QCoreApplication::processEvents();
        }
    }
    TestClock clock;
    ScopedClock scoped{clock};
    SwipeTracker swipe{[this](const std::string& key) { repaints.push_back(key); }};
    std::vector<std::string> ran, repaints;
};

TEST_F(SwipeTrackerTest, OnlyASwipePastFourTenthsRunsItsSideOnceWithOneTick) {
    struct Case {
        double dx;
        bool rtl;
        std::vector<std::string> runs;
        int ticks;
    };
    const Case cases[] = {
        {-0.39, false, {}, 0},        // short: springs back
        {-0.40, false, {"end"}, 1},   // end to start in left-to-right text
        {+0.55, false, {"start"}, 1},
        {+0.55, true, {"end"}, 1},    // right to left: the start edge is the right one
        {-0.55, true, {"start"}, 1},
    };
    for (const Case& c : cases) {
        ran.clear();
        const int ticks = hapticCount();
        ASSERT_TRUE(swipe.begin("row", both(), 400, c.rtl));
        // Reached by small steps: one tick at the crossing.
        for (int i = 0; i < 10; ++i) swipe.dragBy(c.dx * 400 / 10);
        swipe.dragBy(c.dx > 0 ? 1e-6 : -1e-6);
        EXPECT_EQ(hapticCount() - ticks, c.ticks) << c.dx << " rtl " << c.rtl;
        EXPECT_EQ(swipe.reached(), c.ticks == 1);
        swipe.release();
        settle();
        EXPECT_EQ(ran, c.runs) << c.dx << " rtl " << c.rtl;
        EXPECT_FALSE(swipe.active());
        EXPECT_EQ(swipe.offset(), 0);  // the row is back either way
    }
}

TEST_F(SwipeTrackerTest, WithoutAStartActionTheStartEdgeDoesNotMove) {
    for (bool rtl : {false, true}) {
        ASSERT_TRUE(swipe.begin("row", {std::nullopt, action("end")}, 400, rtl));
        swipe.dragBy(rtl ? -300 : 300);  // from the start edge
        EXPECT_EQ(swipe.offset(), 0);
        EXPECT_FALSE(swipe.reached());
        EXPECT_EQ(swipe.revealed(), nullptr);
        swipe.dragBy(rtl ? 300 + 200 : -(300 + 200));
        ASSERT_NE(swipe.revealed(), nullptr);
        EXPECT_EQ(swipe.revealed()->label, "end");
        swipe.release();
        settle();
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"end", "end"}));
    EXPECT_FALSE(swipe.begin("row", {action("start"), std::nullopt}, 400, false));
}

TEST_F(SwipeTrackerTest, ASlowActionKeepsTheRowAsideAndNoOtherRowSwipesMeanwhile) {
    bool finish = false;
    SwipeAction slow = action("slow");
    slow.onTap = [&]() -> QCoro::Task<> {
        ran.push_back("slow");
        while (!finish) co_await QCoro::sleepFor(5ms);
    };
    ASSERT_TRUE(swipe.begin("row", {std::nullopt, slow}, 400, false));
    swipe.dragBy(-250);
    swipe.release();
    settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"slow"}));
    EXPECT_EQ(swipe.phase(), SwipeTracker::Phase::running);
    EXPECT_DOUBLE_EQ(swipe.offset(), -400);  // slid out, waiting
    EXPECT_FALSE(swipe.begin("other", both(), 400, false));
    finish = true;
    QTest::qWait(30);
    settle();
    EXPECT_FALSE(swipe.active());
    EXPECT_EQ(swipe.offset(), 0);
    EXPECT_EQ(repaints.back(), "row");
}

}  // namespace
}  // namespace zenfa::kit
