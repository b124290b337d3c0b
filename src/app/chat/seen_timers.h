// Timers bound to a view: their jobs run only while the program is in front
// and the view is shown, and never after `dispose`. A job held back while the
// page was covered or the program was in the back beats at once when both
// hold again, told so by `back`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/runtime/clock.h"

namespace zenfa {

class SeenTimers;

// One job of the timers. `poke` asks its wait again and moves an armed wake
// earlier when the wait now answers less (or wakes a sleeping job).
class SeenJob {
public:
    void poke();
    bool armed() const { return timer_.isActive(); }

private:
    friend class SeenTimers;
    using Wait = std::function<std::optional<Millis>()>;
    using Beat = std::function<void(bool back)>;
    SeenJob(SeenTimers& owner, Wait wait, Beat beat, std::optional<Millis> period);
    void plan();
    void fire(bool back);
    void pause();
    void resume();

    SeenTimers& owner_;
    Wait wait_;
    Beat beat_;
    std::optional<Millis> period_;  // set for a periodic job
    Timer timer_;
    std::int64_t dueAt_ = 0;        // steady ms of the armed wake
    bool missed_ = false;           // a wake fell due while paused
    bool stopped_ = false;
};

class SeenTimers {
public:
    SeenTimers() = default;
    ~SeenTimers() { dispose(); }
    SeenTimers(const SeenTimers&) = delete;
    SeenTimers& operator=(const SeenTimers&) = delete;

    // A job that asks `wait` for the delay to its next beat (none: it sleeps
    // until poked) and asks again after each beat.
    SeenJob* until(std::function<std::optional<Millis>()> wait, std::function<void(bool back)> beat);
    // A periodic job; coming back it beats at once when its time passed.
    SeenJob* every(Millis period, std::function<void()> beat);

    // The program came to the front or went to the back; the view was shown or hidden.
    void setFront(bool front);
    void setShown(bool shown);
    bool running() const { return front_ && shown_ && !disposed_; }
    bool front() const { return front_; }
    bool shown() const { return shown_; }
    bool disposed() const { return disposed_; }
    void dispose();

private:
    void moved(bool wasRunning);
    bool front_ = true, shown_ = true, disposed_ = false;
    std::vector<std::unique_ptr<SeenJob>> jobs_;
};

}  // namespace zenfa
