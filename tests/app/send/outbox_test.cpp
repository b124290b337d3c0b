// The outbox drain and one-envelope sends against a real database, with the
// routes scripted: what goes, when it is tried again, and that a saved
// text is marked sent once and never lost.
#include <set>

#include "app/send/msg_uid.h"
#include "app/signal/signal_session.h"
#include "send_fixture.h"

namespace zenfa::test {
namespace {

TEST(MsgUid, FourteenSymbolsAndHighBytesNeverDecide) {
    const std::string uid = newMsgUid();
    ASSERT_EQ(uid.size(), 14u);
    EXPECT_EQ(uid.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    EXPECT_NE(newMsgUid(), uid);
    // 252..255 are thrown away; 251 % 36 = 35 ("z"), 36 wraps to "0".
    std::deque<std::uint8_t> bytes{255, 252, 251, 253, 36};
    for (int i = 0; i < 12; ++i) bytes.push_back(static_cast<std::uint8_t>(10 + i));
    const std::string drawn = msgUidFrom([&] {
        std::uint8_t b = bytes.front();
        bytes.pop_front();
        return b;
    });
    EXPECT_EQ(drawn, "z0abcdefghijkl");
}

TEST(OutboxWait, DoublesFromFortyFiveSecondsToTenMinutes) {
    const std::vector<std::int64_t> want{45'000, 90'000, 180'000, 360'000, 600'000, 600'000, 600'000};
    for (std::size_t n = 0; n < want.size(); ++n) EXPECT_EQ(outboxWaitMs(static_cast<std::int64_t>(n)), want[n]) << n;
}

using OutboxDrain = SendTest;

TEST_F(OutboxDrain, ClaimsRevisionsAndTheChatOnScreen) {
    EXPECT_TRUE(outbox().claimSend("u1"));
    EXPECT_FALSE(outbox().claimSend("u1"));
    EXPECT_FALSE(outbox().releaseSend("other"));
    EXPECT_TRUE(outbox().releaseSend("u1"));
    EXPECT_TRUE(outbox().claimSend("u1"));
    outbox().releaseSend("u1");

    int notified = 0;
    QObject::connect(&state_, &AppState::changed, [&] { ++notified; });
    EXPECT_EQ(outbox().chatRevOf("p"), 0);
    outbox()._bumpChatRev("p");
    outbox()._bumpChatRev("p");
    EXPECT_EQ(notified, 0);
    outbox().chatChanged("p");
    EXPECT_EQ(outbox().chatRevOf("p"), 3);
    EXPECT_EQ(notified, 1);

    std::vector<std::optional<std::string>> firsts;
    outbox().chatFirst = [&](const std::optional<std::string>& c) { firsts.push_back(c); };
    int box = 0;
    outbox().claimChat("a", &box);
    outbox().claimChat("a", &box);
    outbox().releaseChat("b");  // not the one on screen: nothing changes
    EXPECT_EQ(shownChat().chat, "a");
    outbox().releaseChat("a");
    EXPECT_FALSE(shownChat().chat);
    EXPECT_EQ(firsts, (std::vector<std::optional<std::string>>{"a", "a", std::nullopt}));
}

TEST_F(OutboxDrain, AFailedTextIsTriedAgainWithTheSameIdAndMarkedSentOnce) {
    addContact("p");
    queueText("p", "uid00000000001", "hello");
    script_["nostr"] = {"error: no relay reachable", "error: no relay answered"};
    pass();
    EXPECT_EQ(sentOf("uid00000000001"), 0);
    pass();  // not due yet: 45 s back-off
    EXPECT_EQ(calls_.size(), 1u);
    advance(45'000);
    pass();
    EXPECT_EQ(sentOf("uid00000000001"), 0);
    advance(90'000);
    pass();
    EXPECT_EQ(sentOf("uid00000000001"), 1);
    advance(600'000);
    pass();
    // Three tries, each the same message id; nothing after it went.
    EXPECT_EQ(uidsSent(), (std::vector<std::string>(3, "uid00000000001")));
    EXPECT_EQ(wire::unwrapMessage(calls_.back().text).text, "hello");
    EXPECT_TRUE(outbox().outboxTries().empty());
}

TEST_F(OutboxDrain, TriesComeFortyFiveNinetyOneEightyThreeSixtyThenEveryTenMinutes) {
    addContact("p");
    queueText("p", "uidbackoff0001", "x");
    defaultAnswer_ = "error: no relay reachable";
    std::vector<std::int64_t> at;
    const std::int64_t start = now();
    for (int step = 0; step <= 2'200 / 5; ++step) {
        const std::size_t before = calls_.size();
        pass();
        if (calls_.size() > before) at.push_back((now() - start) / 1000);
        advance(5'000);
    }
    EXPECT_EQ(at, (std::vector<std::int64_t>{0, 45, 135, 315, 675, 1275, 1875}));
    // A flush forgets the back-off and tries at once.
    const std::size_t before = calls_.size();
    runTask(outbox().flushOutboxNow());
    EXPECT_EQ(calls_.size(), before + 1);
}

TEST_F(OutboxDrain, FortyRowsAPassCountedEvenWhileTheRouteIsDown) {
    addContact("p");
    for (int i = 0; i < 45; ++i) {
        char uid[15];
        std::snprintf(uid, sizeof uid, "row%011d", i);
        queueText("p", uid, "t" + std::to_string(i), 100'000 - i);
    }
    state_.sendMode = "private";  // no status line yet: not ready
    pass();
    EXPECT_EQ(outbox().queued(), 40);
    EXPECT_EQ(outbox().queuedFor("p"), 40);
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(outbox().routeSeen);

    state_.sendMode = "balanced";
    pass();
    EXPECT_EQ(calls_.size(), 40u);
    pass();
    EXPECT_EQ(calls_.size(), 45u);
    const auto uids = uidsSent();
    EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), 45u);  // none twice
    EXPECT_EQ(db_->held()->scalar("SELECT COUNT(*) FROM messages WHERE sent = 1").asInt(), 45);
    EXPECT_EQ(outbox().chatRevOf("p"), 2 + 45);  // once per pass, and once per row that went
}

TEST_F(OutboxDrain, SkipsYoungClaimedHeldAndBlockedRows) {
    addContact("p");
    addContact("q");
    addContact("b", true, "", 1);
    queueText("p", "young000000001", "y", 10'000);
    queueText("q", "claimed0000001", "c");
    runTask(db_->saveMessage(SaveMessage{"b", "out", "to blocked", "blocked0000001"}));
    db_->held()->execute("UPDATE messages SET sent = 0, sent_at = ? WHERE msg_uid = 'blocked0000001'", {now() - 60'000});
    outbox().ports().blockedAnywhere = [](std::string peer) { return answerBool(peer == "b"); };
    outbox().claimSend("claimed0000001");
    pass();
    EXPECT_TRUE(calls_.empty());
    // The contacts table marks "b" blocked, so the row is not even listed.
    EXPECT_EQ(sentOf("blocked0000001"), 0);

    // The young row goes once its contact's session was answered lately.
    outbox().ports().answeredAt = [this](const std::string& peer) {
        return peer == "p" ? std::optional<std::int64_t>(now() - 1'000) : std::nullopt;
    };
    pass();
    EXPECT_EQ(uidsSent(), (std::vector<std::string>{"young000000001"}));

    // Everyday sending held: nothing is tried and the side drains stay still.
    int sideRuns = 0;
    outbox().ports().sideDrains = {{"edits", [&] { ++sideRuns; }}};
    outbox().releaseSend("claimed0000001");
    outbox().decoyHold = true;
    pass();
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_EQ(sideRuns, 0);
    outbox().decoyHold = false;
    pass();
    EXPECT_EQ(sideRuns, 1);
    EXPECT_EQ(sentOf("claimed0000001"), 1);
}

TEST_F(OutboxDrain, ABlockedOneToOneRowIsHeldBack) {
    addContact("p");
    queueText("p", "blockme0000001", "x");
    // Blocked after the rows were listed, as the pass finds it.
    outbox().ports().blockedAnywhere = [this](std::string) {
        db_->held()->execute("UPDATE contacts SET blocked = 1 WHERE vesk_id = 'p'");
        return answerBool(true);
    };
    pass();
    EXPECT_EQ(sentOf("blockme0000001"), -1);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(OutboxDrain, ATryWhileTheCardIsAwaitedDoesNotCount) {
    addContact("p");
    queueText("p", "cardwait000001", "x");
    defaultAnswer_ = "error: no relay reachable";
    bool waits = true;
    outbox().ports().waitsForCard = [&](const std::string&) { return waits; };
    pass();
    EXPECT_EQ(outbox().outboxTries().at("cardwait000001"), 0);
    EXPECT_EQ(outbox().outboxNextAt().at("cardwait000001"), now() + 600'000);
    // The route coming back keeps that wait.
    outbox().outboxRouteBack();
    EXPECT_TRUE(outbox().outboxNextAt().contains("cardwait000001"));
}

TEST_F(OutboxDrain, TheRouteComingBackMakesWaitingRowsDueAtOnce) {
    addContact("p");
    queueText("p", "routeback00001", "x");
    script_["nostr"] = {"error: no relay reachable"};
    pass();
    EXPECT_EQ(calls_.size(), 1u);
    outbox().outboxRouteBack();
    ASSERT_TRUE(spinUntil([this] { return calls_.size() == 2u && outbox().attemptsRunning() == 0; }));
    EXPECT_EQ(sentOf("routeback00001"), 1);
}

// ---- one envelope by the best route ------------------------------------

struct RouteCase {
    const char* name;
    bool backPaired;
    const char* onion;
    const char* fc;
    bool pairMark;
    bool opener4;
    std::deque<std::string> onionAnswers, fcAnswers, relayAnswers;
    bool want;
    std::vector<std::string> routes;  // which routes were called
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class OneEnvelope : public SendTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(OneEnvelope, TakesTheRouteItShould) {
    const RouteCase& c = GetParam();
    addContact("p", c.backPaired, c.onion);
    script_["onion"] = c.onionAnswers;
    script_["firstcontact"] = c.fcAnswers;
    script_["nostr"] = c.relayAnswers;
    const std::string fc = c.fc;
    outbox().ports().firstContactOf = [fc](const std::string&) {
        return fc.empty() ? std::nullopt : std::optional<std::string>(fc);
    };
    outbox().ports().pairReadMark = [&](const std::string&) { return c.pairMark; };
    outbox().ports().opener4Waits = [&](std::string) { return answerBool(c.opener4); };
    const bool went = runTask(outbox()._sendOneEnvelope("p", wire::wrapMessage("hi", {})));
    EXPECT_EQ(went, c.want);
    std::vector<std::string> routes;
    for (const auto& call : calls_) routes.push_back(call.route);
    EXPECT_EQ(routes, c.routes);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, OneEnvelope,
    ::testing::Values(
        RouteCase{"PairedGoesByRelayAlone", true, "p.onion", "fc1", false, false, {}, {}, {"ok"}, true, {"nostr"}},
        RouteCase{"OnionAndFirstContactRace", false, "p.onion", "fc1", false, false, {"ok"}, {"error: relay timeout"},
                  {}, true, {"onion", "firstcontact"}},
        RouteCase{"RelayOkCountsOnlyWithAPairMark", false, "p.onion", "", false, false, {"error: onion timeout"}, {},
                  {"ok"}, false, {"onion", "nostr"}},
        RouteCase{"RelayOkWithThePairMark", false, "p.onion", "", true, false, {"error: onion timeout"}, {}, {"ok"},
                  true, {"onion", "nostr"}},
        RouteCase{"OpenerWaitingLeavesTheOnionOut", false, "p.onion", "fc1", false, true, {}, {"ok"}, {}, true,
                  {"firstcontact"}},
        RouteCase{"BothFailing", false, "p.onion", "fc1", false, false, {"error: onion timeout"}, {"error: held"}, {},
                  false, {"onion", "firstcontact"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutboxDrain, OneEnvelopeRefusesHeldBlockedAndUnreachable) {
    addContact("p");
    outbox().decoyHold = true;
    EXPECT_FALSE(runTask(outbox()._sendOneEnvelope("p", "vesk/1:{}")));
    outbox().decoyHold = false;
    EXPECT_FALSE(runTask(outbox()._sendOneEnvelope("nobody", "vesk/1:{}")));

    outbox().ports().blockedAnywhere = [](std::string) { return answerBool(true); };
    EXPECT_FALSE(runTask(outbox()._sendOneEnvelope("p", "vesk/1:{}")));
    SendOneOptions takeBack;
    takeBack.takeBack = true;
    EXPECT_TRUE(runTask(outbox()._sendOneEnvelope("p", "vesk/1:{}", takeBack)));
    EXPECT_EQ(calls_.size(), 1u);

    // No session and no bundle: a vouched-for contact is asked for its bundle.
    outbox().ports().blockedAnywhere = [](std::string) { return answerBool(false); };
    outbox().ports().hasSession = [](std::string) { return answerBool(false); };
    addContact("v");
    runTask(db_->addVouch("p", "v", std::nullopt));
    std::vector<std::string> asked;
    outbox().ports().askForBundle = [&](std::string peer) {
        asked.push_back(peer);
        return nothing();
    };
    EXPECT_FALSE(runTask(outbox()._sendOneEnvelope("p", "vesk/1:{}")));
    EXPECT_EQ(asked, std::vector<std::string>{"p"});
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(OutboxDrain, ASealThatFailsAsksToStartAfreshAndAHoldReachesOnlyCallersWhoAsk) {
    addContact("p");
    outbox().ports().seal = [](std::string, std::string) { return sealFails(); };
    outbox().ports().askToStartAfresh = [](std::string) { return answerBool(true); };
    EXPECT_FALSE(runTask(outbox()._sendOneEnvelope("p", "vesk/1:{}")));
    SendOneOptions throwing;
    throwing.holdThrows = true;
    EXPECT_THROW(runTask(outbox()._sendOneEnvelope("p", "vesk/1:{}", throwing)), StartingAfresh);
    EXPECT_TRUE(calls_.empty());
}

// ---- receipts -------------------------------------------------------------

TEST_F(OutboxDrain, ReceiptsAreTriedOncePerThirtySecondsAndQueuedOnlyWhereTheyCanGoLater) {
    addContact("p");
    runTask(outbox()._sendDeliveryReceipt("p", "m1"));
    ASSERT_EQ(calls_.size(), 1u);
    const auto receipt = wire::unwrapMessage(calls_[0].text);
    EXPECT_EQ(receipt.deliveredUid, "m1");
    EXPECT_EQ(receipt.text, "");
    advance(29'999);
    runTask(outbox()._sendDeliveryReceipt("q", "m1"));  // even for another peer
    EXPECT_EQ(calls_.size(), 1u);
    advance(1);
    defaultAnswer_ = "error: no relay reachable";
    runTask(outbox()._sendDeliveryReceipt("p", "m1"));
    EXPECT_EQ(calls_.size(), 2u);
    auto frames = [&] { return db_->held()->scalar("SELECT COUNT(*) FROM frames_out WHERE kind = 'receipt'").asInt(); };
    EXPECT_EQ(frames(), 0);  // neither a card wait nor a key hold: dropped

    outbox().decoyHold = true;
    runTask(outbox()._sendDeliveryReceipt("p", "m2"));
    EXPECT_EQ(calls_.size(), 2u);
    EXPECT_EQ(frames(), 1);
}

TEST_F(OutboxDrain, TheReceiptGuardStaysBounded) {
    addContact("p");
    for (int i = 0; i < 5'000; ++i) runTask(outbox()._sendDeliveryReceipt("p", "m" + std::to_string(i)));
    EXPECT_LE(outbox().receiptsTried(), AppStateOutbox::kReceiptTriedMax);
    EXPECT_GT(outbox().receiptsTried(), 500u);
}

// Floods of heal asks and new sessions from distinct peers, faster than the
// guards' own ages, keep the guards bounded and the newest entries in.
TEST_F(OutboxDrain, HealAndNewSessionGuardsStayBounded) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> note;
        std::function<const std::map<std::string, std::int64_t>&()> map;
        std::size_t max;
    };
    AppStateOutbox& o = outbox();
    const std::vector<Case> cases{
        {"heal asks", [&](const std::string& peer) { o._noteHealAsked(peer); }, [&]() -> const auto& { return o.healAskedAt; },
         AppStateOutbox::kHealAskedMax},
        {"new sessions", [&](const std::string& peer) { runTask(o._answerNewSession(peer)); },
         [&]() -> const auto& { return o.newSessionAnsweredAt; }, 4096},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 5'000; ++i) {
            c.note("peer" + std::to_string(i));
            advance(1);
        }
        EXPECT_LE(c.map().size(), c.max) << c.name;
        EXPECT_TRUE(c.map().contains("peer4999")) << c.name;
        EXPECT_FALSE(c.map().contains("peer0")) << c.name;
    }
}

// ---- the everyday hold ----------------------------------------------------

TEST_F(OutboxDrain, ADecoyMarkThatLiftsResumesTheDrain) {
    addContact("p");
    queueText("p", "markdrain00001", "x");
    outbox().ports().pinTableExists = [] { return answerBool(true); };
    outbox().ports().readQuietFlag = [] { return quietOn(); };
    runTask(outbox()._readMark());
    EXPECT_TRUE(outbox().everydayHeld());
    pass();
    EXPECT_TRUE(calls_.empty());
    outbox()._takeMark(false);
    ASSERT_TRUE(spinUntil([this] { return calls_.size() == 1u && outbox().attemptsRunning() == 0; }));
    // A chosen PIN session makes later marks change nothing.
    outbox().sessionChosen = true;
    outbox()._takeMark(true);
    EXPECT_FALSE(outbox().everydayHeld());
}

}  // namespace
}  // namespace zenfa::test
