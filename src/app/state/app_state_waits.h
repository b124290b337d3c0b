// Waits of the application state: an open completer that coroutines await
// until it is completed once, and the head of a chain of jobs.
#pragma once

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

#include <QCoroTask>

namespace zenfa {

// Completed at most once; every waiter, earlier or later, goes on then.
// Main thread only.
class Completer {
public:
    bool isCompleted() const { return state_->done; }
    // Completes and lets every waiter go on, in the order they came. A second
    // call does nothing.
    void complete() {
        if (state_->done) return;
        state_->done = true;
        auto waiters = std::exchange(state_->waiters, {});
        for (auto h : waiters) h.resume();
    }
    // Completes when the completer is (at once when it is already).
    QCoro::Task<> wait() const {
        auto state = state_;
        co_await Awaiter{state.get()};
    }

private:
    struct State {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    // A plain pointer: the waiting frame keeps the state alive.
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace zenfa
