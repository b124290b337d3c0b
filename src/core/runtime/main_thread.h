// Runs a call on the main thread for a caller on any thread, for objects that
// live on the main thread (their coroutine chains resume there) but are
// reached through thread-safe interfaces such as the key store.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <QCoreApplication>
#include <QThread>

#include "core/runtime/worker.h"

namespace zenfa {

// The main thread did not take the call in time, or the application is going.
struct MainThreadGone : std::runtime_error {
    MainThreadGone() : std::runtime_error("the main thread did not answer") {}
};

// Whether the caller runs on the application's thread (true without an application).
inline bool onMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Calls `fn` at once on the main thread; from any other thread it is posted
// there and the caller waits for its answer at most `limit`, then gets
// MainThreadGone. An exception thrown by `fn` reaches the caller. The main
// thread never waits on a worker, so the wait cannot close a cycle.
template <typename F, typename T = std::invoke_result_t<F&>>
T callOnMainThread(F fn, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (onMainThread()) return fn();
    struct Rendezvous {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
    };
    auto state = std::make_shared<Rendezvous>();
    const bool posted = detail::postToMainThread([state, fn = std::move(fn)]() mutable {
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) fn();
            else state->value.emplace(fn());
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(state->mutex);
        state->error = error;
        state->finished = true;
        state->done.notify_all();
    });
    if (!posted) throw MainThreadGone();
    std::unique_lock lock(state->mutex);
    if (!state->done.wait_for(lock, limit, [&] { return state->finished; })) throw MainThreadGone();
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

}  // namespace zenfa
