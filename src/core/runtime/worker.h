// Short-lived workers with a time-out.
//
// `runOnWorker` runs a callable on a new detached thread and resumes the
// awaiting coroutine on the main thread with its result. When the time-out
// passes first, the caller gets the given time-out answer at once; the worker
// runs on to its end and its late result is dropped. An exception thrown by the
// callable reaches the awaiting caller. One thread per call keeps a hung call
// from holding up any other.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QCoroTask>

#include "core/runtime/clock.h"

namespace zenfa {

namespace detail {

// Remembers the running application as the one answers go to; called on the
// main thread before a worker starts.
void watchApplication();
// Posts `fn` to the main thread's event loop; dropped (answering false) when
// no application was watched yet or it has begun to shut down.
bool postToMainThread(std::function<void()> fn);

template <typename T>
struct WorkerRendezvous {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool settled = false;
    Clock* clock = nullptr;
    Clock::TimerId timeoutTimer = 0;

    // Runs on the main thread only, so the first settle wins without locking.
    void settle(std::optional<T> v, std::exception_ptr e) {
        if (settled) return;
        settled = true;
        if (timeoutTimer) clock->cancel(std::exchange(timeoutTimer, 0));
        value = std::move(v);
        error = e;
        if (waiter) std::exchange(waiter, nullptr).resume();
    }
};

// Holds a plain pointer: the coroutine frame keeps the rendezvous alive, and
// g++ 12 may destroy temporaries of a co_await expression twice, which would
// break a reference count held here.
template <typename T>
struct WorkerAwaiter {
    WorkerRendezvous<T>* state;
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    T await_resume() {
        if (state->error) std::rethrow_exception(state->error);
        return std::move(*state->value);
    }
};

// Starts `work` on a new detached thread; its outcome settles `state` on the main thread.
template <typename T, typename F>
void startWorker(const std::shared_ptr<WorkerRendezvous<T>>& state, F work) {
    watchApplication();
    std::thread([state, work = std::move(work)]() mutable {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        postToMainThread([state, value = std::move(value), error]() mutable { state->settle(std::move(value), error); });
    }).detach();
}
}  // namespace detail

template <typename F, typename T = std::invoke_result_t<F&>>
QCoro::Task<T> runOnWorker(F work, Millis timeout, T onTimeout, Clock& clock = Clock::current()) {
    static_assert(!std::is_void_v<T>, "a worker call answers a value");
    auto state = std::make_shared<detail::WorkerRendezvous<T>>();
    state->clock = &clock;
    detail::startWorker(state, std::move(work));
    state->timeoutTimer = clock.schedule(timeout, [state, onTimeout = std::move(onTimeout)]() mutable {
        state->timeoutTimer = 0;
        state->settle(std::move(onTimeout), nullptr);
    });
    detail::WorkerAwaiter<T> awaiter{state.get()};
    T result = co_await awaiter;
    co_return result;
}

// As above without a time-out: the caller waits as long as the work takes.
template <typename F, typename T = std::invoke_result_t<F&>>
QCoro::Task<T> runOnWorker(F work) {
    static_assert(!std::is_void_v<T>, "a worker call answers a value");
    auto state = std::make_shared<detail::WorkerRendezvous<T>>();
    detail::startWorker(state, std::move(work));
    detail::WorkerAwaiter<T> awaiter{state.get()};
    T result = co_await awaiter;
    co_return result;
}

}  // namespace zenfa
