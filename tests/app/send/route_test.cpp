// The send mode, the link state and the Tor status intake: what counts as
// ready to send, in each mode, and the switches between modes.
#include "app/db/key_store_call.h"
#include "app/engine/bridge_types.h"
#include "app/send/link_view_of.h"
#include "app/state/app_state_bridges.h"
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


// Tor that does not come up: which home card each bridge choice gets.
TEST_F(RouteState, ATorThatLooksBlockedSuggestsBridgesByTheChoiceAndTheHintCanBeDismissed) {
    AppStateBridges& bridges = state_.bridges();
    bridges.chooseBridge(BridgeChoice::direct);
    int notified = 0;
    QObject::connect(&state_, &AppState::changed, [&] { ++notified; });
    route()._newTorTry();
    route().takeTorStatus("starting|30|x|0|1");
    const std::int64_t start = now();
    EXPECT_FALSE(route().suggestBridgesAt(start + 119'999));  // not ready for 2 min yet
    EXPECT_TRUE(route().suggestBridgesAt(start + 120'000));
    EXPECT_FALSE(route().suggestBridgesOffAt(start + 120'000));

    // The hint is noticed at a status tick.
    advance(120'000);
    notified = 0;
    route().takeTorStatus("starting|30|x|0|1");
    EXPECT_EQ(route().lastHints, (AppStateRoute::Hints{true, false, false}));
    EXPECT_EQ(notified, 1);

    // Progress in the last 90 s, half way there, or balanced: not blocked.
    route().takeTorStatus("starting|40|x|0|1");
    EXPECT_FALSE(route().suggestBridgesAt(now() + 89'999));
    route().takeTorStatus("starting|50|x|0|1");
    EXPECT_FALSE(route().suggestBridgesAt(now() + 600'000));
    route().takeTorStatus("starting|40|x|0|1");
    state_.sendMode = "balanced";
    EXPECT_FALSE(route().suggestBridgesAt(now() + 600'000));
    state_.sendMode = "private";
    ASSERT_TRUE(route().suggestBridgesAt(now() + 600'000));

    // Bridges of one's own that do not help: the hint to turn them off.
    bridges.chooseBridge(BridgeChoice::snowflake);
    EXPECT_FALSE(route().suggestBridgesAt(now() + 600'000));
    EXPECT_TRUE(route().suggestBridgesOffAt(now() + 600'000));
    route().noteOnline(false);
    EXPECT_FALSE(route().suggestBridgesOffAt(now() + 600'000));
    route().noteOnline(true);

    bridges.chooseBridge(BridgeChoice::direct);
    route().dismissBridgeHint();
    EXPECT_FALSE(route().suggestBridgesAt(now() + 600'000));
    ASSERT_TRUE(spinUntil([] { return !keyStoreEditsPending(); }));
    EXPECT_EQ(store_->read("bridge_hint_off"), "1");
}

TEST_F(RouteState, TheFirstAutomaticStartIsStuckAfterFourMinutesOrWhenEveryBridgeFailed) {
    AppStateBridges& bridges = state_.bridges();
    bridges.chooseBridge(BridgeChoice::auto_);
    route()._newTorTry();
    route().takeTorStatus("starting|10|x|0|1");
    const std::int64_t start = now();
    EXPECT_FALSE(route().firstAutoStuckAt(start + 239'999));
    EXPECT_TRUE(route().firstAutoStuckAt(start + 240'000));

    struct Case {
        const char* report;
        bool stuckAtOnce, stuckLater, captive, struggling;
    };
    const std::vector<Case> cases{
        {R"({"mode":"auto","phase":"exhausted"})", true, true, false, true},
        {R"({"mode":"auto","phase":"captive"})", false, false, true, false},
        {R"({"mode":"auto","phase":"offline"})", false, false, false, false},
        {R"({"mode":"auto","phase":"trying","attempt":2})", false, true, false, true},
        {R"({"mode":"auto","phase":"trying","attempt":1})", false, true, false, false},
        {R"({"mode":"auto","phase":"exhausted","can_send":true})", false, false, false, true},
    };
    for (const auto& c : cases) {
        bridges.takeBridgeStatus(c.report);
        EXPECT_EQ(route().firstAutoStuckAt(start), c.stuckAtOnce) << c.report;
        EXPECT_EQ(route().firstAutoStuckAt(start + 240'000), c.stuckLater) << c.report;
        EXPECT_EQ(route().captiveWait(), c.captive) << c.report;
        EXPECT_EQ(route().autoStruggling(), c.struggling) << c.report;
    }

    // Tor up but its route not usable yet only waits; once up, never stuck again.
    bridges.takeBridgeStatus(R"({"mode":"auto","phase":"exhausted"})");
    route().takeTorStatus("bootstrapped|100|x|0|1");
    EXPECT_FALSE(route().firstAutoStuckAt(start + 240'000));
    route().takeTorStatus("reachable|100|x|1|1");
    route().takeTorStatus("starting|10|x|0|2");
    EXPECT_FALSE(route().firstAutoStuckAt(now() + 600'000));
    ASSERT_TRUE(spinUntil([] { return !keyStoreEditsPending(); }));
    EXPECT_EQ(store_->read("tor_up_once"), "1");

    // Balanced waits at a captive portal only while no relay is healthy on a limited network.
    state_.sendMode = "balanced";
    route().netDetailEvent(R"({"on":true,"net":1,"limited":true})");
    route()._noteRelayHealth(Json::parse(R"([{"up":false,"fails":3}])"), now());
    EXPECT_TRUE(route().captiveWait());
    route()._noteRelayHealth(Json::parse(R"([{"up":true}])"), now());
    EXPECT_FALSE(route().captiveWait());
}

// The route's own state makes the view the screens read.
TEST_F(RouteState, TheRouteStateMakesTheLinkView) {
    EXPECT_EQ(route().linkView().kind, LinkKind::off);
    route()._newTorTry();
    route().takeTorStatus("starting|10|x|0|1");
    EXPECT_EQ(route().linkView().kind, LinkKind::connecting);
    route().takeTorStatus("reachable|100|x|1|1");
    const LinkView ready = route().linkView();
    EXPECT_EQ(ready.kind, LinkKind::ready);
    EXPECT_EQ(ready.torStatus, "reachable");
    EXPECT_FALSE(ready.starting);
    // Tor drops: ready is held 20 s, then it waits for a relay.
    route().takeTorStatus("bootstrapped|100|x|0|2");
    EXPECT_TRUE(route().linkView().held);
    advance(20'000);
    EXPECT_EQ(route().linkView().kind, LinkKind::relayWait);
    route().noteOnline(false);
    EXPECT_EQ(route().linkView().kind, LinkKind::offline);
}

TEST_F(RouteState, AReconnectStartsANewTryAndAnEngineErrorEndsTheSettling) {
    route().takeTorStatus("reachable|100|x|1|1");
    advance(5'000);
    // No Tor runs here: the engine answers an error.
    const std::string answer = runTask(route().reconnectNow());
    EXPECT_EQ(answer.rfind("error", 0), 0u) << answer;
    EXPECT_EQ(route().settleTicks, 0);
    EXPECT_FALSE(route().routeUpAt.has_value());
    // The next line begins the new try.
    route().takeTorStatus("starting|5|x|0|2");
    EXPECT_EQ(route().progressAt, now());
    EXPECT_EQ(route().notReadySince, now());
}

}  // namespace
}  // namespace zenfa::test
