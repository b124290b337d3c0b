// First messages sent again on their schedule, and asks for missing media
// slices with the catch-up hold.
#include "send_fixture.h"

namespace zenfa::test {
namespace {

class OpenersAgain : public SendTest {
protected:
    // A text that went (sent 1) and is not confirmed yet.
    void sentText(const std::string& peer, const std::string& uid, std::int64_t ago = 0, int delivered = 0) {
        SaveMessage m;
        m.peerId = peer;
        m.direction = "out";
        m.text = "hi " + uid;
        m.uid = uid;
        m.sent = 1;
        m.sentAt = now() - ago;
        runTask(db_->saveMessage(m));
        if (delivered) db_->held()->execute("UPDATE messages SET delivered = 1 WHERE msg_uid = ?", {uid});
    }
    std::size_t againAt(std::int64_t ms) {
        advance(ms);
        calls_.clear();
        runTask(outbox().sendOpenersAgain());
        return uidsSent().size();
    }
};

TEST_F(OpenersAgain, RepeatsFollowTheScheduleAndStopAfterTheFourth) {
    addContact("u", false);
    sentText("u", "opener00000001");
    EXPECT_EQ(againAt(599'999), 0u);
    EXPECT_EQ(againAt(1), 1u);
    EXPECT_EQ(againAt(3'600'000 - 1), 0u);
    EXPECT_EQ(againAt(1), 1u);
    EXPECT_EQ(againAt(21'600'000), 1u);
    EXPECT_EQ(againAt(86'400'000), 1u);
    EXPECT_EQ(againAt(86'400'000 * 3), 0u);
    EXPECT_EQ(runTask(db_->openerAgain("opener00000001"))->tries, 4);
}

TEST_F(OpenersAgain, TheFourthRepeatGoesByTheRelayWhenTheOnionFails) {
    addContact("u", false, "u.onion");
    sentText("u", "opener00000002");
    runTask(db_->openerRow("opener00000002", {{"tries", std::int64_t{3}}, {"last_at", now()}}));
    script_["onion"] = {"error: unreachable"};
    againAt(86'400'000);
    EXPECT_EQ(uidsSent("onion"), std::vector<std::string>{"opener00000002"});
    EXPECT_EQ(uidsSent("nostr"), std::vector<std::string>{"opener00000002"});
}

TEST_F(OpenersAgain, ARepeatThatWouldFallAfterTheFourteenthDayIsNotSent) {
    addContact("u", false);
    const std::int64_t day = 86'400'000;
    sentText("u", "opener00000003", 13 * day + 23 * 3'600'000);
    runTask(db_->openerRow("opener00000003", {{"tries", std::int64_t{3}}, {"last_at", now() - 1}}));
    EXPECT_EQ(againAt(2 * 3'600'000), 0u);
}

TEST_F(OpenersAgain, WhenTheFirstSendWentBothWaysOnlyTheOldestTextRepeats) {
    addContact("u", false);
    addContact("w", false);
    for (const char* uid : {"both0000000001", "both0000000002", "both0000000003"}) {
        sentText("u", uid, 700'000);
        runTask(db_->noteOpenerBoth(uid));
    }
    sentText("w", "older000000001", 900'000, 1);  // already delivered, but the oldest sent
    for (const char* uid : {"both0000000004", "both0000000005"}) {
        sentText("w", uid, 700'000);
        runTask(db_->noteOpenerBoth(uid));
    }
    EXPECT_EQ(againAt(0), 1u);
    EXPECT_EQ(uidsSent(), std::vector<std::string>{"both0000000001"});
}

TEST_F(OpenersAgain, AKeptEnvelopeGoesUnchangedAndHeldOrDevContactsGetNone) {
    addContact("u", false);
    addContact("dev:helper", false);
    addContact("k", false);
    db_->held()->execute("UPDATE contacts SET key_changed = 1 WHERE vesk_id = 'k'");
    sentText("u", "kept0000000001", 700'000);
    sentText("dev:helper", "dev00000000001", 700'000);
    sentText("k", "keyheld0000001", 700'000);
    const std::string kept = "vesk/1:{\"m\":\"as it went\",\"u\":\"kept0000000001\"}";
    runTask(db_->keepOpenerWire("kept0000000001", kept));
    runTask(db_->openerRow("kept0000000001", {{"last_at", now() - 700'000}}));
    EXPECT_EQ(againAt(0), 1u);
    EXPECT_EQ(calls_[0].text, kept);
}

class SliceAsks : public SendTest {
protected:
    SliceAsks() { addContact("s"); }
    void want(const std::string& id, std::int64_t total, std::int64_t heldUpTo) {
        runTask(db_->noteMediaWant(id, "s", total, true));
        for (std::int64_t i = 0; i < heldUpTo; ++i)
            runTask(db_->putMediaChunk(id, i, "x", total, std::nullopt, "s", std::nullopt));
    }
    std::vector<wire::NeedFrame> needs() const {
        std::vector<wire::NeedFrame> out;
        for (const auto& c : calls_)
            if (auto n = wire::unwrapMessage(c.text).need) out.push_back(*n);
        return out;
    }
    void askPass(bool walked = false) { runTask(outbox().askForMissingSlices(walked)); }
};

TEST_F(SliceAsks, AMediaIsAskedFor45SecondsAfterItsLastSlice) {
    want("media-a", 1'000, 10);
    advance(44'999);
    askPass();
    EXPECT_TRUE(needs().empty());
    advance(1);
    askPass();
    ASSERT_EQ(needs().size(), 1u);
    std::vector<std::int64_t> expected;
    for (std::int64_t i = 10; i < 210; ++i) expected.push_back(i);
    EXPECT_EQ(needs()[0].slices, expected);
}

TEST_F(SliceAsks, AsksOfOneSilenceBackOffThenStop) {
    want("media-b", 4, 1);
    advance(45'000);
    std::vector<std::int64_t> gaps;
    std::int64_t last = now();
    askPass();
    ASSERT_EQ(needs().size(), 1u);
    for (int step = 0; step < 1'200; ++step) {  // 15 s ticks over 5 hours
        advance(15'000);
        const std::size_t before = needs().size();
        askPass();
        if (needs().size() > before) {
            gaps.push_back((now() - last + 59'999) / 60'000);
            last = now();
        }
    }
    EXPECT_EQ(gaps, (std::vector<std::int64_t>{2, 5, 15, 30, 60}));
}

TEST_F(SliceAsks, NothingToAskForOrACatchUpRunningAsksNothing) {
    want("media-c", 1, 0);
    want("media-d", 5, 0);
    advance(60'000);
    askPass(true);
    EXPECT_TRUE(needs().empty());
    want("media-e", 5, 2);
    advance(60'000);
    outbox().ports().catchupState = [] { return std::pair<std::int64_t, std::int64_t>{1, 3}; };
    askPass(true);
    EXPECT_TRUE(needs().empty());
    // The catch-up ended: each media waits 45 s after it was last seen busy.
    outbox().ports().catchupState = [] { return std::pair<std::int64_t, std::int64_t>{0, 3}; };
    advance(15'000);
    askPass();
    advance(44'000);
    askPass();
    EXPECT_TRUE(needs().empty());
    advance(1'000);
    askPass();
    EXPECT_EQ(needs().size(), 1u);
}

TEST(CatchupHoldLook, TheRouteComingUpHoldsUntilTheCounterMovesOrNinetySeconds) {
    AppStateOutbox::CatchupHold byCounter;
    byCounter.routeUp(1'000, 7);
    EXPECT_TRUE(byCounter.look(0, 7, 2'000));
    EXPECT_FALSE(byCounter.look(0, 8, 3'000));
    EXPECT_EQ(byCounter.anchorAt, 3'000);  // the counter moved

    AppStateOutbox::CatchupHold byTime;
    byTime.routeUp(1'000, 7);
    EXPECT_TRUE(byTime.look(0, 7, 90'999));
    EXPECT_FALSE(byTime.look(0, 7, 91'000));
    EXPECT_EQ(byTime.holdFrom, 0);

    AppStateOutbox::CatchupHold down;
    down.look(0, 4, 0);
    down.down(5'000);
    EXPECT_TRUE(down.look(0, 4, 6'000));
    EXPECT_FALSE(down.look(0, 5, 7'000));
}

TEST_F(SliceAsks, ACheckInKeepsTheTimersPassBackButNotItsOwn) {
    want("media-f", 5, 2);
    advance(60'000);
    outbox().checkingIn = true;
    askPass();
    EXPECT_TRUE(needs().empty());
    askPass(true);
    EXPECT_EQ(needs().size(), 1u);
}

}  // namespace
}  // namespace zenfa::test
