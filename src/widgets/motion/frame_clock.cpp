// The frame clock and the motions it ticks.
#include "widgets/motion/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace zenfa::motion {
namespace {
bool gStill = false;
bool gAccessible = false;
}  // namespace

bool motionStill() { return gStill; }
void setMotionStill(bool still) { gStill = still; }
bool accessibleNavigation() { return gAccessible; }
void setAccessibleNavigation(bool on) { gAccessible = on; }
Millis stillOr(Millis ms) { return gStill ? Millis{0} : ms; }

FrameClock& FrameClock::instance() {
    static FrameClock clock;
    return clock;
}

void FrameClock::afterFrame(std::function<void()> fn) {
    afterFrame_.push_back(std::move(fn));
    ensureTicking();
}

void FrameClock::attach(Motion* m) {
    if (std::find(running_.begin(), running_.end(), m) == running_.end()) running_.push_back(m);
    ensureTicking();
}

void FrameClock::detach(Motion* m) {
    auto it = std::find(running_.begin(), running_.end(), m);
    if (it != running_.end()) *it = nullptr;  // compacted after the tick
}

void FrameClock::ensureTicking() {
    Clock& clock = Clock::current();
    if (timer_ != 0 && timerClock_ == &clock) return;
    // A test may have swapped clocks; a timer left on the old one (which may
    // be gone) is abandoned, never touched.
    timerClock_ = &clock;
    const std::uint64_t generation = ++generation_;
    timer_ = clock.schedule(kFrame, [this, generation] {
        if (generation != generation_) return;
        timer_ = 0;
        tick();
    });
}

void FrameClock::tick() {
    ++frames_;
    // Motions may start or stop others while ticking: walk a snapshot.
    const std::vector<Motion*> now = running_;
    for (Motion* m : now) {
        if (m && std::find(running_.begin(), running_.end(), m) != running_.end()) m->frame();
    }
    running_.erase(std::remove(running_.begin(), running_.end(), nullptr), running_.end());
    std::vector<std::function<void()>> after;
    after.swap(afterFrame_);
    for (auto& fn : after) fn();
    if (!running_.empty() || !afterFrame_.empty()) ensureTicking();
}

Motion::Motion(double initial) : from_(initial), to_(initial), rest_(initial) {}

Motion::~Motion() { FrameClock::instance().detach(this); }

std::int64_t Motion::now() const { return Clock::current().steadyMs(); }

void Motion::animateTo(double target, Millis duration, Curve curve) {
    run(value(), target, duration, std::move(curve));
}

void Motion::run(double from, double to, Millis duration, Curve curve) {
    kind_ = Kind::Tween;
    reversing_ = to < from;
    from_ = from;
    to_ = to;
    curve_ = std::move(curve);
    spring_.reset();
    durationMs_ = duration.count();
    startMs_ = now();
    if (durationMs_ <= 0) {
        rest_ = to;
        running_ = false;
        FrameClock::instance().detach(this);
        if (onChange_) onChange_();
        if (onDone_) onDone_();
        return;
    }
    running_ = true;
    FrameClock::instance().attach(this);
    if (onChange_) onChange_();
}

void Motion::runSpring(SpringSim sim) {
    kind_ = Kind::Spring;
    from_ = value();
    to_ = sim.end();
    reversing_ = to_ < from_;
    spring_ = sim;
    startMs_ = now();
    running_ = true;
    FrameClock::instance().attach(this);
}

void Motion::repeat(Millis period, int times) {
    kind_ = Kind::Repeat;
    from_ = 0.0;
    to_ = 1.0;
    reversing_ = false;
    curve_ = linear;
    durationMs_ = std::max<std::int64_t>(1, period.count());
    times_ = times;
    startMs_ = now();
    running_ = true;
    FrameClock::instance().attach(this);
}

void Motion::jumpTo(double v) {
    running_ = false;
    spring_.reset();
    from_ = to_ = rest_ = v;
    FrameClock::instance().detach(this);
    if (onChange_) onChange_();
}

void Motion::stop() {
    if (!running_) return;
    rest_ = value();
    running_ = false;
    FrameClock::instance().detach(this);
}

double Motion::progress(std::int64_t t) const {
    return durationMs_ <= 0 ? 1.0 : std::clamp(double(t - startMs_) / double(durationMs_), 0.0, 1.0);
}

double Motion::value() const {
    if (!running_) return rest_;
    const std::int64_t t = now();
    switch (kind_) {
        case Kind::Spring: return spring_->x(double(t - startMs_) / 1000.0);
        case Kind::Repeat: {
            const std::int64_t elapsed = t - startMs_;
            if (times_ > 0 && elapsed >= durationMs_ * times_) return 1.0;
            return double(elapsed % durationMs_) / double(durationMs_);
        }
        case Kind::Tween: break;
    }
    const double p = progress(t);
    return from_ + (to_ - from_) * curve_(p);
}

void Motion::frame() {
    const std::int64_t t = now();
    bool done = false;
    switch (kind_) {
        case Kind::Tween: done = t - startMs_ >= durationMs_; break;
        case Kind::Spring: done = spring_->isDone(double(t - startMs_) / 1000.0); break;
        case Kind::Repeat: done = times_ > 0 && t - startMs_ >= durationMs_ * times_; break;
    }
    if (done) {
        rest_ = to_;
        running_ = false;
        spring_.reset();
        FrameClock::instance().detach(this);
    }
    if (onChange_) onChange_();
    if (done && onDone_) onDone_();
}

}  // namespace zenfa::motion
