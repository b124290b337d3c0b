#include "app/chat/shots_pacer.h"

namespace zenfa {

void ShotsPacer::want(bool on, bool now) {
    wanted_ = on;
    timer_.stop();
    if (on == current_) return;
    const std::int64_t at = Clock::current().steadyMs();
    const std::int64_t elapsed = changedAt_ ? at - *changedAt_ : kHoldMs;
    if (!on && !now && elapsed < kHoldMs) {
        timer_.start(Millis(kHoldMs - elapsed), false, [this] { apply(wanted_); });
        return;
    }
    apply(on);
}

void ShotsPacer::release() {
    timer_.stop();
    wanted_ = false;
    apply(false);
}

void ShotsPacer::apply(bool on) {
    if (on == current_) return;
    current_ = on;
    changedAt_ = Clock::current().steadyMs();
    set_(on);
}

}  // namespace zenfa
