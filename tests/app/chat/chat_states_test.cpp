// The per-chat states of an open conversation over a real database: the key
// state and its answers, vouches, the lost acknowledgement, request locks,
// and the screenshot rule's hold on the window.
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace zenfa::test {
namespace {

class ChatStates : public ChatFixture {
protected:
    ChatHooks watched() {
        ChatHooks h = hooks();
        h.quiet = [this] { return quiet; };
        h.drainOutbox = [this]() -> QCoro::Task<void> {
            ++drains;
            co_return;
        };
        h.forceSecure = [this](bool on) { secureHolds += on ? 1 : -1; };
        h.windowSecure = [this] { return secureHolds > 0; };
        h.desktop = desktop;
        return h;
    }
    std::unique_ptr<ChatState> open(std::string id = {}) {
        auto s = std::make_unique<ChatState>(ChatOpen{.peerId = id.empty() ? peer : id, .nickname = "Mara"}, watched());
        runTask(s->start());
        settle();
        return s;
    }
    void contact(const std::string& set) { exec(*live, "UPDATE contacts SET " + set + " WHERE vesk_id = ?", {peer}); }
    std::int64_t contactInt(const char* column) {
        return conn(*live).scalar(std::string("SELECT ") + column + " FROM contacts WHERE vesk_id = ?", {peer}).asInt();
    }
    void vouch(const std::string& voucher, int verified) {
        addContact(*live, voucher);
        exec(*live, "UPDATE contacts SET nickname = ?, verified = ?, xpub = 'k1', verified_key = 'k1' WHERE vesk_id = ?",
             {"V " + voucher, verified, voucher});
        exec(*live, "INSERT INTO vouches (vesk_id, voucher_id, created_at) VALUES (?, ?, ?)",
             {peer, voucher, clock.nowMs()});
    }

    bool quiet = false, desktop = true;
    int drains = 0, secureHolds = 0;
};

TEST_F(ChatStates, TheKeyBannerFollowsTheChangedKeyAndStaysGoneOnceDismissed) {
    auto chat = open();
    EXPECT_FALSE(chat->keyBannerShown());
    // The peer's key changes while the chat is open.
    contact("key_changed = 1");
    chat->onAppStateChanged();
    settle();
    EXPECT_TRUE(chat->keyChanged());
    EXPECT_TRUE(chat->keyBannerShown());
    EXPECT_EQ(chat->bottomBar(), ChatBar::composer);
    runTask(chat->dismissKeyChanged());
    EXPECT_FALSE(chat->keyBannerShown());
    EXPECT_EQ(contactInt("key_changed"), 0);
    // Reopened, the chat reads the same states from the database.
    chat.reset();
    EXPECT_FALSE(open()->keyBannerShown());
    contact("key_changed = 1");
    EXPECT_TRUE(open()->keyBannerShown());
}

TEST_F(ChatStates, VerifyingTheNewKeyEndsTheBannerAndLetsTheOutboxDrain) {
    contact("key_changed = 1, xpub = 'aa11'");
    auto chat = open();
    ASSERT_TRUE(chat->keyBannerShown());
    // The safety-number screen marks the contact verified for the key it showed.
    ASSERT_TRUE(runTask(view->setVerified(peer, true, "aa11")));
    runTask(chat->keyVerificationClosed());
    EXPECT_TRUE(chat->verified());
    EXPECT_FALSE(chat->keyBannerShown());
    EXPECT_EQ(drains, 1);
}

TEST_F(ChatStates, AHeldKeyTakesTheComposersPlaceUntilTheKeyIsAcceptedOrTheHealReleased) {
    // Verified for a key that is no longer the contact's.
    contact("verified = 1, verified_key = 'old1', xpub = 'new2', key_changed = 1");
    auto chat = open();
    EXPECT_TRUE(chat->keyHeld());
    EXPECT_FALSE(chat->keyHeldLine());
    EXPECT_EQ(chat->bottomBar(), ChatBar::held);
    // Held for the key: no banner over the thread, the card asks instead.
    EXPECT_FALSE(chat->keyBannerShown());
    runTask(chat->acceptNewKey());
    EXPECT_FALSE(chat->keyHeld());
    EXPECT_EQ(chat->bottomBar(), ChatBar::composer);
    EXPECT_EQ(contactInt("verified"), 0);
    EXPECT_EQ(drains, 1);

    // A heal hold of the peer that set the app up again.
    exec(*live, "INSERT INTO heal_lines (peer, at, kind, held) VALUES (?, ?, 1, 1)", {peer, clock.nowMs()});
    chat->onAppStateChanged();
    settle();
    ASSERT_EQ(chat->bottomBar(), ChatBar::held);
    EXPECT_EQ(chat->keyHeldLine(), 1);
    runTask(chat->keepChatting());
    EXPECT_EQ(chat->bottomBar(), ChatBar::composer);
    EXPECT_EQ(count(*live, "heal_lines", "held = 1"), 0);
}

TEST_F(ChatStates, AsksDuringAKeyReadAreFollowedByOneMoreRead) {
    auto chat = open();
    // The key changes while a read is under way; the asks that came meanwhile
    // are not dropped: one more read follows and sees the change.
    auto first = chat->readKeyState();
    contact("key_changed = 1");
    for (int i = 0; i < 5; ++i) chat->readKeyState();
    runTask(std::move(first));
    settle();
    EXPECT_TRUE(chat->keyChanged());
    EXPECT_TRUE(chat->keyBannerShown());
}

TEST_F(ChatStates, RequestLocksFollowVouchesAndTheChatKind) {
    struct Case {
        const char* name;
        int sent, vouches;
        ChatBar bar;
        bool waits;
    };
    for (const Case& c : std::vector<Case>{{"one unanswered", 1, 0, ChatBar::composer, true},
                                           {"two unanswered", 2, 0, ChatBar::locked, true},
                                           {"two unanswered, vouched", 2, 1, ChatBar::composer, false}}) {
        SCOPED_TRACE(c.name);
        exec(*live, "DELETE FROM messages");
        exec(*live, "DELETE FROM vouches");
        for (int i = 0; i < c.sent; ++i) addRow("o" + std::to_string(i), 1000 + i, "out");
        for (int v = 0; v < c.vouches; ++v) vouch("voucher" + std::to_string(v), 1);
        auto chat = open();
        EXPECT_EQ(chat->bottomBar(), c.bar);
        EXPECT_EQ(chat->waitsAccept(), c.waits);
        EXPECT_EQ(chat->roomLeft(), 30);
    }
}

TEST_F(ChatStates, OneVerifiedVoucherIsHandedOnTwoAreNot) {
    contact("accepted = 0");
    vouch("v1", 1);
    auto chat = open();
    EXPECT_EQ(chat->vouches(), (std::vector<std::string>{"V v1"}));
    EXPECT_EQ(chat->voucherId(), "v1");
    EXPECT_TRUE(chat->voucherVerified());
    EXPECT_TRUE(chat->introShown());
    vouch("v2", 1);
    chat = open();
    EXPECT_EQ(chat->vouches().size(), 2u);
    EXPECT_FALSE(chat->voucherVerified());
}

TEST_F(ChatStates, TheLostAcceptShowsOutsideQuietContainersAndARetryReadsItAgain) {
    contact("ack_owed = 2");
    auto chat = open();
    EXPECT_TRUE(chat->ackLineShown());
    // No way to send it again is joined yet: the line comes back from the read.
    runTask(chat->retryAck());
    EXPECT_TRUE(chat->ackLost());
    quiet = true;
    EXPECT_FALSE(open()->ackLost());
}

TEST_F(ChatStates, HeldBackMediaOnlyInAStrangersUnansweredRequest) {
    contact("accepted = 0");
    addRow("pic", 1000, "in");
    auto chat = open();
    ASSERT_EQ(chat->bottomBar(), ChatBar::request);
    ChatMsg media = *chat->byUid("pic");
    media.mediaPath = "/tmp/x.jpg";
    EXPECT_TRUE(chat->heldBack(media));
    ChatMsg text = *chat->byUid("pic");
    EXPECT_FALSE(chat->heldBack(text));
    runTask(chat->acceptRequestPeer());
    EXPECT_FALSE(chat->heldBack(media));
}

TEST_F(ChatStates, TheScreenshotRuleHoldsTheWindowOnlyWhereARuleCanHold) {
    contact("shots_on = 1, shots_can = 1");
    {
        auto chat = open();
        EXPECT_TRUE(chat->shots().on);
        // The computer cannot block captures: the window stays free.
        EXPECT_EQ(secureHolds, 0);
        EXPECT_EQ(chat->captured(false), "Screenshot taken. Nobody else was told.");
        EXPECT_EQ(chat->captured(true), "This screen is being recorded. Nobody else was told.");
    }
    desktop = false;
    {
        auto chat = open();
        EXPECT_EQ(secureHolds, 1);
        // Already secured: no notice.
        EXPECT_FALSE(chat->captured(false));
        chat->setRouteCurrent([] { return false; });
        secureHolds = 0;
        EXPECT_FALSE(chat->captured(false));
        secureHolds = 1;
    }
    // The page's end lifts its hold at once.
    EXPECT_EQ(secureHolds, 0);
}

TEST(ShotsPacing, BlocksStartAtOnceAndLiftsWaitUntilTheBlockStoodFiveSeconds) {
    TestClock clock;
    ScopedClock scoped{clock};
    int holds = 0, applied = 0;
    ShotsPacer pacer([&](bool on) {
        holds += on ? 1 : -1;
        ++applied;
    });
    pacer.want(true, true);
    EXPECT_EQ(holds, 1);
    // Off after 1 s, on again after 2 more: secured throughout, one hold.
    clock.advance(Millis(1000));
    pacer.want(false);
    EXPECT_EQ(holds, 1);
    clock.advance(Millis(2000));
    pacer.want(true);
    clock.advance(Millis(10'000));
    EXPECT_EQ(holds, 1);
    EXPECT_EQ(applied, 1);
    // A lift asked 1 s into a fresh block waits the other 4 s.
    pacer.release();
    EXPECT_EQ(holds, 0);
    pacer.want(true);
    clock.advance(Millis(1000));
    pacer.want(false);
    clock.advance(Millis(3999));
    EXPECT_EQ(holds, 1);
    clock.advance(Millis(1));
    EXPECT_EQ(holds, 0);
    // Leaving lifts without waiting.
    pacer.want(true);
    pacer.release();
    EXPECT_EQ(holds, 0);
    EXPECT_FALSE(pacer.liftPending());
}

}  // namespace
}  // namespace zenfa::test
