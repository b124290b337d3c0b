// A one-shot timer that fires 50 ms after the moment a link view turns, so
// the views redraw exactly then even when nothing else notifies.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/runtime/clock.h"

namespace zenfa {

class LinkClock {
public:
    LinkClock() = default;
    ~LinkClock() { cancel(); }
    LinkClock(const LinkClock&) = delete;
    LinkClock& operator=(const LinkClock&) = delete;

    // Arming again for the same pending time changes nothing (the new
    // callback is not taken); no time only cancels. A past time fires at the
    // next turn of the event loop, without the 50 ms.
    void arm(std::optional<std::int64_t> timeMs, std::function<void()> onFire);
    void cancel();
    std::optional<std::int64_t> armedFor() const { return armedFor_; }

private:
    Clock* clock_ = nullptr;
    Clock::TimerId timer_ = 0;
    std::optional<std::int64_t> armedFor_;
};

}  // namespace zenfa
