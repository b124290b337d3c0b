#include "app/db/writer_turn.h"

#include <coroutine>
#include <map>
#include <memory>
#include <vector>

#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"

namespace zenfa {

namespace {

struct TurnWaiter {
    std::coroutine_handle<> handle;
    Clock::TimerId timer = 0;
    bool done = false;

    // Resumes the waiter once, from the event loop.
    static void release(const std::shared_ptr<TurnWaiter>& w) {
        if (w->done) return;
        w->done = true;
        if (w->timer) Clock::current().cancel(std::exchange(w->timer, 0));
        detail::postToMainThread([w] { w->handle.resume(); });
    }
};

struct TurnLane {
    bool held = false;
    std::vector<std::shared_ptr<TurnWaiter>> waiting;
};

std::map<const sql::Connection*, TurnLane>& turnLanes() {
    static std::map<const sql::Connection*, TurnLane> map;
    return map;
}

int& turnAwayDepth() {
    static int depth = 0;
    return depth;
}

void releaseTurnWaiters(TurnLane& lane) {
    auto waiting = std::move(lane.waiting);
    lane.waiting.clear();
    for (auto& w : waiting) TurnWaiter::release(w);
}

struct TurnQueue {
    const sql::Connection* connection;
    std::shared_ptr<TurnWaiter> waiter = std::make_shared<TurnWaiter>();
    bool await_ready() const { return !WriterTurn::blocks(*connection); }
    void await_suspend(std::coroutine_handle<> handle) {
        waiter->handle = handle;
        turnLanes()[connection].waiting.push_back(waiter);
        waiter->timer = Clock::current().schedule(Millis(WriterTurn::kMostWaitMs), [w = waiter] {
            w->timer = 0;
            if (w->done) return;
            trace("db: a caller went on inside a held transaction after waiting its most");
            TurnWaiter::release(w);
        });
    }
    void await_resume() {}
};

// Resumes the holder after everything posted before it.
struct TurnBehind {
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        detail::postToMainThread([handle] { handle.resume(); });
    }
    void await_resume() {}
};

}  // namespace

WriterTurn::WriterTurn(sql::Connection& connection) : connection_(&connection) { turnLanes()[connection_].held = true; }

WriterTurn::~WriterTurn() {
    auto it = turnLanes().find(connection_);
    if (it == turnLanes().end()) return;
    releaseTurnWaiters(it->second);
    turnLanes().erase(it);
}

bool WriterTurn::othersWaiting() const {
    auto it = turnLanes().find(connection_);
    return it != turnLanes().end() && !it->second.waiting.empty();
}

QCoro::Task<void> WriterTurn::letOthersIn() {
    const sql::Connection* connection = connection_;
    turnLanes()[connection].held = false;
    releaseTurnWaiters(turnLanes()[connection]);
    co_await TurnBehind{};
    turnLanes()[connection].held = true;
}

WriterTurn::Away::Away() { ++turnAwayDepth(); }
WriterTurn::Away::~Away() { --turnAwayDepth(); }

bool WriterTurn::blocks(const sql::Connection& connection) {
    if (turnAwayDepth() == 0) return false;
    auto it = turnLanes().find(&connection);
    return it != turnLanes().end() && it->second.held;
}

QCoro::Task<void> WriterTurn::wait(const sql::Connection& connection) {
    // One queueing per call: a caller let in goes on even when the holder
    // is away again by the time it runs.
    if (!blocks(connection)) co_return;
    TurnQueue queue{&connection};
    co_await queue;
}

}  // namespace zenfa
