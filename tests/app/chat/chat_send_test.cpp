// Text sends of the open conversation: the row shows at once, is stored
// unsent and claimed, and the result word decides the row and the database;
// failed rows are retried by tap, by the 30 s tick (at most six times) and
// when the link comes back.
#include <gtest/gtest.h>

#include "chat_fixture.h"
#include "core/wire/envelope.h"

namespace zenfa::test {
namespace {

class ChatSend : public ChatFixture {};

TEST_F(ChatSend, TheTrimmedTextIsShownStoredUnsentAndClaimedBeforeItGoes) {
    auto chat = openChat();
    link = false;  // the wire step waits for the link
    chat->composerEdited("  hi there \n");
    chat->send();
    ASSERT_EQ(chat->rows().size(), 1u);
    const MsgRef row = chat->rows().back();
    EXPECT_EQ(row->plaintext, "hi there");
    EXPECT_TRUE(row->sending);
    EXPECT_EQ(chat->composerText(), "");
    settle();
    EXPECT_FALSE(row->failed) << chat->statusLine();
    EXPECT_EQ(sentOf("uid1"), 0);
    EXPECT_TRUE(claims.contains("uid1"));
    ASSERT_EQ(sealed.size(), 1u);
    const auto env = wire::unwrapMessage(sealed[0]);
    EXPECT_EQ(env.text, "hi there");
    EXPECT_EQ(env.msgUid, "uid1");
    EXPECT_TRUE(routed.empty());

    link = true;
    clock.advance(Millis(400));
    settle();
    EXPECT_EQ(sentOf("uid1"), 1);
    EXPECT_FALSE(claims.contains("uid1"));
    EXPECT_FALSE(row->sending);
    EXPECT_FALSE(row->failed);
}

TEST_F(ChatSend, BlankTextAndALockedRequestSendNothing) {
    auto chat = openChat();
    chat->composerEdited(" \n ");
    chat->send();
    EXPECT_TRUE(chat->rows().empty());

    // A stranger who never answered gets two first words, then no more.
    chat->setRequestState(false, 0, 0);
    for (int i = 0; i < 3; ++i) {
        chat->composerEdited("hello " + std::to_string(i));
        chat->send();
        settle();
    }
    EXPECT_EQ(chat->rows().size(), 2u);
    EXPECT_TRUE(chat->requestLocked());
}

TEST_F(ChatSend, EachResultWordShowsOnTheRowAndInTheDatabase) {
    struct Case {
        std::string word;
        std::int64_t sent;
        bool failed, parked, heldBack;
        std::string status;
    };
    const std::vector<Case> cases{
        {"ok", 1, false, false, false, ""},
        {"parked", 0, false, true, false, ""},
        {"blocked", -1, true, false, true, ""},
        {"error: onion timeout", 0, true, false, false, "error: onion timeout"},
        {"error: no transport", 0, true, false, false, "error: no transport"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        word = c.word;
        auto chat = openChat();
        chat->setRequestState(true, 1, 0);
        chat->composerEdited("text");
        chat->send();
        settle();
        const MsgRef row = chat->rows().back();
        const std::string uid = *row->msgUid;
        EXPECT_EQ(sentOf(uid), c.sent);
        EXPECT_FALSE(row->sending);
        EXPECT_EQ(row->failed, c.failed);
        EXPECT_EQ(row->parked, c.parked);
        EXPECT_EQ(row->heldBack, c.heldBack);
        EXPECT_EQ(chat->statusLine(), c.status);
        EXPECT_FALSE(claims.contains(uid));
    }
}

TEST_F(ChatSend, AFailedSealMarksTheRowAndGivesTheFirstWordBack) {
    auto chat = openChat();
    chat->setRequestState(false, 0, 0);
    ChatHooks h = hooks();
    h.seal = [](std::string, std::string) -> QCoro::Task<SealedFor> { throw std::runtime_error("no session"); };
    auto failing = std::make_unique<ChatState>(ChatOpen{peer}, h);
    runTask(failing->start());
    failing->setRequestState(false, 0, 0);
    failing->composerEdited("first");
    failing->send();
    settle();
    EXPECT_TRUE(failing->rows().back()->failed);
    EXPECT_EQ(failing->statusLine(), "No signal session: pair again");
    EXPECT_FALSE(failing->requestLocked());
    EXPECT_EQ(sentOf(*failing->rows().back()->msgUid), 0);
}

TEST_F(ChatSend, TwoQuickSendsAreSealedInOrder) {
    auto chat = openChat();
    chat->composerEdited("one");
    chat->send();
    chat->composerEdited("two");
    chat->send();
    settle();
    ASSERT_EQ(sealed.size(), 2u);
    EXPECT_EQ(wire::unwrapMessage(sealed[0]).text, "one");
    EXPECT_EQ(wire::unwrapMessage(sealed[1]).text, "two");
    EXPECT_EQ(wire::unwrapMessage(routed[0].substr(7)).text, "one");
}

TEST_F(ChatSend, ATimedRowStartsItsBurnClockAtOk) {
    auto chat = openChat();
    chat->setBurn(true, 60);
    chat->composerEdited("soon gone");
    const std::int64_t before = clock.nowMs();
    link = false;
    chat->send();
    settle();
    clock.advance(Millis(2000));
    link = true;
    clock.advance(Millis(400));
    settle();
    const MsgRef row = chat->rows().back();
    ASSERT_TRUE(row->burnAt);
    EXPECT_GE(*row->burnAt, before + 2000 + 60'000);
}

TEST_F(ChatSend, TheLinkThatNeverComesUpFailsTheRow) {
    auto chat = openChat();
    link = false;
    chat->composerEdited("waiting");
    chat->send();
    settle();
    clock.advance(Millis(300'000));
    settle();
    EXPECT_TRUE(chat->rows().back()->failed);
    EXPECT_EQ(chat->statusLine(), "error: tor not ready");
    // Drawn as failed only while the link is blocked.
    EXPECT_TRUE(ChatState::sendLooksFailed(*chat->rows().back(), false));
    EXPECT_FALSE(ChatState::sendLooksFailed(*chat->rows().back(), true));
}

class ChatRetry : public ChatFixture {
protected:
    // A failed own row as an earlier page left it.
    std::unique_ptr<ChatState> withFailedRow() {
        word = "error: relay timeout";
        auto chat = openChat();
        chat->composerEdited("again");
        chat->send();
        settle();
        EXPECT_TRUE(chat->rows().back()->failed);
        return chat;
    }
};

TEST_F(ChatRetry, TheTickRetriesSixTimesThenGivesUpAndTheLinkRetriesAgain) {
    auto chat = withFailedRow();
    const MsgRef row = chat->rows().back();
    routed.clear();
    for (int i = 0; i < 7; ++i) {
        chat->autoRetryTick();
        settle();
    }
    EXPECT_EQ(routed.size(), 6u);
    EXPECT_TRUE(row->givenUp);
    EXPECT_TRUE(ChatState::sendLooksFailed(*row, true));

    // The link going down and up again retries it once more, counts untouched.
    link = false;
    chat->onAppStateChanged();
    link = true;
    chat->onAppStateChanged();
    settle();
    EXPECT_EQ(routed.size(), 7u);

    // A tap resets the count and sends it; this time it goes.
    word = "ok";
    runTask(chat->tapRetry(row));
    settle();
    EXPECT_EQ(row->tries, 0);
    EXPECT_FALSE(row->givenUp);
    EXPECT_FALSE(row->failed);
    EXPECT_EQ(sentOf(*row->msgUid), 1);
}

TEST_F(ChatRetry, ARowAlreadySentElsewhereIsNotSentTwice) {
    auto chat = withFailedRow();
    const MsgRef row = chat->rows().back();
    exec(*live, "UPDATE messages SET sent = 1 WHERE msg_uid = ?", {*row->msgUid});
    routed.clear();
    chat->autoRetryTick();
    settle();
    EXPECT_TRUE(routed.empty());
    EXPECT_FALSE(row->failed);
}

TEST_F(ChatRetry, HeldBackRowsWaitForATapAndABlockedPeerKeepsThemHeld) {
    word = "blocked";
    auto chat = openChat();
    chat->composerEdited("held");
    chat->send();
    settle();
    const MsgRef row = chat->rows().back();
    ASSERT_TRUE(row->heldBack);
    routed.clear();
    chat->autoRetryTick();
    settle();
    EXPECT_TRUE(routed.empty());

    exec(*live, "UPDATE contacts SET blocked = 1 WHERE vesk_id = ?", {peer});
    QString said;
    QObject::connect(chat.get(), &ChatState::toast, [&](const QString& t) { said = t; });
    runTask(chat->tapRetry(row));
    EXPECT_EQ(said, "You blocked this contact");
    EXPECT_TRUE(row->heldBack);
    EXPECT_EQ(sentOf(*row->msgUid), -1);

    exec(*live, "UPDATE contacts SET blocked = 0 WHERE vesk_id = ?", {peer});
    word = "ok";
    runTask(chat->tapRetry(row));
    settle();
    EXPECT_FALSE(row->heldBack);
    EXPECT_EQ(sentOf(*row->msgUid), 1);
    EXPECT_EQ(routed.size(), 1u);
}

}  // namespace
}  // namespace zenfa::test
