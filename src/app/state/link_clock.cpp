#include "app/state/link_clock.h"

namespace zenfa {

void LinkClock::arm(std::optional<std::int64_t> timeMs, std::function<void()> onFire) {
    if (timeMs && armedFor_ == timeMs && timer_) return;
    cancel();
    if (!timeMs) return;
    clock_ = &Clock::current();
    const std::int64_t wait = *timeMs - clock_->nowMs();
    const Millis delay(wait <= 0 ? 0 : wait + 50);
    armedFor_ = timeMs;
    timer_ = clock_->schedule(delay, [this, onFire = std::move(onFire)] {
        timer_ = 0;
        armedFor_.reset();
        onFire();
    });
}

void LinkClock::cancel() {
    if (timer_ && clock_) clock_->cancel(timer_);
    timer_ = 0;
    armedFor_.reset();
}

}  // namespace zenfa
