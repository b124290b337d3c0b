// The one source of time and timers for the program.
//
// Everything that waits (time-outs, periodic ticks, animations that need wall
// time) asks `Clock::current()`, so tests can install a `TestClock` and drive
// time by hand instead of sleeping. Timers fire on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include <QCoroTask>

namespace zenfa {

using Millis = std::chrono::milliseconds;

class Clock {
public:
    using Callback = std::function<void()>;
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    // Wall-clock milliseconds since the Unix epoch.
    virtual std::int64_t nowMs() const = 0;
    // Milliseconds on a clock that never goes back; only differences mean anything.
    virtual std::int64_t steadyMs() const = 0;

    // Runs `callback` once after `delay`. Ids are never 0 and never reused.
    virtual TimerId schedule(Millis delay, Callback callback) = 0;
    // Cancelling an unknown or already fired timer does nothing.
    virtual void cancel(TimerId id) = 0;

    // The clock in force; the system clock unless a test installed another.
    static Clock& current();
    // Installs `clock` (not owned) as the current one; nullptr restores the system clock.
    static void install(Clock* clock);
};

// Real time through Qt timers on the calling (main) thread.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    std::int64_t nowMs() const override;
    std::int64_t steadyMs() const override;
    TimerId schedule(Millis delay, Callback callback) override;
    void cancel(TimerId id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Time that moves only when a test says so. Timers fire inside `advance`, in
// the order of their due times (ties in the order they were scheduled).
class TestClock final : public Clock {
public:
    explicit TestClock(std::int64_t startWallMs = 1'800'000'000'000);
    std::int64_t nowMs() const override { return wallStart_ + elapsed_; }
    std::int64_t steadyMs() const override { return elapsed_; }
    TimerId schedule(Millis delay, Callback callback) override;
    void cancel(TimerId id) override;

    // Moves time forward by `by`, firing every timer that falls due on the way,
    // including timers that those timers schedule within the window.
    void advance(Millis by);
    std::size_t pendingTimers() const { return due_.size(); }

private:
    std::int64_t wallStart_;
    std::int64_t elapsed_ = 0;
    TimerId nextId_ = 1;
    std::multimap<std::pair<std::int64_t, TimerId>, Callback> due_;
    std::unordered_map<TimerId, std::int64_t> dueOf_;
};

// Installs a clock for the lifetime of a scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) { Clock::install(&clock); }
    ~ScopedClock() { Clock::install(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// A single-shot or repeating timer that stops when destroyed.
class Timer {
public:
    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(Millis interval, bool repeat, Clock::Callback callback, Clock& clock = Clock::current());
    void stop();
    bool isActive() const { return state_ != nullptr; }

private:
    struct State;
    void arm();
    std::shared_ptr<State> state_;
};

// Suspends the calling coroutine for `delay` on `clock`.
QCoro::Task<> sleepFor(Millis delay, Clock& clock = Clock::current());

}  // namespace zenfa
