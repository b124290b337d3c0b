// Turns a page's wish to block screen capture into holds on the window's
// secure state without flicker: a block starts at once, a lift waits until
// the block has stood for 5 s (a quick flip back cancels the lift), and one
// pacer holds at most one block at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/runtime/clock.h"

namespace zenfa {

class ShotsPacer {
public:
    static constexpr std::int64_t kHoldMs = 5000;

    // `set` adds one hold for true and removes one for false.
    explicit ShotsPacer(std::function<void(bool on)> set) : set_(std::move(set)) {}
    ~ShotsPacer() { timer_.stop(); }

    // Asks for a blocked (true) or free (false) window; `now` lifts without waiting.
    void want(bool on, bool now = false);
    // Lifts the block at once.
    void release();
    bool current() const { return current_; }
    bool wanted() const { return wanted_; }
    bool liftPending() const { return timer_.isActive(); }

private:
    void apply(bool on);

    std::function<void(bool on)> set_;
    bool current_ = false, wanted_ = false;
    std::optional<std::int64_t> changedAt_;  // steady ms
    Timer timer_;
};

}  // namespace zenfa
