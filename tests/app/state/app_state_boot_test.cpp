// The boot of the application state against real databases in a temporary
// folder and the real engine, without Tor: the engine start is answered by
// the test.
#include "app/state/app_state_boot.h"

#include <gtest/gtest.h>

#include <thread>

#include <QScopeGuard>

#include <sys/stat.h>
#include <utime.h>

#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/lock_fixture.h"
#include "app/lock/vesk_container.h"
#include "app/lock/wipe.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_start.h"
#include "core/native/native_libs.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "boot_run.h"
#include "support/event_loop.h"
#include "support/test_paths.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;

class BootTest : public ::testing::Test {
protected:
    BootTest() {
        setDocumentsFolder(f.docs);
        setEverydayDb(nullptr);  // a new process: the database is made afresh in this folder
        // A fresh install that already chose its bridges, so the boot does not
        // wait for the first-run question.
        f.keys->write("bridge_mode", "direct");
    }
    ~BootTest() override {
        setEverydayDb(nullptr);
        setDocumentsFolder({});
    }

    std::unique_ptr<AppState> made() {
        auto state = std::make_unique<AppState>();
        BootSteps& steps = state->boot().steps();
        steps.startEngineIn = [this](std::string folder) -> QCoro::Task<std::string> {
            startedIn.push_back(folder);
            co_return startAnswer;
        };
        return state;
    }

    // Boots and waits until the state is ready or the boot failed.
    static bool booted(AppState& state) {
        bool ended = false;
        test::startBoot(state, ended);
        // The Signal bootstrap runs beside the boot; it has ended too before the test goes on.
        return test::spinUntil(
                   [&] {
                       return ended && state.signalReady.isCompleted() && !state.boot().signalBooting() &&
                              (state.bootError || state.containersOpened.isCompleted());
                   },
                   60s) &&
               state.ready;
    }

    test::LockFixture f;
    std::vector<std::string> startedIn;
    std::string startAnswer = "error: tor not in tests";
};

TEST_F(BootTest, MakesTheIdentityOnTheFirstStartAndLoadsItOnTheNext) {
    std::string id;
    // What a decoy that was never set up left behind goes at start.
    test::LockFixture::put(f.doc("media_k2/a.jpg"), "picture");
    {
        auto state = made();
        ASSERT_TRUE(booted(*state)) << state->bootError.value_or("");
        id = state->myId;
        EXPECT_FALSE(id.empty());
        EXPECT_FALSE(state->identityRestored);
        ASSERT_TRUE(state->mainKeys);
        EXPECT_EQ(state->mainKeys->edPriv.size(), 64u);
        EXPECT_FALSE(state->onboardingDone);
        EXPECT_TRUE(state->boot().timers().watchStart);
        EXPECT_TRUE(state->boot().timersRunning());
        EXPECT_TRUE(test::spinUntil([&] { return state->containersOpened.isCompleted(); }, 60s));
        EXPECT_FALSE(test::LockFixture::there(f.doc("media_k2/a.jpg")));
        // The engine was started in the documents folder; its error left no onion.
        ASSERT_FALSE(startedIn.empty());
        EXPECT_EQ(startedIn.front(), f.docs);
        EXPECT_EQ(state->onion, "");
    }
    f.keys->write("onboarding_done", "true");
    setEverydayDb(nullptr);
    auto again = made();
    ASSERT_TRUE(booted(*again)) << again->bootError.value_or("");
    EXPECT_EQ(again->myId, id);
    EXPECT_TRUE(again->identityRestored);
    EXPECT_TRUE(again->onboardingDone);
}

TEST_F(BootTest, AMovedInstallationStopsAfterReadyWithNothingStarted) {
    f.prefs->write("moved.at", "1700000000");
    auto state = made();
    ASSERT_TRUE(booted(*state)) << state->bootError.value_or("");
    EXPECT_TRUE(state->moved);
    EXPECT_FALSE(state->booting);
    EXPECT_TRUE(state->signalReady.isCompleted());
    EXPECT_FALSE(state->boot().timersRunning());
    EXPECT_TRUE(startedIn.empty());
    EXPECT_EQ(state->bootStatus, "");
}

TEST_F(BootTest, AMissingLibraryFailsTheBootAndARetryBootsAgain) {
    struct Case {
        const char* name;
        bool engine;
    };
    for (const Case c : {Case{"engine", true}, Case{"signal", false}}) {
        SCOPED_TRACE(c.name);
        auto state = made();
        std::unique_ptr<VeskEngine> broken;
        if (c.engine)
            state->boot().steps().engine = [&]() -> VeskEngine& {
                broken = std::make_unique<VeskEngine>(f.root.file("libvesk.so"));
                return *broken;
            };
        else
            state->boot().steps().signalLibrary = [&] { NativeLibrary::open(f.root.file("libzenfa_signal.so")); };
        EXPECT_FALSE(booted(*state));
        ASSERT_TRUE(state->bootError);
        EXPECT_FALSE(state->keyStoreStuck);
        EXPECT_FALSE(state->booting);
        EXPECT_TRUE(state->signalReady.isCompleted());
        EXPECT_FALSE(state->boot().timersRunning());

        state->boot().steps().engine = nullptr;
        state->boot().steps().signalLibrary = nullptr;
        bool ended = false;
        [](AppState& s, bool& e) -> QCoro::Task<> {
            auto retrying = s.boot().retryBoot();
            co_await std::move(retrying);
            e = true;
        }(*state, ended);
        ASSERT_TRUE(test::spinUntil(
            [&] { return ended && !state->boot().signalBooting() && state->containersOpened.isCompleted(); }, 60s));
        EXPECT_TRUE(state->ready) << state->bootError.value_or("");
        EXPECT_FALSE(state->bootError);
    }
}

TEST_F(BootTest, TheTimersTickWithTheirPeriodsAndStandStillOnceAWipeBegan) {
    TestClock clock;
    ScopedClock scoped(clock);
    // The databases made under the test clock keep timers on it: they go first.
    const auto dropDatabases = qScopeGuard([] { setEverydayDb(nullptr); });
    auto state = made();
    int beats = 0, unseals = 0, burns = 0;
    BootSteps& steps = state->boot().steps();
    steps.beat = [&] { ++beats; };
    steps.unseal = [&]() -> QCoro::Task<> {
        ++unseals;
        co_return;
    };
    steps.sweepBurns = [&](bool) -> QCoro::Task<int> {
        ++burns;
        co_return 0;
    };
    bool ended = false;
    test::startBoot(*state, ended);
    // The boot's own pauses move with the test clock, at most five times as
    // fast as real time: racing ahead would time out the key store's real
    // worker on a loaded machine.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            if (!ended || !state->signalReady.isCompleted()) {
                std::this_thread::sleep_for(1ms);
                clock.advance(5ms);
            }
            return ended && state->signalReady.isCompleted();
        },
        60s));
    ASSERT_TRUE(state->ready) << state->bootError.value_or("");
    const auto ticked = [&] { return state->boot().timers(); };
    const std::int64_t watch0 = ticked().watchTicks, sweep0 = ticked().sweepTicks;
    const int beats0 = beats, unseals0 = unseals;

    for (int i = 0; i < 10; ++i) {
        clock.advance(1s);
        test::spinUntil([&] { return !state->relayPolling && !state->onionDraining; });
    }
    EXPECT_EQ(ticked().watchTicks - watch0, 10);
    EXPECT_EQ(ticked().sweepTicks - sweep0, 2);
    EXPECT_EQ(beats - beats0, 10);
    EXPECT_EQ(unseals - unseals0, 10);
    // Every sweep tick burns once.
    test::spinUntil([&] { return burns == ticked().sweepTicks; });
    EXPECT_EQ(burns, ticked().sweepTicks);
    const int burnsBefore = burns;

    state->wipeBegun = true;
    clock.advance(10s);
    test::spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(ticked().watchTicks - watch0, 10);
    EXPECT_EQ(ticked().sweepTicks - sweep0, 2);
    EXPECT_EQ(beats - beats0, 10);
    EXPECT_EQ(burns, burnsBefore);
}

TEST_F(BootTest, TwelveFailedBurnSweepsInARowShowOneToast) {
    auto state = made();
    std::vector<std::string> toasts;
    BootSteps& steps = state->boot().steps();
    steps.toast = [&](const std::string& text) { toasts.push_back(text); };
    steps.sweepBurns = [](bool) -> QCoro::Task<int> {
        throw std::runtime_error("busy");
        co_return 0;
    };
    for (int i = 0; i < 30; ++i) test::awaitTask(state->boot().sweepTick());
    EXPECT_EQ(toasts, std::vector<std::string>{"Timed messages are not clearing. Restart Zenfa"});
}

TEST_F(BootTest, TheTidyShredsOldUnnamedMediaUnlessTheVaultRepairFailed) {
    auto state = made();
    const std::string media = f.doc("media");
    test::LockFixture::put(media + "/old.jpg", "old");
    test::LockFixture::put(media + "/young.jpg", "young");
    const std::int64_t now = Clock::current().nowMs();
    utimbuf old{};
    old.actime = old.modtime = time_t((now - 3'600'000) / 1000);
    ASSERT_EQ(utime((media + "/old.jpg").c_str(), &old), 0);

    bool repairFails = true;
    int swept = 0;
    BootSteps& steps = state->boot().steps();
    steps.repairVaultMoves = [&]() -> QCoro::Task<> {
        if (repairFails) throw std::runtime_error("vault busy");
        co_return;
    };
    auto mediaSweep = steps.sweepUnnamedMedia;
    steps.sweepUnnamedMedia = [&, mediaSweep](std::int64_t cut) -> QCoro::Task<> {
        ++swept;
        auto sweeping = mediaSweep(cut);
        co_await std::move(sweeping);
    };
    test::awaitTask(state->boot().tidyAtStart(now));
    EXPECT_EQ(swept, 0);
    EXPECT_TRUE(test::LockFixture::there(media + "/old.jpg"));

    repairFails = false;
    test::awaitTask(state->boot().tidyAtStart(now));
    EXPECT_EQ(swept, 1);
    EXPECT_TRUE(test::spinUntil([&] { return !test::LockFixture::there(media + "/old.jpg") && !tidyShredding(); }));
    EXPECT_TRUE(test::LockFixture::there(media + "/young.jpg"));
}

TEST(BootHelpers, HexDecodesPairsAndDropsAnOddTail) {
    EXPECT_EQ(AppStateBoot::hexDecode("00ff10A"), (std::vector<std::uint8_t>{0x00, 0xff, 0x10}));
    EXPECT_EQ(AppStateBoot::hexDecode(""), std::vector<std::uint8_t>{});
    EXPECT_EQ(AppStateBoot::hexDecode("0g12"), std::vector<std::uint8_t>{});
}

TEST(BootHelpers, DrainArgumentsTakeOnlyWhatTheyKnow) {
    const auto plain = drainArgsOf(Json("not a map"));
    EXPECT_FALSE(plain.ago);
    EXPECT_FALSE(plain.up);
    EXPECT_EQ(plain.why, "job");
    const auto full = drainArgsOf(Json::parse(R"({"ago": 1500, "why": "push", "up": true})"));
    EXPECT_EQ(full.ago, 1500);
    EXPECT_TRUE(full.up);
    EXPECT_EQ(full.why, "push");
    const auto odd = drainArgsOf(Json::parse(R"({"ago": "soon", "why": "timer", "up": 1})"));
    EXPECT_FALSE(odd.ago);
    EXPECT_FALSE(odd.up);
    EXPECT_EQ(odd.why, "job");
}

TEST(BootHelpers, JsonOfGivesNoneForWhatDoesNotDecode) {
    EXPECT_FALSE(AppState::jsonOf(std::nullopt));
    EXPECT_FALSE(AppState::jsonOf(std::string("{not json")));
    EXPECT_EQ(AppState::jsonOf(std::string(R"({"a":1})"))->at("a"), 1);
}

TEST(LaunchSweeps, OnlyVoiceRecordingsOfTheTemporaryFolderAreShredded) {
    test::LockFixture f;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"vn_1.wav", true},   {"vn_.wav", true},       {"vn_1.wav.part", false},
        {"a_vn_1.wav", false}, {"vn_1.ogg", false},    {"VN_1.wav", false},
    };
    for (const auto& [name, gone] : cases) test::LockFixture::put(f.temp + "/" + name, "pcm");
    test::LockFixture::put(f.temp + "/vn_sub.wav/inner.wav", "pcm");
    test::awaitTask(sweepVoiceLeftovers(f.temp));
    for (const auto& [name, gone] : cases) EXPECT_EQ(!test::LockFixture::there(f.temp + "/" + name), gone) << name;
    EXPECT_TRUE(test::LockFixture::there(f.temp + "/vn_sub.wav/inner.wav"));
}

}  // namespace
}  // namespace zenfa
