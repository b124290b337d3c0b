// The engine operations by family, through the stand-in engine library.
#include <gtest/gtest.h>

#include "app/engine/engine_neighbours.h"
#include "app/engine/vesk_engine.h"
#include "engine_test_support.h"
#include "support/event_loop.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;
using test::TextOutcome;

class EngineOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetEngineNeighbours();
        engineNeighbours().padRumor = [](const std::string& t) { return t + "#pad"; };
    }
    void TearDown() override { resetEngineNeighbours(); }

    // Runs the task to its end and answers its text ("!" + error when it failed).
    std::string run(QCoro::Task<std::string> task) {
        TextOutcome out;
        test::collectInto(std::move(task), out);
        EXPECT_TRUE(test::spinUntil([&] { return out.done; }));
        return out.value ? *out.value : "!" + out.error;
    }
    // Lets answers of background calls come back before the test ends, so no
    // call is left waiting for the event loop.
    static void settleBackground() { test::spinUntil([] { return false; }, 300ms); }
    // Waits until the engine saw `fn` called `n` times.
    bool called(const char* fn, int n = 1) {
        return test::spinUntil([&] { return control.count(fn) >= n; }, 3s);
    }

    test::TestEngine control;
    VeskEngine engine{test::testEnginePath()};
};

// A gate that sends every developer frame the anonymous way with one key.
class AnonymousGate final : public DevGate {
public:
    QCoro::Task<std::string> sendTo(std::string, EngineStep) override { co_return "error: not sent"; }
    QCoro::Task<std::string> nostrSend(std::string, std::string, EngineStep, EngineKeyStep anon) override {
        co_return co_await anon("anon-key");
    }
    QCoro::Task<std::string> listen(std::string, EngineStep, EngineKeyStep anon) override {
        co_return co_await anon("anon-key");
    }
    QCoro::Task<std::string> roomSend(std::string, std::string, std::string, EngineStep plain) override {
        co_return co_await plain();
    }
    QCoro::Task<std::string> roomListen(std::string, std::string, EngineStep step) override {
        co_return co_await step();
    }
    QCoro::Task<std::string> sendFirstContact(std::string, std::string, std::string, EngineStep,
                                              EngineKeyStep anon) override {
        co_return co_await anon("anon-key");
    }
    QCoro::Task<std::string> roomSendFirstContact(std::string, std::string, std::string, std::string,
                                                  EngineStep plain) override {
        co_return co_await plain();
    }
};

QCoro::Task<std::string> refuseOrLower(std::int32_t, std::string peer) {
    if (peer == "refused") throw PairRefused("another identity");
    if (peer == "seeded") co_return "seeded." + std::string(64, 'a');
    co_return peer;
}

TEST_F(EngineOpsTest, OnionSendsPickTheirFunctionByRestAndAreNotPadded) {
    EXPECT_EQ(run(engine.sendTo("abc.onion", "frame", true)), "ok:VeskSendToAs");
    EXPECT_EQ(control.calls("VeskSendToAs"), "2|abc.onion|frame");
    EXPECT_EQ(run(engine.sendTo("abc.onion", "frame")), "ok:VeskSendTo");
    EXPECT_EQ(control.calls("VeskSendTo"), "abc.onion|frame");
    EXPECT_EQ(run(engine.sendTyping("peer", "typing")), "ok:VeskSendTyping");
    EXPECT_EQ(control.calls("VeskSendTyping"), "peer|typing");
}

TEST_F(EngineOpsTest, RelaySendsPairPadAndChooseTheHiddenVariant) {
    engineNeighbours().pairArgOf = refuseOrLower;
    EXPECT_EQ(run(engine.nostrSend(3, "seeded", "hi")), "ok:VeskNostrSend");
    EXPECT_EQ(control.calls("VeskNostrSend"), "3|seeded." + std::string(64, 'a') + "|hi#pad");

    EXPECT_EQ(run(engine.nostrSend(1, "refused", "hi")), "error: pair refused");
    EXPECT_EQ(run(engine.sendFirstContact(1, "refused", "fc", "hi")), "error: pair refused");
    EXPECT_EQ(control.count("VeskNostrSend"), 1);
    EXPECT_EQ(control.count("VeskNostrSendFirstContact"), 0);

    // The hidden test sees the plain key, not the peer argument.
    engineNeighbours().hiddenSendPeer = [](const std::string& p) { return p == "seeded"; };
    EXPECT_EQ(run(engine.nostrSend(0, "seeded", "x")), "ok:VeskNostrSendHidden");

    EXPECT_EQ(run(engine.sendFirstContact(2, "peer", "fc-addr", "t")), "ok:VeskNostrSendFirstContact");
    EXPECT_EQ(control.calls("VeskNostrSendFirstContact"), "2|peer|fc-addr|t#pad");
    EXPECT_EQ(run(engine.roomSend("room", "peer", "t")), "ok:VeskRoomSend");
    EXPECT_EQ(control.calls("VeskRoomSend"), "room|peer|t#pad");
    EXPECT_EQ(run(engine.roomSendFirstContact("room", "creator", "fc", "t")), "ok:VeskRoomSendFirstContact");
    EXPECT_EQ(control.calls("VeskRoomSendFirstContact"), "room|creator|fc|t#pad");
    // Hellos always go from identity 0.
    EXPECT_EQ(run(engine.sendHello("peer", "fc", "hello")), "ok:VeskNostrSendHello");
    EXPECT_EQ(control.calls("VeskNostrSendHello"), "0|peer|fc|hello#pad");
}

TEST_F(EngineOpsTest, DeviceSendsAreRefusedForForeignDeveloperLanes) {
    engineNeighbours().devPairRefused = [](std::int32_t, const std::string& tag) { return tag == "dev/lane"; };
    EXPECT_EQ(run(engine.nostrSendDevice(0, "dev/lane", "x")), "error: not sent");
    EXPECT_EQ(control.count("VeskNostrSend"), 0);
    EXPECT_EQ(run(engine.nostrSendDevice(4, "Mine/Lane", "x", true)), "ok:VeskNostrSendDeviceOpener");
    EXPECT_EQ(control.calls("VeskNostrSendDeviceOpener"), "4|Mine/Lane|x#pad");  // tag unchanged
    EXPECT_EQ(run(engine.nostrSendDevice(4, "mine", "y")), "ok:VeskNostrSend");
}

TEST_F(EngineOpsTest, TheDeveloperGatesAnonymousPathGoesThroughTheRoom) {
    engineNeighbours().devGate = std::make_shared<AnonymousGate>();
    EXPECT_EQ(run(engine.nostrSend(0, "devkey", "hi")), "ok:VeskRoomSend");
    EXPECT_EQ(control.calls("VeskRoomSend"), "anon-key|devkey|hi#pad");  // padded once
    EXPECT_EQ(run(engine.sendFirstContact(0, "devkey", "fc", "hi")), "ok:VeskRoomSendFirstContact");
    EXPECT_EQ(control.calls("VeskRoomSendFirstContact"), "anon-key|devkey|fc|hi#pad");
    EXPECT_EQ(run(engine.sendTo("dev.onion", "x")), "error: not sent");
    EXPECT_EQ(control.count("VeskSendTo"), 0);

    engine.nostrSubscribeBg(0, "devkey", false);
    ASSERT_TRUE(called("VeskRoomSubscribe"));
    EXPECT_EQ(control.calls("VeskRoomSubscribe"), "anon-key|devkey");
    EXPECT_EQ(control.count("VeskNostrSubscribe"), 0);
    settleBackground();
}

TEST_F(EngineOpsTest, SendTimeOutsAndFailuresAreAnswers) {
    TestClock clock;
    ScopedClock scope(clock);
    control.answer("VeskSendTo", "@sleep=300;ok");
    control.answer("VeskNostrSend", "@sleep=300;ok");
    TextOutcome onion, relay;
    test::collectInto(engine.sendTo("o", "t"), onion);
    test::collectInto(engine.nostrSend(0, "p", "t"), relay);
    clock.advance(15s);
    ASSERT_TRUE(onion.done);
    EXPECT_EQ(onion.value, "error: onion timeout");
    clock.advance(40s);  // the relay send still waits for the engine
    ASSERT_TRUE(test::spinUntil([&] { return relay.done; }));
    EXPECT_EQ(relay.value, "ok");

    control.answer("VeskSendTyping", "@bad");
    clock.advance(1s);
    EXPECT_EQ(run(engine.sendTyping("p", "t")), "error: typing (EngineAddressError)");
    control.answer("VeskSendTyping", "@sleep=300;ok");
    TextOutcome typing;
    test::collectInto(engine.sendTyping("p", "t"), typing);
    clock.advance(10s);
    EXPECT_EQ(typing.value, "error: typing timeout");
    ASSERT_TRUE(test::spinUntil([&] { return control.frees() >= 3; }));  // a bad address is never released
}

TEST_F(EngineOpsTest, ListeningChoosesTheVariantAndSkipsRefusedPairings) {
    engineNeighbours().pairArgOf = refuseOrLower;
    struct Case {
        bool hidden, fresh;
        const char* function;
    };
    const Case cases[] = {{false, false, "VeskNostrSubscribe"},
                          {false, true, "VeskNostrSubscribeNew"},
                          {true, false, "VeskNostrSubscribeHidden"},
                          {true, true, "VeskNostrSubscribeHiddenNew"}};
    for (const Case& c : cases) {
        if (c.hidden)
            engine.nostrSubscribeHiddenBg(5, "key", c.fresh);
        else
            engine.nostrSubscribeBg(5, "key", c.fresh);
        ASSERT_TRUE(called(c.function)) << c.function;
        EXPECT_EQ(control.calls(c.function), "5|key");
    }
    engine.nostrSubscribeBg(0, "refused", false);
    engine.nostrUnsubscribeBg(0, "refused");
    engine.nostrUnsubscribeBg(0, "plain");
    ASSERT_TRUE(called("VeskNostrUnsubscribe"));
    EXPECT_EQ(control.calls("VeskNostrUnsubscribe"), "0|plain");
    EXPECT_EQ(control.count("VeskNostrSubscribe"), 1);

    EXPECT_EQ(run(engine.roomForget("priv", {})), "ok:VeskRoomForget");
    EXPECT_EQ(control.calls("VeskRoomForget"), "priv|[]");
    EXPECT_EQ(run(engine.fcSubscribeOnIsolate(7)), "ok:VeskNostrSubscribeFirstContact");
    EXPECT_EQ(control.calls("VeskNostrSubscribeFirstContact"), "0|7");
    EXPECT_EQ(run(engine.subscribeFcKey(2, "inv", "ab")), "ok:VeskNostrSubscribeFcKey");
    EXPECT_EQ(control.calls("VeskNostrSubscribeFcKey"), "2|inv|ab");
    control.answer("VeskFirstContactRelays", "3");
    EXPECT_EQ(engine.firstContactRelays(), 3);
    EXPECT_EQ(run(engine.startListenerBg("/data")), "ok:VeskStartListener");
    EXPECT_EQ(control.calls("VeskStartListener"), "/data");
    settleBackground();
}

TEST_F(EngineOpsTest, DeviceLaneStepsRunOneAtATimeAndRefusalsOnlyStopListening) {
    engineNeighbours().devPairRefused = [](std::int32_t, const std::string& tag) { return tag == "dev/x"; };
    engine.deviceListenBg(0, "dev/x");
    engine.deviceUnlistenBg(0, "dev/x");
    ASSERT_TRUE(called("VeskNostrUnsubscribe"));
    EXPECT_EQ(control.count("VeskNostrSubscribe"), 0);

    // A slow listen of a lane holds its unlisten back until it has answered.
    control.answer("VeskNostrSubscribeHidden", "@sleep=200;ok");
    engine.deviceListenBg(1, "lane.seed", true);
    engine.deviceUnlistenBg(1, "lane.other");  // the same stem and kind
    ASSERT_TRUE(called("VeskNostrSubscribeHidden"));
    EXPECT_EQ(control.count("VeskNostrUnsubscribe"), 1);
    ASSERT_TRUE(called("VeskNostrUnsubscribe", 2));
    EXPECT_EQ(control.calls("VeskNostrUnsubscribe"), "1|lane.other");
    settleBackground();
}

TEST(EngineAnswers, RelayPollParsing) {
    EXPECT_TRUE(parseRelayPoll("").msgs.empty());
    EXPECT_EQ(parseRelayPoll("nope").token, "");
    EXPECT_EQ(parseRelayPoll(R"({"k":1,"m":[]})").token, "");
    EXPECT_EQ(parseRelayPoll(R"({"k":"t","m":{}})").token, "");

    const RelayPoll poll = parseRelayPoll(R"({"k":"tok","m":[
        {"t":7,"c":"x"},
        {"t":"p1","c":"c1","a":12,"f":2,"u":3},
        "junk",
        {"t":"p2","c":"c2","a":0,"f":5,"u":3},
        {"t":"p3","c":"c3","a":"9","u":0},
        {"t":"p4","c":"c4","a":-4,"f":1}
    ]})");
    EXPECT_EQ(poll.token, "tok");
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(poll.msgs, (std::vector<P>{{"c1", "p1"}, {"c2", "p2"}, {"c3", "p3"}, {"c4", "p4"}}));
    EXPECT_EQ(poll.places, (std::vector<int>{1, 3, 4, 5}));
    using W = std::optional<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(poll.reached, (std::vector<W>{std::make_pair(2, 3), std::make_pair(0, 3), std::nullopt, std::nullopt}));
    using T = std::optional<std::int64_t>;
    EXPECT_EQ(poll.written, (std::vector<T>{12000, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(EngineAnswers, AckBodiesCatchUpAndProgress) {
    EXPECT_EQ(ackBody({3, 1}, {}, {}), "[3,1]");
    EXPECT_EQ(ackBody({}, {"m1"}, {2}), R"({"f":[],"h":[2],"g":["m1"]})");
    EXPECT_EQ(ackBody({}, {}, {}), "[]");

    using C = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(parseCatchupState("1 4"), C(1, 4));
    EXPECT_EQ(parseCatchupState("0 2 extra"), C(0, 2));
    EXPECT_EQ(parseCatchupState("5"), C(0, 0));
    EXPECT_EQ(parseCatchupState("a b"), C(0, 0));

    EXPECT_FALSE(parseFileProgress("10"));
    EXPECT_FALSE(parseFileProgress("10 0"));
    EXPECT_FALSE(parseFileProgress("10 x"));
    EXPECT_EQ(parseFileProgress("10 100"), (FileProgress{10, false, 100}));
    EXPECT_EQ(parseFileProgress("10 100 1"), (FileProgress{10, true, 100}));
    EXPECT_EQ(parseFileProgress("10 100 0"), (FileProgress{10, false, 100}));

    EXPECT_EQ(onionOfStart("client"), "");
    EXPECT_EQ(onionOfStart("error: tor"), "error: tor");
    EXPECT_EQ(onionOfStart("abc.onion"), "abc.onion");
}

TEST_F(EngineOpsTest, PollAckDrainAndStateCalls) {
    control.answer("VeskNostrPoll", R"({"k":"t","m":[{"t":"p","c":"c"}]})");
    const RelayPoll poll = engine.nostrPoll();
    EXPECT_EQ(poll.token, "t");
    EXPECT_TRUE(control.lastFreeZero());
    EXPECT_EQ(engine.nostrAck("t", {3, 1}, {}, {}), "ok:VeskNostrAck");
    EXPECT_EQ(control.calls("VeskNostrAck"), "t|[3,1]");
    control.answer("VeskDrainInbox", "");
    EXPECT_TRUE(engine.drainInbox().empty());
    control.answer("VeskDrainInbox", "a\nb");
    EXPECT_EQ(engine.drainInbox(), (std::vector<std::string>{"a", "b"}));

    for (const char* answer : {"1", "p", "0", "x", "@bad"}) {
        control.answer("VeskAddrCaught", answer);
        const std::string want = std::string(answer) == "1" || std::string(answer) == "p" ? answer : "0";
        EXPECT_EQ(engine.addrCaught("peer"), want) << answer;
    }
    EXPECT_EQ(control.calls("VeskAddrCaught"), "0|peer");
    control.answer("VeskCatchupState", "7");
    EXPECT_EQ(engine.catchupState(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
    control.answer("VeskDoorFocus", "@bad");
    EXPECT_NO_THROW(engine.doorFocus(""));
    engine.sendHold(true);
    EXPECT_EQ(control.calls("VeskSendHold"), "1");
    engine.devicePairsOn();
    EXPECT_EQ(control.calls("VeskDevicePairsOn"), "1");
}

TEST_F(EngineOpsTest, PeerListsLeaveRefusedPairsOutAndSplitSeeds) {
    engineNeighbours().pairArgOf = refuseOrLower;
    VeskEngine::IdentPeers peers{{1, "refused"}, {2, "seeded"}, {0, "plain"}};
    EXPECT_EQ(run(engine.nostrMarkHeld(peers)), "ok:VeskNostrMarkHeld");
    EXPECT_EQ(control.calls("VeskNostrMarkHeld"),
              R"([{"i":2,"x":"seeded","s":")" + std::string(64, 'a') + R"("},{"i":0,"x":"plain"}])");
    VeskEngine::IdentPeers refused{{1, "refused"}};
    EXPECT_EQ(run(engine.nostrPinned(refused)), "ok:VeskNostrPinned");
    EXPECT_EQ(control.calls("VeskNostrPinned"), "[]");
    EXPECT_EQ(run(engine.nostrLetHeld(3, "refused", "mark")), "error: pair refused");
    EXPECT_EQ(run(engine.nostrLetHeld(3, "plain", "drop")), "ok:VeskNostrLetHeld");
    EXPECT_EQ(control.calls("VeskNostrLetHeld"), "3|plain|drop");
}

TEST_F(EngineOpsTest, WorkerTimeOutsOfFilesPairingKnocksAndTor) {
    TestClock clock;
    ScopedClock scope(clock);
    struct Case {
        const char* function;
        std::function<QCoro::Task<std::string>()> start;
        Millis after;
        const char* answer;
    };
    const std::vector<Case> cases{
        {"VeskFileSend", [&] { return engine.fileSend("{}"); }, 7200s, "error: files timeout"},
        {"VeskFileDrop", [&] { return engine.fileTakeBack("{}"); }, 180s, "error: files timeout"},
        {"VeskPairShare", [&] { return engine.pairShare({1, 2}); }, 150s, "error: unreached"},
        {"VeskPairStep", [&] { return engine.pairStep(9); }, 100s, "unreached"},
        {"VeskDecoyPairLook", [&] { return engine.decoyPairLook("12"); }, 100s, "unreached"},
        {"VeskHandleCheck", [&] { return engine.handleCheck("h"); }, 75s, "error: registry timeout"},
        {"VeskOwnHandleGetJSON", [&] { return engine.ownHandleGetJson("a"); }, 80s, "error: tor timeout"},
        {"VeskGifGetFile", [&] { return engine.gifGetFile("a", "p"); }, 80s, "error: gif timeout"},
        {"VeskKnockAddresses", [&] { return engine.knockAddresses("[]"); }, 10s, "error: knock timeout"},
        {"VeskKnockCheck", [&] { return engine.knockCheck(); }, 100s, "error: knock timeout"},
        {"VeskReconnectNow", [&] { return engine.reconnectNow(); }, 70s, "error: timeout"},
    };
    for (const Case& c : cases) {
        control.answer(c.function, "@sleep=100;late");
        TextOutcome out;
        test::collectInto(c.start(), out);
        clock.advance(c.after - 1ms);
        EXPECT_FALSE(out.done) << c.function;
        clock.advance(1ms);
        ASSERT_TRUE(out.done) << c.function;
        EXPECT_EQ(out.value, c.answer) << c.function;
    }
    ASSERT_TRUE(test::spinUntil([&] { return control.frees() >= static_cast<int>(cases.size()); }));
}

TEST_F(EngineOpsTest, FilesPairingHandlesAndWebPassTheirValues) {
    EXPECT_EQ(run(engine.fileTakeBack("job")), "ok:VeskFileDrop");
    EXPECT_EQ(run(engine.fileGot("f1", "id", "tok")), "ok:VeskFileGot");
    EXPECT_EQ(control.calls("VeskFileGot"), "f1|id|tok");
    control.answer("VeskFileProgress", "10 100 1");
    EXPECT_EQ(engine.fileProgressOf("s:uid"), (FileProgress{10, true, 100}));
    EXPECT_EQ(engine.fileProgress("s:uid"), std::make_pair(std::int64_t{10}, std::int64_t{100}));
    control.answer("VeskFileProgress", "10");
    EXPECT_FALSE(engine.fileProgress("s:uid"));

    EXPECT_EQ(run(engine.pairShare({0xff, 0x00})), "ok:VeskPairShare");
    EXPECT_EQ(control.calls("VeskPairShare"), "/wA=");
    EXPECT_TRUE(control.lastFreeZero());
    control.answer("VeskPairJoin", "ok 42");
    EXPECT_EQ(engine.pairJoin("12345678", {1}), "ok 42");
    EXPECT_EQ(control.calls("VeskPairJoin"), "12345678|AQ==");
    EXPECT_EQ(run(engine.pairStep(1LL << 40)), "ok:VeskPairStep");
    EXPECT_EQ(control.calls("VeskPairStep"), std::to_string(1LL << 40));
    EXPECT_EQ(run(engine.pairClose(5)), "ok:VeskPairCancel");
    control.answer("VeskDecoyPairLook", "look");
    EXPECT_EQ(run(engine.decoyPairLook("12")), "look");
    control.answer("VeskDecoyPairLook", "error: relays");
    EXPECT_EQ(run(engine.decoyPairLook("12")), "unreached");
    EXPECT_EQ(run(engine.handleListing("name", false, "")), "ok:VeskHandleListing");
    EXPECT_EQ(control.calls("VeskHandleListing"), "name|0|");

    VeskEngine::setRelayService("http://relay.test");
    EXPECT_EQ(run(engine.gifPost("{}")), "ok:VeskGifPost");
    EXPECT_EQ(control.calls("VeskGifPost"), "http://relay.test/gif/v1/search|{}");
    EXPECT_EQ(run(engine.decoyTorPost("a", "b")), "ok:VeskDecoyTorPost");
    EXPECT_EQ(control.count("VeskSearchPost"), 0);
    EXPECT_EQ(run(engine.torGetJsonOnIsolate("addr")), "ok:VeskTorGetJSON");
    control.answer("VeskKnockRegister", "@bad");
    EXPECT_EQ(run(engine.knockRegister("{}")), "error: EngineAddressError");
}

TEST_F(EngineOpsTest, TorAndBridgeCallsAnswerTheirFixedFallbacks) {
    test::TestEngine leanControl(test::leanEnginePath());
    VeskEngine lean(test::leanEnginePath());
    EXPECT_EQ(lean.bridgeStatus(), "{}");
    EXPECT_EQ(lean.bridgeLineChecks(), "[]");
    EXPECT_TRUE(lean.builtinBridges().empty());
    EXPECT_EQ(lean.bridgeCache(), R"({"error":"no engine"})");
    EXPECT_EQ(lean.transportMode(), "");
    EXPECT_TRUE(lean.startCaught());
    EXPECT_THROW(lean.firstContactRelays(), SymbolLookupError);
    EXPECT_NO_THROW(lean.bridgeRetry());

    for (const auto& [answer, caught] : std::vector<std::pair<const char*, bool>>{
             {"0", false}, {"00", true}, {"", true}, {"1", true}, {"@bad", true}}) {
        control.answer("VeskStartCaught", answer);
        EXPECT_EQ(engine.startCaught(), caught) << answer;
    }
    control.answer("VeskStartSteps", "tor\nrelays");
    EXPECT_EQ(engine.startSteps(), (std::vector<std::string>{"tor", "relays"}));
    control.answer("VeskStartSteps", "");
    EXPECT_TRUE(engine.startSteps().empty());
    control.answer("VeskBuiltinBridges", R"({"lines":["obfs4 a",7]})");
    EXPECT_EQ(engine.builtinBridges(), (std::vector<std::string>{"obfs4 a", "7"}));
    EXPECT_EQ(control.calls("VeskBuiltinBridges"), "obfs4");
    control.answer("VeskTransportState", "[1]");
    EXPECT_EQ(engine.transportState(), Json::object());
    control.answer("VeskTransportState", R"({"relays":2})");
    EXPECT_EQ(jsonInt(engine.transportState(), "relays"), 2);
    control.answer("VeskTorPaused", "1");
    EXPECT_TRUE(engine.torPaused());
    engine.checkInWindow(true, 0);
    EXPECT_EQ(control.calls("VeskCheckIn"), "1");
    engine.checkInWindow(false, 50);
    EXPECT_EQ(control.calls("VeskCheckIn"), "0");
    engine.checkInWindow(true, 50);
    EXPECT_EQ(control.calls("VeskCheckIn"), "51");
    EXPECT_EQ(engine.setBridgeMode("own", R"({"lines":[]})"), "ok:VeskSetBridgeMode");
    EXPECT_EQ(control.calls("VeskSetBridgeMode"), R"(own|{"lines":[]})");
    EXPECT_EQ(run(engine.torCtlOnIsolate("VeskTorStop")), "ok:VeskTorStop");
}

}  // namespace
}  // namespace zenfa
