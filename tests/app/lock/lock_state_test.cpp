// Loading the lock state, PIN checks through the real engine, and the waits
// that follow misses across restarts and clock changes.
#include <gtest/gtest.h>

#include <QDateTime>

#include "app/lock/lock_state.h"
#include "lock_fixture.h"
#include "pin_fixture.h"

namespace zenfa {
namespace {

using test::awaitTask;

// Uptime and boot count as the test sets them.
class HandClock final : public LockClock {
public:
    std::int64_t bootCount() override { return boot; }
    std::int64_t uptimeMs() override { return uptime; }
    std::int64_t boot = 7;
    std::int64_t uptime = 1'000'000;
};

TEST(LockCounters, TheWaitsGrowOnTheRunAndTheBudgetSchedules) {
    // The hold set by each fifth miss of a first run.
    const std::int64_t minutes = 60'000;
    const std::vector<std::int64_t> holds = {30'000,      60'000,      2 * minutes,  5 * minutes,
                                             10 * minutes, 20 * minutes, 40 * minutes, 80 * minutes,
                                             160 * minutes, 320 * minutes, 480 * minutes, 480 * minutes};
    LockCounters c;
    for (std::size_t i = 0; i < holds.size() * 5; ++i) {
        const LockCounters before = c;
        c = c.miss(100, 1);
        if ((i + 1) % 5 == 0) {
            EXPECT_EQ(c.holdLen, holds[i / 5]) << "miss " << i + 1;
            EXPECT_EQ(c.holdStart, 100);
        } else {
            EXPECT_EQ(c.holdLen, before.holdLen) << "miss " << i + 1;
        }
    }
    EXPECT_EQ(runHoldMs(35), 32 * minutes);
    EXPECT_EQ(runHoldMs(100), 32 * minutes);
    // Unanswered tries hold on the run schedule without counting misses.
    LockCounters u;
    for (int i = 0; i < 5; ++i) u = u.unanswered(5, 1);
    EXPECT_EQ(u.holdLen, 30'000);
    EXPECT_EQ(u.run, 0);
    EXPECT_EQ(u.answered().unavail, 0);
}

TEST(LockCounters, AWaitOutlivesARestartAndAClockGoingBack) {
    LockCounters c;
    c.holdStart = 50'000;
    c.holdLen = 600'000;
    c.holdBoot = 3;
    EXPECT_EQ(c.waitLeft(150'000, 3), 500'000);
    // Uptime below the start within one boot: the whole hold.
    EXPECT_EQ(c.waitLeft(10'000, 3), 600'000);
    // Another boot: the whole hold again, from the new start.
    EXPECT_EQ(c.waitLeft(999'999'999, 4), 600'000);
    const LockCounters again = c.rebased(2'000, 4);
    EXPECT_EQ(again.holdStart, 2'000);
    EXPECT_EQ(again.holdBoot, 4);
    EXPECT_EQ(again.waitLeft(302'000, 4), 300'000);
    EXPECT_EQ(c.rebased(2'000, 3), c);
}

TEST(LockCounters, TheStoredFormAndItsFailSafe) {
    LockCounters c;
    c.run = 3;
    c.budget = 21;
    c.holdStart = 4;
    c.holdLen = 5;
    c.holdBoot = 6;
    c.quiet = true;
    EXPECT_EQ(c.encode(), R"({"r":3,"b":21,"hs":4,"hl":5,"hb":6,"q":true})");
    c.unavail = 2;
    EXPECT_EQ(LockCounters::parse(c.encode()), c);
    EXPECT_EQ(LockCounters::parse(std::nullopt), LockCounters{});
    EXPECT_EQ(LockCounters::parse("{}").holdBoot, -1);
    for (const char* broken : {"[]", "not json", R"({"r":"3"})", R"({"hl":null})"}) {
        const LockCounters safe = LockCounters::parse(std::string(broken));
        EXPECT_EQ(safe.holdLen, 300'000) << broken;
        EXPECT_EQ(safe.budget, 20) << broken;
        EXPECT_EQ(safe.holdBoot, -1) << broken;
    }
}

class LockStateTest : public ::testing::Test {
protected:
    LockStateTest() : engine(test::realPinEngine()), clock(std::make_shared<HandClock>()) {
        // The app and panic PINs in the everyday slots, a decoy and a vault.
        test::keepFourPins(*engine, *f.keys, std::string(64, 'e'));
    }
    std::unique_ptr<LockState> started() {
        auto state = std::make_unique<LockState>(engine, clock);
        state->opener = [this](PinResult r, std::optional<std::string> key) -> QCoro::Task<void> {
            opened.push_back(std::to_string(int(r)) + (key ? ":" + *key : ""));
            if (key && failVault) throw std::runtime_error("vault shut");
            co_return;
        };
        state->decoyReady = [this] { return decoyReady; };
        awaitTask(state->load());
        return state;
    }
    LockCounters stored() { return LockCounters::parse(f.keys->read("vesk.lock.state")); }

    test::LockFixture f;
    std::shared_ptr<FfiPinEngine> engine;
    std::shared_ptr<HandClock> clock;
    std::vector<std::string> opened;
    bool decoyReady = true;
    bool failVault = false;
};

TEST_F(LockStateTest, EachPinOpensItsSideAndTheCountersFollow) {
    auto state = started();
    EXPECT_TRUE(state->countsLocked());
    EXPECT_EQ(awaitTask(state->verifyPin("9999")), PinResult::invalid);
    EXPECT_EQ(stored().run, 1);
    EXPECT_EQ(awaitTask(state->verifyPin("3333")), PinResult::decoy);
    EXPECT_EQ(stored().run, 0);
    EXPECT_EQ(stored().budget, 1);
    EXPECT_TRUE(stored().quiet);
    EXPECT_TRUE(awaitTask(quietNow()));
    EXPECT_FALSE(state->countsLocked());
    EXPECT_EQ(awaitTask(state->verifyPin("4444")), PinResult::vault);
    EXPECT_EQ(stored(), LockCounters{});
    EXPECT_EQ(awaitTask(state->verifyPin("1111")), PinResult::normal);
    EXPECT_EQ(awaitTask(state->verifyPin("2222")), PinResult::panic);
    EXPECT_EQ(opened, (std::vector<std::string>{"1", "2:" + std::string(64, 'e'), "0"}));

    // A decoy PIN while the decoy is not ready is a miss; a vault that does
    // not open leaves the everyday side open.
    decoyReady = false;
    EXPECT_EQ(awaitTask(state->verifyPin("3333")), PinResult::invalid);
    EXPECT_EQ(stored().run, 1);
    failVault = true;
    EXPECT_EQ(awaitTask(state->verifyPin("4444")), PinResult::normal);
    EXPECT_EQ(opened.back(), "0");
}

TEST_F(LockStateTest, TheFifthMissHoldsAndTheHoldSurvivesARestartAndAClockSetBack) {
    auto state = started();
    const std::int64_t began = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(awaitTask(state->verifyPin("0000")), PinResult::invalid);
    EXPECT_EQ(state->throttleLeftMs(), 0);
    EXPECT_EQ(awaitTask(state->verifyPin("0000")), PinResult::invalid);
    EXPECT_GT(state->throttleLeftMs(), 29'000);
    // Every verification takes at least 450 ms.
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - began, 5 * 450);

    // During the wait the app PIN does not open and counts nothing; the
    // panic PIN still answers.
    const LockCounters held = stored();
    EXPECT_EQ(awaitTask(state->verifyPin("1111")), PinResult::throttled);
    EXPECT_EQ(stored(), held);
    EXPECT_EQ(awaitTask(state->verifyPin("2222")), PinResult::panic);
    EXPECT_EQ(stored(), held);

    // The program starts again 10 s later: 20 s are left.
    clock->uptime += 10'000;
    auto restarted = started();
    EXPECT_NEAR(restarted->throttleLeftMs(), 20'000, 1'000);
    EXPECT_EQ(awaitTask(restarted->verifyPin("1111")), PinResult::throttled);
    // The system restarts: the whole hold again, however the clocks stand.
    clock->boot += 1;
    clock->uptime = 5'000;
    auto rebooted = started();
    EXPECT_EQ(awaitTask(rebooted->verifyPin("1111")), PinResult::throttled);
    EXPECT_EQ(stored().holdStart, 5'000);
    clock->uptime += 29'000;
    EXPECT_EQ(awaitTask(rebooted->verifyPin("1111")), PinResult::throttled);
    clock->uptime += 1'000;
    EXPECT_EQ(awaitTask(rebooted->verifyPin("1111")), PinResult::normal);
    EXPECT_EQ(stored(), LockCounters{});
}

TEST_F(LockStateTest, APinChangingStepSpendsATryFirst) {
    auto state = started();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(awaitTask(state->setTry()));
    EXPECT_TRUE(awaitTask(state->setTry()));
    EXPECT_EQ(stored().run, 5);
    EXPECT_FALSE(awaitTask(state->setTry()));
    EXPECT_EQ(stored().run, 5);
}

TEST_F(LockStateTest, LoadingTurnsOldKeysIntoTheCurrentForms) {
    f.keys->remove("vesk.lock.flags");
    f.keys->write("vesk.lock.flags", "1000");
    f.keys->write("vesk.lock.panic_enabled", "true");
    f.keys->write("vesk.lock.set.wipe", "true");
    f.keys->write("vesk.lock.misses", "7");
    f.keys->write("vesk.lock.until", "1");
    auto state = started();
    EXPECT_TRUE(state->panicOn);
    EXPECT_TRUE(state->wipeSlotSet);
    EXPECT_EQ(*f.keys->read("vesk.lock.flags"), "10001");
    EXPECT_EQ(*f.keys->read("vesk.lock.biometric"), "false");
    for (const char* gone : {"vesk.lock.panic_enabled", "vesk.lock.set.wipe", "vesk.lock.misses", "vesk.lock.until"})
        EXPECT_FALSE(f.keys->read(gone)) << gone;
    EXPECT_EQ(stored().run, 7);
    EXPECT_EQ(stored().budget, 7);
    EXPECT_EQ(stored().holdLen, 0);
    EXPECT_TRUE(state->countsLocked());
    EXPECT_TRUE(awaitTask(pinTableKept()));
}

TEST_F(LockStateTest, WithNothingStoredTheAppOpensAndAPinStillGoesThroughTheEngine) {
    for (const std::string& key : f.keys->keys()) f.keys->remove(key);
    auto state = started();
    EXPECT_FALSE(state->countsLocked());
    EXPECT_TRUE(state->standInTable);
    EXPECT_FALSE(awaitTask(pinTableKept()));
    EXPECT_EQ(awaitTask(state->verifyPin("1111")), PinResult::invalid);
    EXPECT_EQ(stored().run, 1);
}

}  // namespace
}  // namespace zenfa
