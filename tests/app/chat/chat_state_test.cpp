// The open conversation's window of rows, its live updates by the chat's
// revision and its drafts, over a real database.
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace zenfa::test {
namespace {

TEST(ChatRows, StoredRowsMapToTheirSendStateAndOddColumnsReadSafely) {
    struct Case {
        const char* name;
        RowMap row;
        bool sending, failed, heldBack;
        std::string text;
        std::int64_t time;
        bool preview;
    };
    const std::vector<Case> cases{
        {"own unsent", {{"direction", "out"}, {"sent", std::int64_t{0}}, {"plaintext", "a"}, {"written_at", std::int64_t{5}}},
         true, false, false, "a", 5, false},
        {"held back", {{"direction", "out"}, {"sent", std::int64_t{-1}}, {"sent_at", std::int64_t{9}}}, false, true, true,
         "", 9, false},
        {"incoming unsent flag", {{"direction", "in"}, {"sent", std::int64_t{0}}}, false, false, false, "", 0, false},
        {"no sent column", {{"direction", "out"}}, false, false, false, "", 0, false},
        {"preview not an object", {{"direction", "in"}, {"preview", "[1,2]"}}, false, false, false, "", 0, false},
        {"preview not json", {{"direction", "in"}, {"preview", "{oops"}}, false, false, false, "", 0, false},
        {"preview object", {{"direction", "in"}, {"preview", R"({"url":"https://x.example","n":3})"}}, false, false,
         false, "", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatMsg m = msgOfRow(c.row);
        EXPECT_EQ(m.sending, c.sending);
        EXPECT_EQ(m.failed, c.failed);
        EXPECT_EQ(m.heldBack, c.heldBack);
        EXPECT_EQ(m.plaintext, c.text);
        EXPECT_EQ(m.time, c.time);
        EXPECT_EQ(m.preview.has_value(), c.preview);
    }
    EXPECT_EQ(msgOfRow({{"preview", R"({"url":"u","n":3})"}}).preview->at("n"), "3");
}

TEST(ChatRows, KeysOrderAndRepeatedUids) {
    ChatMsg welcome;
    welcome.welcome = true;
    EXPECT_EQ(rowKey(welcome), "welcome");
    EXPECT_EQ(rowKey(ChatMsg{}), "r0");
    ChatMsg stored;
    stored.rowid = 42;
    EXPECT_EQ(rowKey(stored), "r42");

    auto row = [](std::int64_t at, std::int64_t id, std::optional<std::string> uid, std::string text) {
        auto m = std::make_shared<ChatMsg>();
        m->time = at, m->rowid = id, m->msgUid = std::move(uid), m->plaintext = std::move(text);
        return m;
    };
    std::vector<MsgRef> rows{row(10, 0, "u", "unstored"), row(10, 5, "u", "stored"), row(10, 3, std::nullopt, "a"),
                             row(9, 8, std::nullopt, "b")};
    normaliseRows(rows);
    std::vector<std::string> texts;
    for (const auto& r : rows) texts.push_back(r->plaintext);
    // Same ms: by rowid, the unstored row last; of one uid the first in order stays.
    EXPECT_EQ(texts, (std::vector<std::string>{"b", "a", "stored"}));
}

class ChatPaging : public ChatFixture {};

TEST_F(ChatPaging, PagesOfSixtyWithALookAheadRow) {
    for (int n : {60, 61}) {
        SCOPED_TRACE(n);
        exec(*live, "DELETE FROM messages");
        for (int i = 0; i < n; ++i) addRow("m" + std::to_string(i), 1000 + i);
        auto chat = openChat();
        EXPECT_EQ(chat->rows().size(), 60u);
        EXPECT_EQ(chat->hasOlder(), n == 61);
        EXPECT_EQ(*chat->rows().back()->msgUid, "m" + std::to_string(n - 1));
    }
    // The older page brings the rest; the whole thread is then held.
    auto chat = openChat();
    runTask(chat->loadOlder());
    EXPECT_EQ(chat->rows().size(), 61u);
    EXPECT_EQ(*chat->rows().front()->msgUid, "m0");
    EXPECT_FALSE(chat->hasOlder());
    EXPECT_TRUE(chat->wholeThread());
}

TEST_F(ChatPaging, OlderPagesWalkBackAndAReloadKeepsTheSlice) {
    for (int i = 0; i < 150; ++i) addRow("m" + std::to_string(i), 1000 + i);
    auto chat = openChat();
    runTask(chat->loadOlder());
    EXPECT_EQ(chat->rows().size(), 120u);
    EXPECT_TRUE(chat->hasOlder());
    EXPECT_EQ(*chat->rows().front()->msgUid, "m30");
    // A full load rereads from the oldest held row to the end, with current values.
    exec(*live, "UPDATE messages SET plaintext = 'changed', edited = 1 WHERE msg_uid = 'm40'");
    runTask(chat->loadMessages());
    EXPECT_EQ(chat->rows().size(), 120u);
    EXPECT_EQ(chat->byUid("m40")->plaintext, "changed");
    EXPECT_TRUE(chat->byUid("m40")->edited);
    runTask(chat->loadOlder());
    EXPECT_EQ(chat->rows().size(), 150u);
    EXPECT_FALSE(chat->hasOlder());
}

TEST_F(ChatPaging, LandingFarBackReadsTheWholeThreadAndTheUnreadDividerSitsOnce) {
    for (int i = 0; i < 100; ++i) addRow("m" + std::to_string(i), 1000 + i);
    ChatOpen far;
    far.jumpToUid = "m3";
    auto chat = openChat(far);
    EXPECT_EQ(chat->rows().size(), 100u);
    EXPECT_TRUE(chat->wholeThread());
    EXPECT_FALSE(chat->unreadKey());  // first opening in this run
    const std::int64_t top = chat->rows().back()->rowid;
    chat.reset();
    EXPECT_EQ(lastReadPerPeer()[view->chatKey(peer)], top);

    addRow("mine", 3000, "out");
    addRow("new1", 3001);
    addRow("new2", 3002);
    chat = openChat();
    EXPECT_EQ(chat->unreadKey(), "new1");
}

TEST_F(ChatPaging, RowsGoneFromTheDatabaseFadeThenLeave) {
    for (int i = 0; i < 3; ++i) addRow("m" + std::to_string(i), 1000 + i);
    auto chat = openChat();
    exec(*live, "DELETE FROM messages WHERE msg_uid = 'm1'");
    runTask(chat->loadMessages());
    ASSERT_TRUE(chat->byUid("m1"));
    EXPECT_TRUE(chat->byUid("m1")->burnt);
    clock.advance(Millis(800));
    EXPECT_FALSE(chat->byUid("m1"));
    EXPECT_EQ(uidsOf(*chat), (std::vector<std::string>{"m0", "m2"}));
}

TEST_F(ChatPaging, StalledSendsOfAnEarlierPageWaitOrFail) {
    const std::int64_t now = clock.nowMs();
    addRow("old-send", now - 61'000, "out", 0);
    addRow("new-send", now - 1'000, "out", 0);
    addRow("claimed", now - 90'000, "out", 0);
    claims.insert("claimed");
    auto chat = openChat();
    EXPECT_TRUE(chat->byUid("old-send")->parked);
    EXPECT_FALSE(chat->byUid("old-send")->sending);
    EXPECT_TRUE(chat->byUid("new-send")->sending);
    EXPECT_TRUE(chat->byUid("claimed")->sending);
}

class ChatLive : public ChatFixture {};

TEST_F(ChatLive, ArrivalsAppendByRevisionAndOtherChangesReread) {
    addRow("a", 1000);
    auto chat = openChat();
    int draws = 0;
    QObject::connect(chat.get(), &ChatState::changed, [&] { ++draws; });

    addRow("b", 2000);
    chat->onAppStateChanged();  // same revision: nothing read
    settle();
    EXPECT_EQ(chat->rows().size(), 1u);
    EXPECT_EQ(draws, 0);

    ++rev;
    chat->onAppStateChanged();
    settle();
    ASSERT_EQ(uidsOf(*chat), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(chat->byUid("b")->fresh);
    EXPECT_FALSE(chat->byUid("a")->fresh);

    // An edit brings no new row: the window is read again.
    exec(*live, "UPDATE messages SET plaintext = 'edited' WHERE msg_uid = 'a'");
    ++rev;
    chat->onAppStateChanged();
    settle();
    EXPECT_EQ(chat->byUid("a")->plaintext, "edited");
    EXPECT_EQ(chat->rows().size(), 2u);
}

TEST_F(ChatLive, ArrivalWhileReadingFarUpCountsBelowAndOwnRowsFollow) {
    for (int i = 0; i < 70; ++i) addRow("m" + std::to_string(i), 1000 + i * 1000);
    auto chat = openChat();
    int follows = 0;
    QObject::connect(chat.get(), &ChatState::followNewest, [&](bool) { ++follows; });
    chat->setNearNewest(false);
    addRow("in1", 200'000);
    ++rev;
    chat->onAppStateChanged();
    settle();
    EXPECT_EQ(chat->newBelow(), 1);
    EXPECT_EQ(follows, 0);

    addRow("mine", 201'000, "out");
    ++rev;
    chat->onAppStateChanged();
    settle();
    EXPECT_EQ(follows, 1);
    EXPECT_EQ(chat->newBelow(), 1);

    // Dated more than two minutes before the newest row: noted as an earlier arrival.
    addRow("late", 1000 + 5 * 1000 + 1);
    ++rev;
    chat->onAppStateChanged();
    settle();
    EXPECT_EQ(chat->earlier(), (std::vector<std::string>{"late"}));
}

// The peer's first answer pairs the chat back while it is open: a reply
// typed then goes as paired back (not to the spent invite), and a later
// reread of the window takes the other marks from the database too.
TEST_F(ChatLive, AnArrivalPairsTheOpenChatBackAndRereadsTakeTheMarks) {
    exec(*live, "UPDATE contacts SET back_paired = 0 WHERE vesk_id = ?", {peer});
    auto chat = openChat();
    settle();
    chat->composerEdited("first");
    chat->send();
    settle();

    exec(*live, "UPDATE contacts SET back_paired = 1 WHERE vesk_id = ?", {peer});
    addRow("answer", 2000);
    ++rev;
    chat->onAppStateChanged();
    settle();
    chat->composerEdited("reply");
    chat->send();
    settle();
    EXPECT_EQ(routedPaired, (std::vector<bool>{false, true}));

    exec(*live, "UPDATE contacts SET blocked = 1 WHERE vesk_id = ?", {peer});
    exec(*live, "UPDATE messages SET plaintext = 'edited' WHERE msg_uid = 'answer'");
    ++rev;
    chat->onAppStateChanged();
    settle();
    EXPECT_TRUE(chat->blocked());
}

TEST_F(ChatLive, TheOneSecondLookFindsRowsTheRevisionMissed) {
    addRow("a", 1000);
    auto chat = openChat();
    addRow("b", 2000);
    runTask(chat->checkInbox());
    settle();
    EXPECT_EQ(chat->rows().size(), 2u);
}

class ChatDraftsTest : public ChatFixture {
protected:
    std::optional<Draft> stored() { return run(live->draftOf(peer, false)); }
};

TEST_F(ChatDraftsTest, TypingIsStoredAfterAPauseAndABlankComposerDrops) {
    auto chat = openChat();
    chat->composerEdited("hel");
    chat->composerEdited("hello");
    EXPECT_FALSE(stored());
    clock.advance(Millis(400));
    settle();
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->body, "hello");

    chat->composerEdited("   ");
    settle();
    EXPECT_FALSE(stored());
}

TEST_F(ChatDraftsTest, HandedInWordsJoinTheKeptDraftOnce) {
    run(live->putDraft(peer, Draft{"hello", std::nullopt, clock.nowMs(), std::nullopt}, false));
    ChatOpen o;
    o.initialText = "link";
    auto chat = openChat(o);
    EXPECT_EQ(chat->composerText(), "hello\nlink");
    runTask(chat->close());
    settle();
    EXPECT_EQ(stored()->body, "hello\nlink");
    chat.reset();

    // The same words handed in again are not repeated.
    auto again = openChat(o);
    EXPECT_EQ(again->composerText(), "hello\nlink");
    EXPECT_EQ(composerWith("a\nlink  ", "link"), "a\nlink  ");
    EXPECT_EQ(composerWith("  ", "link"), "link");
    EXPECT_EQ(composerWith("a", ""), "a");
}

TEST_F(ChatDraftsTest, TheDraftComesBackWithItsReplyTarget) {
    addRow("q", 1000);
    addRow("r", 2000);
    auto chat = openChat();
    chat->setReplyTo(chat->byUid("q"));
    chat->composerEdited("answer");
    runTask(chat->close());
    settle();
    chat.reset();
    ChatDrafts::shared().reset();  // as after a restart: only the stored draft is left

    auto back = openChat();
    EXPECT_EQ(back->composerText(), "answer");
    ASSERT_TRUE(back->replyTo());
    EXPECT_EQ(back->replyTo()->msgUid, "q");
}

}  // namespace
}  // namespace zenfa::test
