// The quiet restart, the restart blocker and the Tor valve.
#include "app/state/tor_valve.h"

#include <gtest/gtest.h>

#include "core/runtime/channels.h"
#include "core/runtime/clock.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;

struct FakeDb final : RunDatabase {
    FakeDb(std::vector<std::string>& log, std::string name, bool fails = false)
        : log(log), name(std::move(name)), fails(fails) {}
    void close() override {
        log.push_back(name);
        if (fails) throw std::runtime_error("busy");
    }
    std::vector<std::string>& log;
    std::string name;
    bool fails;
};

class QuietRestartTest : public ::testing::Test {
protected:
    ~QuietRestartTest() override {
        ChannelRegistry::instance().drop("vesk/restart");
        databasesOfRun() = [] { return std::vector<RunDatabase*>{}; };
    }
    std::vector<std::string> log;
};

TEST_F(QuietRestartTest, EachDatabaseOfTheRunClosesOnceInOrderEvenWhenOneFails) {
    FakeDb everyday(log, "everyday"), decoy(log, "decoy", true), vault(log, "vault");
    databasesOfRun() = [&] { return std::vector<RunDatabase*>{&everyday, &everyday, &vault}; };
    shutDatabases();
    EXPECT_EQ(log, (std::vector<std::string>{"everyday", "vault"}));
    log.clear();
    databasesOfRun() = [&] { return std::vector<RunDatabase*>{&everyday, &decoy, &vault}; };
    shutDatabases();
    EXPECT_EQ(log, (std::vector<std::string>{"everyday", "decoy", "vault"}));
}

TEST_F(QuietRestartTest, NothingClosesUnlessThePlatformArmedTheRestart) {
    FakeDb everyday(log, "everyday");
    databasesOfRun() = [&] { return std::vector<RunDatabase*>{&everyday}; };
    const auto restart = [] {
        std::optional<bool> answer;
        [](std::optional<bool>& a) -> QCoro::Task<> { a = co_await restartQuietly(); }(answer);
        return answer;
    };
    EXPECT_EQ(restart(), false);  // nobody answers "arm"
    auto& channels = ChannelRegistry::instance();
    channels.handle("vesk/restart", "arm", [](const Json&) { return Json(false); });
    EXPECT_EQ(restart(), false);
    EXPECT_TRUE(log.empty());

    channels.handle("vesk/restart", "arm", [](const Json&) { return Json(true); });
    channels.handle("vesk/restart", "end", [](const Json&) { return Json(false); });
    EXPECT_EQ(restart(), false);
    EXPECT_EQ(log, (std::vector<std::string>{"everyday"}));
    channels.handle("vesk/restart", "end", [](const Json&) { return Json(true); });
    EXPECT_EQ(restart(), true);
}

TEST(RestartBlocker, OnlyMovingMediaBlocks) {
    EXPECT_FALSE(mediaMoving({}, {}, {}));
    EXPECT_TRUE(mediaMoving({"out"}, {}, {}));
    EXPECT_TRUE(mediaMoving({}, {{"in", 0.4}}, {}));
    EXPECT_FALSE(mediaMoving({}, {{"in", 0.4}}, {"in"}));
}

QCoro::Task<std::string> answerAfter(std::string answer) {
    co_await sleepFor(1s);
    co_return answer;
}

TEST(TorValveSteps, ReconnectsAreBusyThenRestingAfterOneThatWorked) {
    TestClock clock;
    ScopedClock scope(clock);
    std::string next = "ok";
    int restarts = 0;
    bool blocked = false;
    TorValve valve(TorValve::Callbacks{[&] { return answerAfter(next); }, [&] { return answerAfter("ok"); },
                                       [&]() -> QCoro::Task<> {
                                           ++restarts;
                                           co_return;
                                       },
                                       [&] { return blocked; }, [] { return false; }});
    std::string first, second;
    [](TorValve& v, std::string& out) -> QCoro::Task<> { out = co_await v.tryReconnect(); }(valve, first);
    [](TorValve& v, std::string& out) -> QCoro::Task<> { out = co_await v.tryReconnect(); }(valve, second);
    EXPECT_EQ(second, "busy");
    valve.tryRestart();
    EXPECT_EQ(restarts, 0);  // not while a reconnect runs
    clock.advance(1s);
    EXPECT_EQ(first, "ok");
    [](TorValve& v, std::string& out) -> QCoro::Task<> { out = co_await v.tryReconnect(); }(valve, second);
    EXPECT_EQ(second, "resting");

    clock.advance(60s);
    next = "error: tor";
    [](TorValve& v, std::string& out) -> QCoro::Task<> { out = co_await v.tryReconnect(); }(valve, second);
    clock.advance(1s);
    EXPECT_EQ(second, "error: tor");
    // A failed reconnect may be tried again at once.
    [](TorValve& v, std::string& out) -> QCoro::Task<> { out = co_await v.tryReconnect(); }(valve, second);
    EXPECT_TRUE(valve.busy());
    clock.advance(1s);

    blocked = true;
    valve.tryRestart();
    EXPECT_EQ(restarts, 0);
    blocked = false;
    valve.restartHolds = 1;
    valve.tryRestart();
    EXPECT_EQ(restarts, 0);
    valve.restartHolds = 0;
    valve.tryRestart();
    EXPECT_EQ(restarts, 1);
}

}  // namespace
}  // namespace zenfa

namespace zenfa {
namespace {

TEST(TorValveSteps, AnAutomaticReconnectComesOnlyWhenOneIsDue) {
    TestClock clock;
    ScopedClock scope(clock);
    int autos = 0;
    bool passRuns = false;
    TorValve valve(TorValve::Callbacks{[] { return answerAfter("ok"); },
                                       [&]() -> QCoro::Task<std::string> {
                                           ++autos;
                                           co_return "ok";
                                       },
                                       []() -> QCoro::Task<> { co_return; }, [] { return false; },
                                       [&] { return passRuns; }});
    const std::int64_t lost = clock.nowMs();
    valve.autoTry(false, lost);
    clock.advance(90s);
    valve.autoTry(false, lost);  // lost exactly 90 s ago: not yet
    valve.autoTry(true, lost);
    EXPECT_EQ(autos, 0);
    clock.advance(1s);
    passRuns = true;
    valve.autoTry(false, lost);
    EXPECT_EQ(autos, 0);
    passRuns = false;
    valve.autoTry(false, lost);
    EXPECT_EQ(autos, 1);
    clock.advance(301s);
    valve.autoTry(false, lost);  // the reconnect made since the loss still waits for the link
    EXPECT_EQ(autos, 1);
    const std::int64_t lostAgain = clock.nowMs();
    clock.advance(91s);
    valve.autoTry(false, lostAgain);
    EXPECT_EQ(autos, 2);
}

}  // namespace
}  // namespace zenfa
