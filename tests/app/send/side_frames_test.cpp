// Edits, pins, reactions and take-backs: queued first, sent at once, sent
// again by the drain until a send went, and only the newest state goes.
#include "app/send/side_frames.h"
#include "send_fixture.h"

namespace zenfa::test {
namespace {

class SideFrameSends : public SendTest {
protected:
    SideFrames& frames() { return outbox().frames(); }
    std::int64_t rows(const std::string& table) {
        return db_->held()->scalar("SELECT COUNT(*) FROM " + table).asInt();
    }
    void sentMessage(const std::string& peer, const std::string& uid) {
        SaveMessage m{peer, "out", "original", uid};
        runTask(db_->saveMessage(m));
    }
    std::vector<std::string> editTexts() const {
        std::vector<std::string> texts;
        for (const auto& c : calls_)
            if (auto e = wire::unwrapMessage(c.text).edit) texts.push_back(e->newText);
        return texts;
    }
    void settle() { ASSERT_TRUE(spinUntil([this] { return !frames().framesBusy(); })); }
};

TEST_F(SideFrameSends, QuickEditsSendTheFirstAndTheLastOnly) {
    addContact("p");
    sentMessage("p", "edited00000001");
    routeDelayMs_ = 1'000;
    runTask(frames().editInChat("p", "edited00000001", "one"));
    runTask(frames().editInChat("p", "edited00000001", "two"));
    runTask(frames().editInChat("p", "edited00000001", "three"));
    advance(1'000);  // the first edit's send ends; the newest queued one follows
    advance(1'000);
    settle();
    EXPECT_EQ(editTexts(), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(rows("edits_out"), 0);
}

TEST_F(SideFrameSends, BlockedContactsGetTakeBacksButNoOtherChange) {
    addContact("p");
    sentMessage("p", "blockedside001");
    outbox().ports().blockedAnywhere = [](std::string) { return answerBool(true); };
    runTask(frames().reactInChat("p", "blockedside001", "👍"));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(rows("frames_out"), 0);
    runTask(frames().unsendInChat("p", "blockedside001"));
    settle();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(wire::unwrapMessage(calls_[0].text).unsend, "blockedside001");
    EXPECT_EQ(rows("frames_out"), 0);

    // A reaction queued before the block is dropped by the next drain, not sent.
    runTask(db_->queueFrame("blockedside001", "reaction", "p", "❤"));
    advance(60'000);
    runTask(frames()._drainFrames());
    settle();
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_EQ(rows("frames_out"), 0);
}

TEST_F(SideFrameSends, AFailedReactionWaitsForTheDrainAndAHeldBackMessageHoldsIt) {
    addContact("p");
    sentMessage("p", "reacted0000001");
    defaultAnswer_ = "error: no relay reachable";
    runTask(frames().reactInChat("p", "reacted0000001", "👍"));
    settle();
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_EQ(rows("frames_out"), 1);
    runTask(frames()._drainFrames());  // sent once when queued: not before 45 s
    EXPECT_EQ(calls_.size(), 1u);

    // Held back (a row that waits can be held back until the user lets it go).
    db_->held()->execute("UPDATE messages SET sent = 0 WHERE msg_uid = 'reacted0000001'");
    runTask(db_->holdBack("reacted0000001"));
    advance(45'000);
    runTask(frames()._drainFrames());
    EXPECT_EQ(calls_.size(), 1u);
    runTask(db_->sendAgain("reacted0000001"));
    defaultAnswer_ = "ok";
    runTask(frames()._drainFrames());
    settle();
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(wire::unwrapMessage(calls_[1].text).reaction->emoji, "👍");
    EXPECT_EQ(rows("frames_out"), 0);
}

TEST_F(SideFrameSends, ReceiptFramesGoAtOnceButNeverToAPeerWaitingForItsCard) {
    addContact("p");
    runTask(db_->queueFrame("gotit000000001", "receipt", "p", ""));
    bool waits = true;
    outbox().ports().waitsForCard = [&](const std::string&) { return waits; };
    runTask(frames()._drainFrames());
    EXPECT_TRUE(calls_.empty());
    waits = false;
    runTask(frames()._drainFrames());
    settle();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(wire::unwrapMessage(calls_[0].text).deliveredUid, "gotit000000001");
}

TEST_F(SideFrameSends, AnUnpinAfterAPinOnTheWireIsKeptAndSentNext) {
    addContact("p");
    sentMessage("p", "pinned00000001");
    routeDelayMs_ = 1'000;
    runTask(frames().pinInChat("p", "pinned00000001", true));
    runTask(frames().pinInChat("p", "pinned00000001", false));  // the pin is still on the wire
    advance(1'000);
    settle();
    EXPECT_EQ(rows("pins_out"), 1);  // the pin's success did not delete the unpin
    routeDelayMs_ = 0;
    advance(45'000);
    runTask(frames()._drainPins());
    settle();
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_FALSE(wire::unwrapMessage(calls_[1].text).pin->pinned);
    EXPECT_EQ(rows("pins_out"), 0);
}

TEST_F(SideFrameSends, NothingGoesWhileSendingIsHeld) {
    addContact("p");
    sentMessage("p", "quietside00001");
    outbox().decoyHold = true;
    runTask(frames().editInChat("p", "quietside00001", "new"));
    runTask(frames().unsendInChat("p", "quietside00001"));
    advance(60'000);
    runTask(frames()._drainEdits());
    runTask(frames()._drainFrames());
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(rows("frames_out"), 1);  // the take-back removed the queued edit
    EXPECT_EQ(rows("edits_out"), 0);
}

}  // namespace
}  // namespace zenfa::test
