#include "core/runtime/worker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/event_loop.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;

// A gate a worker waits at until the test opens it. Workers hold it through a
// shared pointer and a failing test still opens it, so no thread is left
// waiting on a destroyed condition.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return open; });
    }
};

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::string error;
    bool done = false;
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, Outcome<T>& out) {
    try {
        out.value = co_await std::move(task);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    out.done = true;
}

TEST(Worker, ResultReachesTheCallerOnTheMainThread) {
    Outcome<std::string> out;
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workerThread;
    collect(runOnWorker([&] {
                workerThread = std::this_thread::get_id();
                return std::string("ok");
            },
                        10s, std::string("error: test timeout")),
            out);
    ASSERT_TRUE(test::spinUntil([&] { return out.done; }));
    EXPECT_EQ(out.value, "ok");
    EXPECT_NE(workerThread, mainThread);
}

TEST(Worker, TimeOutAnswersAtOnceAndTheLateResultIsDropped) {
    TestClock clock;
    auto gate = std::make_shared<Gate>();
    struct OpenAtEnd {
        std::shared_ptr<Gate> gate;
        ~OpenAtEnd() { gate->release(); }
    } openAtEnd{gate};
    auto finished = std::make_shared<std::atomic<bool>>(false);
    Outcome<std::string> out;
    collect(runOnWorker(
                [gate, finished] {
                    gate->wait();
                    finished->store(true);
                    return std::string("late");
                },
                15s, std::string("error: engine timeout"), clock),
            out);

    clock.advance(14999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(out.done);
    clock.advance(1ms);
    ASSERT_TRUE(out.done) << "the time-out must answer without waiting for the worker";
    EXPECT_EQ(out.value, "error: engine timeout");

    // The worker is still running; it ends on its own and its answer is dropped.
    EXPECT_FALSE(finished->load());
    gate->release();
    ASSERT_TRUE(test::spinUntil([&] { return finished->load(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(out.value, "error: engine timeout");
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Worker, AnAnswerOnTimeCancelsTheTimeOut) {
    TestClock clock;
    Outcome<int> out;
    collect(runOnWorker([] { return 7; }, 5s, -1, clock), out);
    ASSERT_TRUE(test::spinUntil([&] { return out.done; }));
    EXPECT_EQ(out.value, 7);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advance(10s);
    EXPECT_EQ(out.value, 7);
}

TEST(Worker, ErrorsReachTheAwaitingCaller) {
    TestClock clock;
    Outcome<int> out;
    collect(runOnWorker([]() -> int { throw std::runtime_error("engine gone"); }, 5s, -1, clock), out);
    ASSERT_TRUE(test::spinUntil([&] { return out.done; }));
    EXPECT_FALSE(out.value.has_value());
    EXPECT_EQ(out.error, "engine gone");
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Worker, ManyCallsRunAtOnce) {
    constexpr int calls = 64;
    auto gate = std::make_shared<Gate>();
    struct OpenAtEnd {
        std::shared_ptr<Gate> gate;
        ~OpenAtEnd() { gate->release(); }
    } openAtEnd{gate};
    auto started = std::make_shared<std::atomic<int>>(0);
    std::vector<Outcome<int>> outs(calls);
    for (int i = 0; i < calls; ++i) {
        collect(runOnWorker(
                    [gate, started, i] {
                        started->fetch_add(1);
                        gate->wait();
                        return i * i;
                    },
                    30s, -1),
                outs[i]);
    }
    // Every call is running at the same time: none waits for another.
    ASSERT_TRUE(test::spinUntil([&] { return started->load() == calls; }));
    gate->release();
    ASSERT_TRUE(test::spinUntil([&] {
        for (auto& o : outs)
            if (!o.done) return false;
        return true;
    }));
    for (int i = 0; i < calls; ++i) EXPECT_EQ(outs[i].value, i * i);
}

}  // namespace
}  // namespace zenfa
