// Curves, the app spring and the frame clock, driven by the test clock.
#include <gtest/gtest.h>

#include <cmath>

#include "core/runtime/clock.h"
#include "widgets/motion/curves.h"
#include "widgets/motion/frame_clock.h"

using namespace zenfa;
using namespace zenfa::motion;

TEST(Curves, NamedCurvesHitTheirEndsAndKnownMidpoints) {
    struct Case { const char* name; double (*fn)(double); double mid; };
    // Midpoints of the standard Bezier curves, computed independently by bisection.
    const Case cases[] = {
        {"linear", linear, 0.5},          {"easeIn", easeIn, 0.3153},
        {"easeOut", easeOut, 0.6847},     {"easeInOut", easeInOut, 0.5},
        {"easeOutCubic", easeOutCubic, 0.8751}, {"easeInCubic", easeInCubic, 0.1453},
        {"easeInOutCubic", easeInOutCubic, 0.5169}, {"easeInOutSine", easeInOutSine, 0.5032},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.fn(0.0), 0.0) << c.name;
        EXPECT_DOUBLE_EQ(c.fn(1.0), 1.0) << c.name;
        EXPECT_NEAR(c.fn(0.5), c.mid, 2e-3) << c.name;
    }
}

TEST(Curves, EaseOutBackOvershootsAndIntervalHoldsItsEnds) {
    double peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, easeOutBack(i / 100.0));
    EXPECT_GT(peak, 1.05);
    EXPECT_DOUBLE_EQ(easeOutBack(1.0), 1.0);
    EXPECT_DOUBLE_EQ(interval(0.25, 1.0, easeOut, 0.2), 0.0);
    EXPECT_DOUBLE_EQ(interval(0.25, 1.0, easeOut, 1.0), 1.0);
    EXPECT_NEAR(interval(0.5, 1.0, linear, 0.75), 0.5, 1e-12);
}

TEST(Spring, HouseCurveFollowsTheAppSpring) {
    struct Case { double t, value, tol; };
    const Case cases[] = {{0.1, 0.165, 3e-3}, {0.25, 0.599, 3e-3}, {0.5, 0.985, 3e-3},
                          {0.69, 1.030, 2e-3}, {0.9, 1.015, 2e-3}, {0.9999, 1.0077, 1e-3}};
    for (const auto& c : cases) EXPECT_NEAR(houseCurve(c.t), c.value, c.tol) << c.t;
    EXPECT_EQ(houseCurve(0.0), 0.0);
    EXPECT_EQ(houseCurve(1.0), 1.0);  // pinned although the spring is past 1 there
    double peak = 0;
    for (int i = 0; i < 1000; ++i) peak = std::max(peak, houseCurve(i / 1000.0));
    EXPECT_NEAR(peak, 1.030, 2e-3);
}

TEST(Spring, StartsAtRestOrCarriesAFlingAndSettles) {
    const SpringSim still = houseSpring(0.72, 1.0);
    EXPECT_DOUBLE_EQ(still.x(0), 0.72);
    EXPECT_NEAR(still.dx(0), 0.0, 1e-12);
    const SpringSim fling = houseSpring(0.72, 1.0, 3.0);
    EXPECT_NEAR(fling.dx(0), 3.0, 1e-12);
    EXPECT_GT(fling.x(0.016), still.x(0.016));
    EXPECT_FALSE(still.isDone(0.1));
    EXPECT_TRUE(still.isDone(1.5));
    // Damping ratio 34 / (2 sqrt 520): about 3 % overshoot from rest.
    double peak = 0;
    const SpringSim unit = houseSpring(0, 1);
    for (int i = 0; i < 2000; ++i) peak = std::max(peak, unit.x(i / 1000.0));
    EXPECT_NEAR(peak, 1.030, 2e-3);
}

class FrameClockTest : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    void TearDown() override { setMotionStill(false); }
};

TEST_F(FrameClockTest, TweenIsExactAtAnyInstantAndEndsWithDone) {
    Motion m(0.0);
    int changes = 0, dones = 0;
    m.onChange([&] { ++changes; });
    m.onDone([&] { ++dones; });
    m.animateTo(1.0, Millis{280}, easeOutCubic);
    clock.advance(Millis{140});
    EXPECT_NEAR(m.value(), easeOutCubic(0.5), 1e-9);
    EXPECT_TRUE(m.running());
    clock.advance(Millis{200});
    EXPECT_FALSE(m.running());
    EXPECT_DOUBLE_EQ(m.value(), 1.0);
    EXPECT_EQ(dones, 1);
    EXPECT_GT(changes, 10);  // repainted every frame on the way
}

TEST_F(FrameClockTest, ZeroDurationJumpsAndReverseRunsBack) {
    Motion m(0.0);
    m.animateTo(1.0, stillOr(Millis{200}));
    EXPECT_EQ(m.value(), 0.0);
    setMotionStill(true);
    m.animateTo(1.0, stillOr(Millis{200}));
    EXPECT_EQ(m.value(), 1.0);
    EXPECT_FALSE(m.running());
    setMotionStill(false);
    m.animateTo(0.0, Millis{180});
    EXPECT_TRUE(m.reversing());
    clock.advance(Millis{90});
    EXPECT_NEAR(m.value(), 0.5, 1e-9);
}

TEST_F(FrameClockTest, SpringRunsUntilAtRestAndRepeatsCount) {
    Motion m(0.72);
    m.runSpring(houseSpring(0.72, 1.0));
    clock.advance(Millis{100});
    EXPECT_TRUE(m.running());
    clock.advance(Millis{1500});
    EXPECT_FALSE(m.running());
    EXPECT_EQ(m.value(), 1.0);

    Motion r;
    int done = 0;
    r.onDone([&] { ++done; });
    r.repeat(Millis{2600}, 3);
    clock.advance(Millis{1300});
    EXPECT_NEAR(r.value(), 0.5, 1e-9);
    clock.advance(Millis{2600});
    EXPECT_NEAR(r.value(), 0.5, 1e-9);  // second breath
    clock.advance(Millis{4000});
    EXPECT_EQ(done, 1);
}

TEST_F(FrameClockTest, DestroyedMotionIsNeverTickedAndAfterFrameRunsOnce) {
    auto* m = new Motion;
    m->animateTo(1.0, Millis{500});
    delete m;
    int after = 0;
    FrameClock::instance().afterFrame([&] { ++after; });
    clock.advance(Millis{600});
    EXPECT_EQ(after, 1);
}
