// What waits instead of going: held replays after the everyday hold, key
// holds, answers to new sessions, the end of a card wait.
#include "send_fixture.h"

namespace zenfa::test {
namespace {

QCoro::Task<bool> throwsHold() {
    throw std::runtime_error("store closed");
    co_return false;
}

class HeldSends : public SendTest {
protected:
    std::vector<std::string> receiptsSent() const {
        std::vector<std::string> uids;
        for (const auto& c : calls_)
            if (auto d = wire::unwrapMessage(c.text).deliveredUid) uids.push_back(*d);
        return uids;
    }
    void holdReceipts(int n) {
        for (int i = 0; i < n; ++i)
            outbox().heldReceiptsToReplay()[{"p", "held" + std::to_string(100 + i)}] = now();
    }
};

TEST_F(HeldSends, AReplayPassSendsTwelveThenTheRest) {
    addContact("p");
    holdReceipts(20);
    runTask(outbox()._replayHeld());
    EXPECT_EQ(receiptsSent().size(), 12u);
    EXPECT_EQ(outbox().heldReceipts().size(), 8u);
    runTask(outbox()._replayHeld());
    EXPECT_EQ(receiptsSent().size(), 20u);
    EXPECT_TRUE(outbox().heldReceipts().empty());
}

TEST_F(HeldSends, AHoldThatComesBackEndsThePassAndOldReceiptsGoUnsent) {
    addContact("p");
    holdReceipts(5);
    outbox().heldReceiptsToReplay()[{"p", "old"}] = now() - 604'800'001;
    bool quiet = false;
    int sends = 0;
    outbox().ports().liveQuiet = [&quiet] { return quiet; };
    auto relay = outbox().ports().relaySend;
    outbox().ports().relaySend = [&, relay](std::int32_t identity, std::string xPub, std::string text) {
        quiet = ++sends >= 2;  // the hold starts with the second send
        return relay(identity, std::move(xPub), std::move(text));
    };
    runTask(outbox()._replayHeld());
    EXPECT_EQ(receiptsSent().size(), 2u);
    EXPECT_EQ(outbox().heldReceipts().size(), 3u);
    EXPECT_FALSE(outbox().heldReceipts().contains({"p", "old"}));
    EXPECT_FALSE(outbox().replaying);
}

TEST_F(HeldSends, ABundleAskWhoseWantChangedMeanwhileStays) {
    std::vector<std::pair<std::string, bool>> asked;
    outbox().ports().sendBundleCtl = [&](std::string peer, bool want) {
        asked.emplace_back(peer, want);
        if (peer == "a") outbox().heldBundleCtl["a"] = true;  // a new ask came while this one went
        return answerBool(true);
    };
    outbox().heldBundleCtl = {{"a", false}, {"b", true}};
    runTask(outbox()._replayHeld());
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{"a", false}, {"b", true}}));
    EXPECT_EQ(outbox().heldBundleCtl, (std::map<std::string, bool>{{"a", true}}));
    EXPECT_TRUE(outbox().healAskedAt.contains("b"));
    EXPECT_FALSE(outbox().healAskedAt.contains("a"));
}

TEST_F(HeldSends, AParkedResendInFlightStaysAndSpendsTheBudget) {
    addContact("p");
    int ran = 0;
    for (int i = 0; i < 12; ++i) outbox().parkedResends["busy" + std::to_string(10 + i)] = [&ran] { ++ran; };
    outbox().parkedResends["zfree"] = [&ran] { ++ran; };
    outbox().ports().mediaInFlight = [](const std::string& uid) { return uid.starts_with("busy"); };
    runTask(outbox()._replayHeld());
    EXPECT_EQ(ran, 0);  // the twelve in flight spent the budget
    EXPECT_EQ(outbox().parkedResends.size(), 13u);
    outbox().ports().mediaInFlight = [](const std::string&) { return false; };
    runTask(outbox()._replayHeld());
    EXPECT_EQ(ran, 12);
}

TEST_F(HeldSends, AKeyHoldThatCannotBeReadAnswersStrict) {
    outbox().ports().keyHeld = [](std::string) { return throwsHold(); };
    EXPECT_FALSE(runTask(outbox().keyHeld("p")));
    EXPECT_TRUE(runTask(outbox().keyHeld("p", true)));
    outbox().ports().isDevChat = [](const std::string&) { return true; };
    EXPECT_FALSE(runTask(outbox().keyHeld("p", true)));
}

TEST_F(HeldSends, AHiddenChatIsTestedByItsCardOnlyWhileTheVaultIsClosed) {
    outbox().ports().cardHeld = [](std::string) { return answerBool(true); };
    EXPECT_TRUE(runTask(outbox().keyHeld("p")));
    outbox().ports().vaultOpen = [] { return true; };
    EXPECT_FALSE(runTask(outbox().keyHeld("p")));
}

TEST_F(HeldSends, AKeyChangeIsMarkedAndAHiddenChatsIsSealedOnce) {
    addContact("p");
    int sealed = 0;
    outbox().ports().hiddenCardOpen = [](const std::string& peer) { return peer == "h"; };
    outbox().ports().sealKeyChange = [&](std::string) {
        ++sealed;
        return answerBool(sealed > 1);  // the first seal fails
    };
    runTask(outbox().flagKeyChanged("p"));
    EXPECT_TRUE(runTask(db_->keyChanged("p")));
    for (int i = 0; i < 3; ++i) runTask(outbox().flagKeyChanged("h"));
    EXPECT_EQ(sealed, 2);  // tried again after the failure, then once only
}

TEST_F(HeldSends, ANewSessionIsAnsweredOnceIn30Seconds) {
    addContact("p", true, "p.onion");
    db_->held()->execute("UPDATE contacts SET accepted = 1 WHERE vesk_id = 'p'");
    addContact("u", false, "u.onion");
    db_->held()->execute("UPDATE contacts SET accepted = 1 WHERE vesk_id = 'u'");
    runTask(outbox()._answerNewSession("p"));
    advance(10'000);
    runTask(outbox()._answerNewSession("p"));
    runTask(outbox()._answerNewSession("u"));  // not paired back
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(wire::unwrapMessage(calls_[0].text).text, "");
    advance(20'000);
    runTask(outbox()._answerNewSession("p"));
    EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(HeldSends, TheSmallOpenerCarriesAProofOfWorkWhenNotPairedBack) {
    addContact("u", false, "u.onion");
    runTask(outbox()._sendStarter("u"));
    ASSERT_FALSE(calls_.empty());
    const auto opener = wire::unwrapMessage(calls_[0].text);
    EXPECT_TRUE(opener.powNonce.has_value());
    EXPECT_EQ(opener.powBitsUsed, 20);
    EXPECT_TRUE(outbox().startersInFlight.empty());
}

TEST_F(HeldSends, ACardComingMakesTheQueuedRowsDueAndOnlyThisPeersAcks) {
    addContact("p", true, "p.onion");
    queueText("p", "waiting0000001", "hello");
    std::map<std::string, std::int64_t> acks{{"c1|A", 5}, {"c2|A", 6}, {"c1|AB", 7}};
    int rounds = 0;
    outbox().ports().ackSchedule = [&acks] { return &acks; };
    outbox().ports().drainAcks = [&rounds] { ++rounds; };
    defaultAnswer_ = "error: down";
    pass();
    ASSERT_EQ(uidsSent().size(), 1u);
    defaultAnswer_ = "ok";
    pass();
    EXPECT_EQ(uidsSent().size(), 1u);  // backed off
    outbox().cardWaits.insert("p");
    const std::int64_t rev = outbox().chatRevOf("p");
    outbox()._cardCame("p");
    ASSERT_TRUE(spinUntil([&] { return sentOf("waiting0000001") == 1; }));
    EXPECT_GT(outbox().chatRevOf("p"), rev);
    EXPECT_FALSE(outbox().waitsForCard("p"));

    outbox()._cardCame("A");
    EXPECT_EQ(acks, (std::map<std::string, std::int64_t>{{"c1|AB", 7}}));
    EXPECT_EQ(rounds, 1);
    outbox()._cardCame("A");
    EXPECT_EQ(rounds, 1);  // nothing removed, no round
}

}  // namespace
}  // namespace zenfa::test
