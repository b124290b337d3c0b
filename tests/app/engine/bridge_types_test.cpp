// Bridge choice, setup, status and line checks, and the connection trail.
#include <gtest/gtest.h>

#include "app/engine/bridge_types.h"
#include "app/engine/conn_trail.h"

namespace zenfa {
namespace {

TEST(BridgeChoiceNames, ParseMatchesExactNamesOnly) {
    for (auto c : {BridgeChoice::auto_, BridgeChoice::direct, BridgeChoice::friend_, BridgeChoice::torProject,
                   BridgeChoice::builtin, BridgeChoice::snowflake})
        EXPECT_EQ(parseBridgeChoice(bridgeChoiceName(c)), c);
    EXPECT_EQ(bridgeChoiceName(BridgeChoice::auto_), "auto");
    EXPECT_EQ(bridgeChoiceName(BridgeChoice::friend_), "friend");
    for (const char* bad : {"Auto", "", "tor_project", " auto"}) EXPECT_FALSE(parseBridgeChoice(std::string(bad)));
    EXPECT_FALSE(parseBridgeChoice(std::nullopt));
}

TEST(BridgeEngineMode, EachChoiceYieldsItsMode) {
    using Mode = std::optional<std::pair<std::string, std::string>>;
    BridgeSetup setup;
    setup.friendLines = " obfs4 1.2.3.4:1 X\n\nWebTunnel [::1]:443 u\n";
    setup.torProjectLines = "webtunnel 5.6.7.8:443 w";
    setup.consent = "yes";
    struct Case {
        BridgeChoice choice;
        Mode mode;
    };
    const Case cases[] = {
        {BridgeChoice::auto_,
         Mode({"auto", R"({"consent":"yes","skip_direct":false,"webtunnel":["webtunnel 5.6.7.8:443 w","WebTunnel [::1]:443 u"]})"})},
        {BridgeChoice::direct, Mode({"direct", "{}"})},
        {BridgeChoice::friend_, Mode({"own", R"({"lines":["obfs4 1.2.3.4:1 X","WebTunnel [::1]:443 u"]})"})},
        {BridgeChoice::torProject, Mode({"moat", R"({"lines":["webtunnel 5.6.7.8:443 w"]})"})},
        {BridgeChoice::builtin, Mode({"moat", R"({"lines":["obfs4 b"]})"})},
        {BridgeChoice::snowflake, Mode({"snowflake", "{}"})},
    };
    for (const Case& c : cases) {
        setup.choice = c.choice;
        EXPECT_EQ(engineMode(setup, {"obfs4 b"}), c.mode) << bridgeChoiceName(c.choice);
    }
    BridgeSetup empty;
    empty.skipDirect = true;
    EXPECT_EQ(engineMode(empty), Mode({"auto", R"({"consent":"ask","skip_direct":true})"}));
    for (auto c : {BridgeChoice::friend_, BridgeChoice::torProject, BridgeChoice::builtin}) {
        empty.choice = c;
        EXPECT_FALSE(engineMode(empty)) << bridgeChoiceName(c);
    }
}

TEST(BridgeLines, SplitFindAndMigrate) {
    EXPECT_EQ(splitBridgeLines("  a \n\n b\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bridgeLinesFrom("Here you go:\nBridge obfs4 1.2.3.4:443 FP cert=x\n1.2.3.4:9001 FP\nthanks!"),
              (std::vector<std::string>{"obfs4 1.2.3.4:443 FP cert=x", "1.2.3.4:9001 FP"}));

    const BridgeSetup fresh = migrateBridges("a", std::string("1"), std::nullopt, false);
    EXPECT_EQ(fresh, BridgeSetup{});
    const BridgeSetup moat = migrateBridges(" l1 \nl2", std::string("1"), std::string("moat"), true);
    EXPECT_EQ(moat.choice, BridgeChoice::torProject);
    EXPECT_EQ(moat.torProjectLines, "l1\nl2");
    EXPECT_EQ(moat.friendLines, "");
    EXPECT_EQ(moat.consent, "no");
    EXPECT_FALSE(moat.offerAuto);
    const BridgeSetup off = migrateBridges("l1", std::nullopt, std::nullopt, true);
    EXPECT_EQ(off.choice, BridgeChoice::direct);
    EXPECT_EQ(off.friendLines, "l1");
    EXPECT_TRUE(off.offerAuto);
}

TEST(BridgeStatusReport, ParsingTakesOnlyValuesOfTheirOwnType) {
    for (const char* bad : {"[1]", "null", "not json", ""}) EXPECT_EQ(BridgeStatus::parse(bad), BridgeStatus{}) << bad;
    const BridgeStatus s = BridgeStatus::parse(
        R"({"mode":"auto","phase":3,"method":"obfs4","progress":41.9,"attempt":"2","since_ms":1200,)"
        R"("can_send":"true","blocked":true,"limited":1,"error_code":"pt_failed","network":"wifi"})");
    EXPECT_EQ(s.mode, "auto");
    EXPECT_EQ(s.phase, "");
    EXPECT_EQ(s.progress, 41);
    EXPECT_EQ(s.attempt, 0);
    EXPECT_EQ(s.sinceMs, 1200);
    EXPECT_FALSE(s.canSend);
    EXPECT_TRUE(s.blocked);
    EXPECT_FALSE(s.limited);
    EXPECT_EQ(s.errorCode, "pt_failed");
    EXPECT_EQ(BridgeStatus::parse(R"({"progress":-5.7})").progress, -5);
}

TEST(BridgeStatusReport, EqualityIgnoresElapsedTimeAndFlagsDerive) {
    const BridgeStatus a = BridgeStatus::parse(R"({"mode":"auto","phase":"trying","since_ms":1})");
    const BridgeStatus b = a.withSince(999);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(b.sinceMs, 999);
    BridgeStatus c = a;
    c.source = "moat";
    EXPECT_NE(a, c);
    EXPECT_EQ(a.hash(), c.hash());

    struct Case {
        const char* report;
        bool tryingAnother, mayRide, through, autoFailed;
    };
    const Case cases[] = {
        {R"({"mode":"direct","phase":"trying","attempt":5})", false, false, false, false},
        {R"({"mode":"auto","phase":"asking","attempt":2})", true, false, false, false},
        {R"({"mode":"auto","phase":"trying","attempt":1,"limited":true})", true, false, false, false},
        {R"({"mode":"auto","phase":"connected","attempt":5,"method":"obfs4"})", false, true, true, false},
        {R"({"mode":"auto","phase":"exhausted","method":"direct"})", false, false, false, true},
        {R"({"mode":"auto","phase":"exhausted","can_send":true})", false, false, false, false},
        {R"({"on_bridge":true})", false, true, false, false},
        {"{}", false, false, false, false},
    };
    for (const Case& k : cases) {
        const BridgeStatus s = BridgeStatus::parse(k.report);
        EXPECT_EQ(s.tryingAnother(), k.tryingAnother) << k.report;
        EXPECT_EQ(s.mayRideBridge(), k.mayRide) << k.report;
        EXPECT_EQ(s.throughBridge(), k.through) << k.report;
        EXPECT_EQ(s.autoFailed(), k.autoFailed) << k.report;
    }
}

TEST(BridgeLineChecks, ParsingAndFriendLineCounts) {
    const auto checks =
        BridgeLineCheck::parse(R"([{"i":0,"state":"broken","why":"line too long"},7,{"state":1}])");
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0], (BridgeLineCheck{0, "broken", "line too long"}));
    EXPECT_TRUE(checks[0].broken() && checks[0].tooLong());
    EXPECT_EQ(checks[1], (BridgeLineCheck{-1, "1", ""}));
    EXPECT_TRUE(BridgeLineCheck::parse(R"([{"i":"0","state":"broken"},{"state":"ok"}])").empty());
    EXPECT_TRUE(BridgeLineCheck::parse(R"({"i":0})").empty());

    EXPECT_EQ((FriendLines{false, 3, {}}).broken(), 3);
    const FriendLines taken{true, 2, {{0, "broken", "too long"}, {1, "ok", ""}}};
    EXPECT_EQ(taken.broken(), 1);
    EXPECT_TRUE(taken.tooLong());
}

ConnTrail::Step step(const char* m, const char* w) { return {m, w}; }

BridgeStatus report(const char* method, const char* phase, const char* error = "") {
    BridgeStatus s;
    s.method = method;
    s.phase = phase;
    s.errorCode = error;
    return s;
}

TEST(ConnectionTrail, NotesGivenUpTransportsOnceAndKeepsTheLastEight) {
    ConnTrail trail;
    trail.noteBridge(report("obfs4", "trying", "pt_failed"), report("snowflake", "trying"));
    trail.noteBridge(report("snowflake", "trying"), report("obfs4", "trying", "pt_failed"));
    trail.noteBridge(report("obfs4", "trying", "pt_failed"), report("snowflake", "trying"));  // back and forth
    EXPECT_EQ(trail.steps(), (std::vector<ConnTrail::Step>{step("obfs4", "pt_failed"), step("snowflake", "no_answer"),
                                                           step("obfs4", "pt_failed")}));
    ConnTrail quiet;
    quiet.noteBridge(report("snowflake", "connected"), report("obfs4", "trying"));  // left a working one
    quiet.noteBridge(report("obfs4", "trying"), report("", "exhausted"));            // no current method
    quiet.noteBridge(report("obfs4", "not_tor_mode"), report("meek", "exhausted"));
    EXPECT_TRUE(quiet.steps().empty());
    quiet.noteBridge(report("meek", "trying"), report("meek", "exhausted"));
    EXPECT_EQ(quiet.steps(), (std::vector<ConnTrail::Step>{step("meek", "exhausted")}));

    ConnTrail codes;
    codes.noteBridge(report("OBFS4 ", "trying", "   "), report("x", "trying"));
    codes.noteBridge(report("web tunnel", "trying", "e"), report("y", "trying"));
    codes.noteBridge(report(std::string(25, 'a').c_str(), "trying", "e"), report("z", "trying"));
    EXPECT_EQ(codes.steps(),
              (std::vector<ConnTrail::Step>{step("obfs4", "-"), step("other", "e")}));  // two "other|e" in a row

    ConnTrail many;
    for (int i = 0; i < 9; ++i) {
        const std::string m = "m" + std::to_string(i);
        many.noteBridge(report(m.c_str(), "trying", "e"), report("next", "trying"));
    }
    ASSERT_EQ(many.steps().size(), 8u);
    EXPECT_EQ(many.steps().front().method, "m1");
}

TEST(ConnectionTrail, ConnectTimeRunsFromTheFirstNotReadyTick) {
    ConnTrail trail;
    EXPECT_EQ(trail.tryStarted(1000), 1000);
    EXPECT_EQ(trail.tryStarted(2000), 1000);
    trail.ready(6000);
    EXPECT_EQ(trail.lastConnectMs(), 5000);
    trail.ready(9000);
    EXPECT_EQ(trail.lastConnectMs(), 5000);
    trail.tryStarted(10000);
    trail.ready(9000);  // a clock that went back changes nothing
    EXPECT_EQ(trail.lastConnectMs(), 5000);
}

}  // namespace
}  // namespace zenfa
