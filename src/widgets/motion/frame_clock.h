// One frame clock that ticks every running animation.
//
// A `Motion` is a value that runs from/to over a duration along a curve (or
// follows a spring); views read `value()` in paintEvent. Values are computed
// from `Clock::current()`, so a `TestClock` drives every animation exactly.
// The frame clock only ticks while something runs: it tells each running
// motion that a frame passed (so its view repaints) and ends finished ones.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/runtime/clock.h"
#include "widgets/motion/curves.h"

namespace zenfa::motion {

// Reduced motion: true when the platform (or the user) asks for no animations.
bool motionStill();
void setMotionStill(bool still);
// Accessible navigation (a screen reader drives the interface).
bool accessibleNavigation();
void setAccessibleNavigation(bool on);

// `ms`, or 0 when motion is still.
Millis stillOr(Millis ms);

class Motion;

class FrameClock {
public:
    static FrameClock& instance();
    static constexpr Millis kFrame{16};

    // Runs `fn` once after the next frame (a frame is scheduled if none is).
    void afterFrame(std::function<void()> fn);
    // Frames ticked since the start of the program.
    std::uint64_t frames() const { return frames_; }

private:
    friend class Motion;
    void attach(Motion* m);
    void detach(Motion* m);
    void ensureTicking();
    void tick();

    std::vector<Motion*> running_;
    std::vector<std::function<void()>> afterFrame_;
    Clock::TimerId timer_ = 0;
    Clock* timerClock_ = nullptr;
    std::uint64_t frames_ = 0;
    std::uint64_t generation_ = 0;
};

// A value driven by the frame clock. Not copyable; detaches when destroyed.
class Motion {
public:
    using Listener = std::function<void()>;

    explicit Motion(double initial = 0.0);
    ~Motion();
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;

    // Runs from the current value to `target`.
    void animateTo(double target, Millis duration, Curve curve = linear);
    // Runs from `from` to `to`.
    void run(double from, double to, Millis duration, Curve curve = linear);
    // Settles with a spring simulation (its own time, no duration).
    void runSpring(SpringSim sim);
    // Repeats 0 -> 1 every `period` until stopped (`times` = 0 forever).
    void repeat(Millis period, int times = 0);
    // Jumps and stops.
    void jumpTo(double value);
    void stop();

    double value() const;
    bool running() const { return running_; }
    // True while the last run goes towards a smaller value.
    bool reversing() const { return reversing_; }
    double target() const { return to_; }

    // Called after every frame while running, and after every jump.
    void onChange(Listener fn) { onChange_ = std::move(fn); }
    // Called once when a run reaches its end (not when stopped or jumped).
    void onDone(Listener fn) { onDone_ = std::move(fn); }

private:
    friend class FrameClock;
    void frame();
    double progress(std::int64_t now) const;
    std::int64_t now() const;

    enum class Kind { Tween, Spring, Repeat };
    Kind kind_ = Kind::Tween;
    double from_ = 0.0, to_ = 0.0, rest_ = 0.0;
    std::int64_t startMs_ = 0, durationMs_ = 0;
    int times_ = 0;
    Curve curve_ = linear;
    std::optional<SpringSim> spring_;
    bool running_ = false, reversing_ = false;
    Listener onChange_, onDone_;
};

}  // namespace zenfa::motion
