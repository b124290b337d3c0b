// The child switcher and the size wrappers, on the test clock.
#include <gtest/gtest.h>

#include <QLabel>

#include "core/runtime/clock.h"
#include "widgets/motion/switcher.h"
#include "widgets/motion/swaps.h"

using namespace zenfa;
using namespace zenfa::motion;

class Swaps : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    void TearDown() override { setMotionStill(false); }
    void run(int ms) {
        clock.advance(Millis{ms});
        clock.advance(Millis{0});
    }
};

TEST_F(Swaps, SameKeyChangesInPlaceNewKeyCrossFades) {
    Switcher s(Millis{220}, easeOutCubic, easeInCubic);
    s.set("upload", "40 %");
    s.set("upload", "41 %");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.shown()[0].value, 1.0);
    EXPECT_EQ(s.current()->payload.toString(), "41 %");
    s.set("done", "Done");
    run(110);
    const auto mid = s.shown();
    ASSERT_EQ(mid.size(), 2u);
    EXPECT_NEAR(mid[1].value, easeOutCubic(0.5), 1e-6);
    EXPECT_NEAR(mid[0].value, easeInCubic(0.5), 1e-6);
    run(130);
    EXPECT_EQ(s.size(), 1u);
}

TEST_F(Swaps, TwoQuickChangesLeaveTwoOldChildrenFadingEachRemovedAtZero) {
    Switcher s(Millis{240}, easeOutCubic, easeInCubic);
    s.set("a", 1);
    s.set("b", 2);
    run(200);
    s.set("c", 3);
    EXPECT_EQ(s.size(), 3u);
    run(50);  // "a" reached 0 after its 240 ms; "b" runs back from where it stood
    EXPECT_EQ(s.current()->key, "c");
    EXPECT_EQ(s.size(), 2u);
    run(200);
    EXPECT_EQ(s.size(), 1u);
    EXPECT_EQ(s.current()->key, "c");
}

TEST(SwapFrames, RiseUnfoldGrowAndFadeOverFigures) {
    EXPECT_NEAR(riseSwapFrame(0.0, 20).dy, 7, 1e-12);
    EXPECT_EQ(unfoldFrame(0.2, 100).opacity, 0.0);  // fades in late
    EXPECT_NEAR(unfoldFrame(0.5, 100).shownHeight, 50, 1e-12);
    EXPECT_EQ(growInFrame(0.2, 40, false).opacity, 0.0);  // a fifth grown before it shows
    EXPECT_NEAR(growInFrame(0.5, 40, true).opacity, 0.5, 1e-12);  // still: linear fade, full height
    EXPECT_EQ(growInFrame(0.5, 40, true).shownHeight, 40);
    EXPECT_EQ(fadeOverOpacity(1.0), 0.0);
}

TEST_F(Swaps, UnfoldTakesNoHeightClosedAndOpensOver260ms) {
    auto* label = new QLabel("content");
    label->setFixedHeight(80);
    Unfold u(label, false);
    EXPECT_EQ(u.height(), 0);
    u.setOpen(true);
    run(130);
    EXPECT_GT(u.height(), 0);
    EXPECT_LT(u.height(), 80);
    run(140);
    EXPECT_EQ(u.height(), 80);
    EXPECT_EQ(u.value(), 1.0);
}

TEST_F(Swaps, GrowInWithoutItsFlagShowsFullyFromTheFirstFrame) {
    auto* label = new QLabel("row");
    label->setFixedHeight(50);
    GrowIn g(label, false);
    EXPECT_EQ(g.value(), 1.0);
    EXPECT_EQ(g.sizeHint().height(), 50);
    auto* fresh = new QLabel("new row");
    fresh->setFixedHeight(50);
    GrowIn grows(fresh, true);
    run(160);
    EXPECT_LT(grows.height(), 50);
    run(200);
    EXPECT_EQ(grows.height(), 50);
}

TEST_F(Swaps, FadeOverWithoutCoverDrawsNothingAndStillShowsNone) {
    FadeOver f;
    EXPECT_FALSE(f.covered());
    QPixmap cover(10, 10);
    cover.fill(Qt::black);
    f.setCover(cover);
    EXPECT_EQ(f.coverOpacity(), 1.0);
    run(400);
    EXPECT_FALSE(f.covered());
    setMotionStill(true);
    f.setCover(cover);
    EXPECT_FALSE(f.covered());
}

TEST_F(Swaps, EaseSizeIsBareWhenStill) {
    setMotionStill(true);
    auto* label = new QLabel("x");
    label->setFixedHeight(30);
    EaseSize e(label);
    e.resize(100, 200);  // a big held height is ignored when still
    EXPECT_EQ(e.sizeHint().height(), 30);
}
