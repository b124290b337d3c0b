// Tor's sleep and wake in the back, the delivery mode, the platform's drain
// runs and check-ins, against a scripted engine and the test clock.
#include "app/send/app_state_delivery.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/engine/vesk_engine.h"
#include "app/lock/within.h"
#include "app/state/app_state.h"
#include "core/store/key_store.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/test_paths.h"

namespace zenfa::test {
namespace {

QCoro::Task<std::string> answerNow(std::string answer) { co_return answer; }
QCoro::Task<std::string> answerLater(std::string answer, std::int64_t ms) {
    co_await sleepFor(Millis(ms));
    co_return answer;
}
QCoro::Task<bool> listened(Millis) { co_return true; }
QCoro::Task<void> done() { co_return; }

// A task run with nobody waiting; its answer lands in `result`.
template <typename T>
std::shared_ptr<std::optional<T>> started(QCoro::Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    runDetached([](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
        *into = co_await std::move(t);
    }(std::move(task), out));
    return out;
}

struct TorCall {
    std::string symbol;
    std::int64_t at;  // ms since the test began
};

class DeliveryTest : public ::testing::Test {
protected:
    DeliveryTest() {
        DeliveryPorts& p = d().ports;
        p.computer = [] { return false; };  // the paths a phone takes, unless a test says so
        p.appFront = [](bool) {};
        p.torPaused = [] { return false; };
        p.torCtl = [this](std::string symbol) {
            tor_.push_back({symbol, elapsed()});
            std::string answer = "ok";
            if (auto& q = torScript_[symbol]; !q.empty()) {
                answer = q.front();
                if (q.size() > 1 || !keepLast_) q.pop_front();
            }
            return torDelayMs_ > 0 ? answerLater(answer, torDelayMs_) : answerNow(answer);
        };
        p.startListener = [](std::string) { return answerNow("me.onion"); };
        p.onionOfStart = [](const std::string& start) { return start; };
        p.nostrKick = [this] {
            ++kicks_;
            return std::string("ok");
        };
        p.catchupState = [this] { return catchup_(reads_++); };
        p.checkInWindow = [this](bool open, int) { windows_.push_back(open); };
        p.transportState = [this] { return transport_; };
        p.platform = [this](const std::string& method, const Json&) {
            platformCalls_.push_back(method);
            return Json(true);
        };
        p.listenedFirst = [](Millis limit) { return listened(limit); };
        p.tidy = [] { return done(); };
        p.askForMissingSlices = [] { return done(); };
        p.backInFront = [this] { ++backInFront_; };
        p.torReady = [this] { return torReady_; };
        p.queued = [this] { return queued_; };
        p.knockAgain = [this] { ++knocks_; };
        p.prefs = [] { return std::shared_ptr<KeyStore>(); };
        p.typingClear = [] {};
        p.routeBack = [] {};
        p.recheckNetwork = [] {};
        p.retryStuckAuto = [] {};
        p.needRouteUp = [] {};
        p.everydayHeld = [] { return false; };
        p.mediaSending = [] { return false; };
        d().history().hooks.writeDeliveryBeat = [this](std::int64_t at) { beats_.push_back(at); };
        state_.dataPath = "/data";
        state_.inFront = true;
    }

    AppStateDelivery& d() { return state_.delivery(); }
    std::int64_t elapsed() const { return clock_.steadyMs(); }
    void advance(std::int64_t ms) { clock_.advance(Millis(ms)); }
    // Times of the calls of one Tor control.
    std::vector<std::int64_t> timesOf(const std::string& symbol) const {
        std::vector<std::int64_t> at;
        for (const auto& c : tor_)
            if (c.symbol == symbol) at.push_back(c.at);
        return at;
    }
    // Asleep in the back, in the mode that lets Tor sleep.
    void asleepInBack() {
        state_.deliveryMode = "checkins";
        state_.torStopped = true;
        state_.inFront = false;
    }
    Json lastRecord() { return Json::parse(d().lastCheckHow()); }

    TestClock clock_;
    ScopedClock scoped_{clock_};
    VeskEngine engine_{binPath("libvesk.so")};
    AppState state_{&engine_};

    std::vector<TorCall> tor_;
    std::map<std::string, std::deque<std::string>> torScript_;
    bool keepLast_ = false;  // the last scripted answer repeats
    std::int64_t torDelayMs_ = 0;
    int kicks_ = 0;
    int knocks_ = 0;
    int backInFront_ = 0;
    bool torReady_ = true;
    std::int64_t queued_ = 0;
    std::vector<bool> windows_;
    std::vector<std::string> platformCalls_;
    std::vector<std::int64_t> beats_;
    Json transport_ = Json::object();
    // (running, finished) by reading: the first is the one taken before the kick.
    int reads_ = 0;
    std::function<std::pair<std::int64_t, std::int64_t>(int)> catchup_ = [](int) {
        return std::pair<std::int64_t, std::int64_t>{0, 0};
    };
};

// ---------------------------------------------------------------- sleep and wake

TEST_F(DeliveryTest, TorSleepsAtTheFirstQuietTickFromNinetySecondsAndAfterTenMinutesAnyway) {
    struct Case {
        std::int64_t queued;
        std::int64_t stopAt;
    };
    for (const Case c : {Case{0, 90'000}, Case{3, 600'000}}) {
        SCOPED_TRACE(c.queued);
        tor_.clear();
        state_.deliveryMode = "checkins";
        state_.torStopped = false;
        queued_ = c.queued;
        const std::int64_t from = elapsed();
        d().appInFront(false);
        advance(c.stopAt - 1);
        EXPECT_TRUE(timesOf("VeskTorStop").empty());
        advance(1);
        EXPECT_EQ(timesOf("VeskTorStop"), std::vector<std::int64_t>{from + c.stopAt});
        EXPECT_TRUE(d().torAsleep());
        EXPECT_FALSE(d().sleepCheckRunning());
        d().appInFront(true);  // wakes it for the next case
        EXPECT_FALSE(d().torAsleep());
    }
}

TEST_F(DeliveryTest, BackForAMinuteThenFrontNeitherStopsNorCallsTheEngineToWake) {
    state_.deliveryMode = "checkins";
    d().appInFront(false);
    advance(60'000);
    d().appInFront(true);
    EXPECT_FALSE(d().sleepCheckRunning());
    advance(700'000);
    EXPECT_TRUE(tor_.empty());  // no stop, and a wake of an awake Tor asks nothing
}

TEST_F(DeliveryTest, AFailedStopIsRetriedWithDoublingWaitsUpToTenMinutesUntilTheFront) {
    state_.deliveryMode = "checkins";
    torScript_["VeskTorStop"] = {"error: timeout"};
    keepLast_ = true;
    d().appInFront(false);
    advance(90'000 + 30'000 + 60'000 + 120'000 + 240'000 + 480'000 + 600'000 + 600'000);
    const auto stops = timesOf("VeskTorStop");
    ASSERT_EQ(stops.size(), 8u);
    std::vector<std::int64_t> waits;
    for (std::size_t i = 1; i < stops.size(); ++i) waits.push_back(stops[i] - stops[i - 1]);
    EXPECT_EQ(waits, (std::vector<std::int64_t>{30'000, 60'000, 120'000, 240'000, 480'000, 600'000, 600'000}));
    EXPECT_TRUE(d().sleepRetryPending());
    d().appInFront(true);
    EXPECT_FALSE(d().sleepRetryPending());
    EXPECT_EQ(d().sleepTries(), 0);
    advance(1'200'000);
    EXPECT_EQ(timesOf("VeskTorStop").size(), 8u);
}

TEST_F(DeliveryTest, AFailedResumeIsRetriedEveryFifteenSecondsWhileInFront) {
    asleepInBack();
    torScript_["VeskTorResume"] = {"error: no control port"};
    keepLast_ = true;
    d().appInFront(true);
    advance(45'000);
    EXPECT_EQ(timesOf("VeskTorResume"), (std::vector<std::int64_t>{0, 15'000, 30'000, 45'000}));
    EXPECT_TRUE(d().torAsleep());
    d().appInFront(false);
    advance(60'000);
    EXPECT_EQ(timesOf("VeskTorResume").size(), 4u);
}

TEST_F(DeliveryTest, AWakeAskedWhileAStopRunsComesAfterIt) {
    state_.deliveryMode = "checkins";
    state_.inFront = false;
    torDelayMs_ = 5'000;
    auto stopping = started([](AppStateDelivery& d) -> QCoro::Task<bool> {
        auto s = d._torSleep();
        co_await std::move(s);
        co_return true;
    }(d()));
    state_.inFront = true;
    auto waking = started(d()._torWake());
    advance(5'000);
    EXPECT_TRUE(stopping->has_value());
    EXPECT_FALSE(waking->has_value());
    advance(5'000);
    ASSERT_TRUE(waking->has_value());
    EXPECT_TRUE(**waking);
    EXPECT_EQ(timesOf("VeskTorResume"), std::vector<std::int64_t>{5'000});
    EXPECT_FALSE(d().torAsleep());
}

TEST_F(DeliveryTest, InTheAlwaysModeTorNeverSleepsAndTheFrontRechecksTheRoute) {
    d().appInFront(false);
    advance(900'000);
    d().appInFront(true);
    EXPECT_TRUE(tor_.empty());
    EXPECT_EQ(backInFront_, 1);
}

// ---------------------------------------------------------------- the mode

TEST_F(DeliveryTest, ChangingTheMode) {
    runTask(d().setDeliveryMode("always"));
    EXPECT_TRUE(platformCalls_.empty());  // the same mode calls nothing
    EXPECT_TRUE(beats_.empty());

    d().ports.computer = [] { return true; };
    runTask(d().setDeliveryMode("checkins"));
    EXPECT_EQ(d().deliveryMode(), "always");  // the computer keeps it
    EXPECT_TRUE(platformCalls_.empty());

    d().ports.computer = [] { return false; };
    asleepInBack();
    runTask(d().setDeliveryMode("always"));
    EXPECT_EQ(platformCalls_, std::vector<std::string>{"applyDeliveryMode"});
    EXPECT_EQ(timesOf("VeskTorResume").size(), 1u);
    EXPECT_FALSE(d().torAsleep());
    ASSERT_EQ(beats_.size(), 1u);  // the delivery heartbeat starts, then beats every 300 s
    advance(300'000);
    EXPECT_EQ(beats_.size(), 2u);
    EXPECT_FALSE(runTask(d().useHelper("org.helper")));
    EXPECT_FALSE(runTask(d().useGoogle()));
}

// ---------------------------------------------------------------- drain runs

TEST_F(DeliveryTest, ALightDrainRunWaitsFourSecondsAtLeastAndAnswersWhetherFramesCame) {
    Timer frame;
    frame.start(Millis(1'500), false, [this] { d().history()._noteDrain(); });
    auto answer = started(d().drainNow(std::nullopt, false, "job"));
    advance(3'999);
    EXPECT_FALSE(answer->has_value());
    advance(1);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, 1);
    EXPECT_EQ(kicks_, 1);

    auto quiet = started(d().drainNow(std::nullopt, false, "job"));
    advance(20'000);
    ASSERT_TRUE(quiet->has_value());
    EXPECT_EQ(**quiet, 0);
}

TEST_F(DeliveryTest, ADrainRunAfterTwoMinutesOfUnbrokenPollingAnswersAtOnce) {
    for (int i = 0; i <= 120; ++i) {
        d().history()._beat();
        advance(1'000);
    }
    auto answer = started(d().drainNow(std::nullopt, true, "job"));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, 0);
    EXPECT_EQ(kicks_, 0);
}

TEST_F(DeliveryTest, ADrainRunBeforeTheEngineStartWaitsForItsFolder) {
    state_.dataPath.clear();
    auto answer = started(d().drainNow(std::nullopt, false, "job"));
    advance(10'000);
    EXPECT_EQ(kicks_, 0);
    state_.dataPath = "/data";
    advance(500);
    EXPECT_EQ(kicks_, 1);
    advance(20'000);
    EXPECT_TRUE(answer->has_value());
}

// ---------------------------------------------------------------- check-ins

TEST_F(DeliveryTest, ACheckInWakesTorLetsTheRelaysCatchUpAndPutsTorBackToSleep) {
    asleepInBack();
    // One catch-up runs for three readings after the kick, then all is calm.
    using Counts = std::pair<std::int64_t, std::int64_t>;
    catchup_ = [](int reading) { return reading == 0 ? Counts{0, 0} : reading <= 3 ? Counts{1, 0} : Counts{0, 1}; };
    Timer frame;
    frame.start(Millis(2'000), false, [this] { d().history()._noteDrain(); });
    auto answer = started(d().drainNow(std::int64_t{1'000}, false, "push"));
    advance(60'000);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, 1);
    EXPECT_EQ(lastRecord()["how"], "ok");
    EXPECT_EQ(lastRecord()["why"], "push");
    EXPECT_EQ(timesOf("VeskTorResume").size(), 1u);
    EXPECT_EQ(timesOf("VeskTorStop").size(), 1u);
    EXPECT_TRUE(d().torAsleep());
    EXPECT_EQ(windows_, (std::vector<bool>{true, false}));
    EXPECT_GT(d().lastCheckAt(), 0);
    EXPECT_EQ(d().lastWakeAt(), d().lastCheckAt());
    EXPECT_FALSE(d().checkingIn);
}

TEST_F(DeliveryTest, CheckInEndings) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> ago;
        bool torReady;
        std::pair<std::int64_t, std::int64_t> catchup;  // every reading after the kick
        const char* how;
        std::int64_t secsAtLeast, secsAtMost;
        bool checkMoves;
    };
    const Case cases[] = {
        {"woke 86 s ago", 86'000, true, {0, 1}, "late", 86, 87, false},
        {"tor never ready", std::nullopt, false, {0, 1}, "notready", 75, 90, false},
        {"no relay progress", std::nullopt, true, {0, 0}, "norelay", 45, 47, false},
        {"relays still catching up", std::nullopt, true, {1, 0}, "ok_capped", 120, 126, true},
        {"woke 11 minutes ago counts from now", 660'000, true, {0, 1}, "ok", 0, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tor_.clear();
        windows_.clear();
        asleepInBack();
        torReady_ = c.torReady;
        reads_ = 0;
        catchup_ = [c](int reading) { return reading == 0 ? std::pair<std::int64_t, std::int64_t>{0, 0} : c.catchup; };
        transport_ = Json::parse(R"({"relays":[{"url":"wss://relay.one/x","catchup_seen":true,"catchup_ms":40}]})");
        const std::int64_t checkBefore = d().lastCheckAt();
        auto answer = started(d().drainNow(c.ago, false, "job"));
        advance(200'000);
        ASSERT_TRUE(answer->has_value());
        EXPECT_EQ(**answer, 0);
        EXPECT_EQ(lastRecord()["how"], c.how);
        EXPECT_GE(lastRecord()["secs"].get<std::int64_t>(), c.secsAtLeast);
        EXPECT_LE(lastRecord()["secs"].get<std::int64_t>(), c.secsAtMost);
        EXPECT_EQ(d().lastCheckAt() != checkBefore, c.checkMoves);
        EXPECT_EQ(timesOf("VeskTorStop").size(), 1u);  // back to sleep on every ending
        EXPECT_EQ(windows_, (std::vector<bool>{true, false}));
        if (std::string(c.how) == "norelay") {
            EXPECT_FALSE(d().lastCheckRelays().empty());
        }
        advance(1);
    }
}

TEST_F(DeliveryTest, APushDuringACheckInGetsNothingAndTheHelperKnocksAgainAfterIt) {
    asleepInBack();
    auto first = started(d().checkIn(std::nullopt, "job"));
    auto second = started(d().checkIn(std::nullopt, "push"));
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ(**second, 0);
    EXPECT_EQ(knocks_, 0);
    advance(200'000);
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(knocks_, 1);
    EXPECT_FALSE(d().knockAgainDue());
}

TEST_F(DeliveryTest, TheRelayCatchUpListKeepsOnlyRelaysThatCaughtUp) {
    transport_ = Json::parse(R"({"relays":[
        {"url":"wss://relay.one/path/x","catchup_seen":true,"catchup_ms":1200,"catchup_long":true,
         "connect_ms":80,"catchup_pages":2,"catchup_events":14,"catchup_subs":3,"catchup_subs_dropped":1},
        {"url":"ws://relay.two","catchup_seen":false},
        {"url":"ws://relay.three:7000","catchup_seen":true}]})");
    EXPECT_EQ(d()._relayCatchupData(),
              R"([{"host":"relay.one","ms":1200,"long":true,"dropped":false,"connect_ms":80,"pages":2,)"
              R"("events":14,"subs":3,"held":1},{"host":"relay.three:7000","ms":0,"long":false,"dropped":false,)"
              R"("connect_ms":0,"pages":0,"events":0,"subs":0,"held":0}])");
    transport_ = Json::parse(R"({"relays":[{"url":"ws://relay.two"}]})");
    EXPECT_EQ(d()._relayCatchupData(), "");
    d().ports.transportState = []() -> Json { throw std::runtime_error("engine gone"); };
    EXPECT_EQ(d()._relayCatchupData(), "");
}

}  // namespace
}  // namespace zenfa::test
