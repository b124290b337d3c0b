// The send mode, the link state and the Tor status intake: what counts as
// ready to send, in each mode, and the switches between modes.
#include "app/db/key_store_call.h"
#include "core/store/key_store.h"
#include "send_fixture.h"

namespace zenfa::test {
namespace {

TEST(TorLine, ReadsEachFieldAndALineThatCannotBeReadIsNotUsable) {
    struct Case {
        const char* line;
        TorState status;
        std::int64_t percent;
        bool usable;
        std::int64_t generation;
    };
    const std::vector<Case> cases{
        {"reachable|100|x|1|7", TorState::reachable, 100, true, 7},
        {"bootstrapped|95|x|0|2", TorState::bootstrapped, 95, false, 2},
        {"publishing|100|x|yes|3", TorState::publishing, 100, false, 3},
        {"starting|40", TorState::starting, 40, false, 0},
        // Too short to carry the usable field: never counted as usable.
        {"reachable|100|x", TorState::reachable, 100, false, 0},
        {"reachable", TorState::reachable, 0, false, 0},
        {"", TorState::off, 0, false, 0},
        {"stopped|abc|x|1|z", TorState::off, 0, true, 0},
    };
    for (const auto& c : cases) {
        const TorLine got = parseTorLine(c.line);
        EXPECT_EQ(got, (TorLine{c.status, c.percent, c.usable, c.generation})) << c.line;
    }
}

class RouteState : public SendTest {
protected:
    RouteState() {
        store_ = std::make_shared<MemoryKeyStore>();
        installKeyStore(store_);
        state_.sendMode = "private";
    }
    ~RouteState() override {
        spinUntil([] { return !keyStoreEditsPending(); });
        installKeyStore(std::make_shared<MemoryKeyStore>());
    }
    std::shared_ptr<MemoryKeyStore> store_;
};

TEST_F(RouteState, PrivateModeSendsOnlyOnAReadableUsableTorRoute) {
    EXPECT_FALSE(route().torReady());
    route().takeTorStatus("reachable|100|x");  // cannot be read as usable
    EXPECT_FALSE(route().torReady());
    EXPECT_FALSE(route().linkUp());
    route().takeTorStatus("reachable|100|x|1|1");
    EXPECT_TRUE(route().torReady());
    EXPECT_TRUE(route().linkUp());
    EXPECT_EQ(state_.torStatus, "reachable");
    route().noteOnline(false);
    EXPECT_FALSE(route().linkUp());
    route().noteOnline(true);
    route().takeTorStatus("bootstrapped|100|x|0|1");
    EXPECT_FALSE(route().torReady());
    EXPECT_FALSE(outbox().routeSeen);
    EXPECT_FALSE(route().servicesReady());

    // Balanced never waits for Tor; services still need Tor up.
    state_.sendMode = "balanced";
    route().takeTorStatus("");
    EXPECT_TRUE(route().linkUp());
    EXPECT_FALSE(route().servicesReady());
}

TEST_F(RouteState, AQueuedTextWaitsForTheRouteAndGoesWhenItIsUp) {
    addContact("p");
    queueText("p", "waitsforroute1", "x");
    route().takeTorStatus("starting|30|x|1|1");
    pass();
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(outbox().queued(), 1);
    route().takeTorStatus("reachable|100|x|1|1");
    route().flushOnRouteUp();
    ASSERT_TRUE(spinUntil([this] { return calls_.size() == 1u && outbox().attemptsRunning() == 0; }));
    EXPECT_EQ(sentOf("waitsforroute1"), 1);
}

TEST_F(RouteState, ComingBackOnlineAfterAMinuteForgetsTheBackOff) {
    addContact("p");
    queueText("p", "offline0000001", "x");
    route().takeTorStatus("reachable|100|x|1|1");
    defaultAnswer_ = "error: no relay reachable";
    pass();
    ASSERT_FALSE(outbox().outboxNextAt().empty());
    route().noteOnline(false);
    advance(30'000);
    route().noteOnline(true);
    EXPECT_FALSE(outbox().outboxNextAt().empty());  // half a minute keeps it
    route().noteOnline(false);
    advance(60'000);
    route().noteOnline(true);
    EXPECT_TRUE(outbox().outboxNextAt().empty());
    EXPECT_TRUE(outbox().outboxTries().empty());
}

TEST_F(RouteState, LoadingNormalisesTheStoredMode) {
    struct Case {
        std::optional<std::string> stored;
        std::string mode;
        std::optional<std::string> after, note;
    };
    const std::vector<Case> cases{{"fast", "balanced", "balanced", "due"},
                                  {std::nullopt, "private", std::nullopt, "done"},
                                  {"normal", "private", "private", "done"},
                                  {"balanced", "balanced", "balanced", "due"}};
    for (const auto& c : cases) {
        store_->remove("send_mode");
        store_->remove("route_merge_note");
        if (c.stored) store_->write("send_mode", *c.stored);
        runTask(route().loadSendMode());
        ASSERT_TRUE(spinUntil([] { return !keyStoreEditsPending(); }));
        EXPECT_EQ(route().sendMode(), c.mode);
        EXPECT_EQ(store_->read("send_mode"), c.after);
        EXPECT_EQ(store_->read("route_merge_note"), c.note);
    }
    EXPECT_TRUE(route().routeMergeCardDue());
    route().inDecoyView = [] { return true; };
    EXPECT_FALSE(route().routeMergeCardDue());
}

TEST_F(RouteState, SwitchesRunInOrderAndTellTheEngineOnlyOnAChange) {
    std::vector<std::string> lists;
    route().relayList = [&](const std::string& mode) {
        lists.push_back(mode);
        return std::string("ws://127.0.0.1:9");
    };
    int moved = 0;
    route().resubscribe = [&] {
        ++moved;
        return nothing();
    };
    route().lastEngineMode = "private";
    auto first = route().setSendMode("fast");
    auto second = route().setSendMode("private");
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(lists, (std::vector<std::string>{"balanced", "private"}));
    EXPECT_EQ(route().sendMode(), "private");
    EXPECT_EQ(route().lastEngineMode, "private");
    EXPECT_EQ(engine_.transportMode(), "private");
    EXPECT_EQ(store_->read("send_mode"), "private");
    EXPECT_EQ(moved, 2);

    // The mode the engine already has: only the store and the shown mode.
    runTask(route().setSendMode("private"));
    EXPECT_EQ(lists.size(), 2u);
    EXPECT_EQ(moved, 2);
}

TEST_F(RouteState, RelaysAnsweringAgainBringTheRouteBack) {
    addContact("p");
    queueText("p", "relayback00001", "x");
    state_.sendMode = "balanced";
    script_["nostr"] = {"error: no relay reachable"};
    pass();
    route()._noteRelayHealth(Json::parse(R"([{"up":false}])"), now());
    EXPECT_EQ(route().relaysUp, false);
    route()._noteRelayHealth(Json::parse(R"([{"up":true}])"), now());
    ASSERT_TRUE(spinUntil([this] { return calls_.size() == 2u && outbox().attemptsRunning() == 0; }));
    EXPECT_EQ(sentOf("relayback00001"), 1);

    // In balanced, relays all unhealthy for more than 90 s suggest going private.
    route()._noteRelayHealth(Json::parse(R"([{"up":true,"fails":2}])"), now());
    EXPECT_FALSE(route().suggestPrivateFallbackAt(now() + 90'999));
    EXPECT_TRUE(route().suggestPrivateFallbackAt(now() + 91'000));
}

}  // namespace
}  // namespace zenfa::test
