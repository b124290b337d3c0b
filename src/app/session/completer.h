// A one-shot completion that any number of coroutines can wait for: the
// running job's end, a chain's tail, the containers being open. Copies share
// one state; waiting on a completed one goes on at once.
#pragma once

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace zenfa {

class Completer {
public:
    Completer() : state_(std::make_shared<State>()) {}
    static Completer completed() {
        Completer c;
        c.complete();
        return c;
    }

    bool isCompleted() const { return state_->done; }
    // Resumes every waiter; a second call does nothing.
    void complete() {
        if (state_->done) return;
        state_->done = true;
        auto waiters = std::exchange(state_->waiters, {});
        for (auto handle : waiters) handle.resume();
    }
    bool operator==(const Completer& other) const { return state_ == other.state_; }

private:
    struct State {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    std::shared_ptr<State> state_;
};

}  // namespace zenfa
