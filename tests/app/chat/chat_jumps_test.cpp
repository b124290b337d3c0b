// Jumps to messages far back, pins, saving and the in-chat
// find: the rows are read in around the target, the database keeps the
// change and the peer hears only of what both sides share.
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace zenfa::test {
namespace {

// A find over a scripted search: the test answers each search when it likes.
struct ScriptedSearch {
    std::vector<std::string> asked;
    std::map<std::string, std::vector<SearchPos>> answers;
    ChatFind::Search fn() {
        return [this](std::string match) -> QCoro::Task<std::vector<SearchPos>> {
            asked.push_back(match);
            std::vector<SearchPos> hits = answers[match];
            co_return hits;
        };
    }
};

TEST(ChatFindState, LooksStepsAndDrops) {
    ChatFind find;
    ScriptedSearch s;
    s.answers[ftsMatch("ab")] = {{300, 3}, {100, 1}};
    const std::vector<FindRow> held = {{400, 4, "AB here"}, {500, 0, "ab unsaved"}, {350, 9, "nothing"},
                                       {600, 6, "only cd"}};
    EXPECT_TRUE(runTask(find.look("  ab ", s.fn(), held, false)));
    // Index hits and the matching stored held row, oldest first; the newest is current.
    EXPECT_EQ(find.hits(), (std::vector<SearchPos>{{100, 1}, {300, 3}, {400, 4}}));
    EXPECT_EQ(find.current(), 4);
    EXPECT_EQ(find.shown(), 3);
    EXPECT_EQ(find.step(1), 1);   // wraps from the newest to the oldest
    EXPECT_EQ(find.step(-1), 4);  // and back
    EXPECT_EQ(find.step(-1), 3);

    // Looking again with the same query keeps the current message even when a
    // newer hit came in; a new query lands on the newest.
    s.answers[ftsMatch("ab")].push_back({700, 7});
    EXPECT_TRUE(runTask(find.look("ab", s.fn(), held, true)));
    EXPECT_EQ(find.current(), 3);
    EXPECT_TRUE(runTask(find.look("ab", s.fn(), held, false)));
    EXPECT_EQ(find.current(), 7);

    // Dropping a hit before the current one keeps the current message; dropping
    // the last one while current moves to the new last.
    find.drop(1);
    EXPECT_EQ(find.current(), 7);
    EXPECT_EQ(find.count(), 3);
    find.drop(7);
    EXPECT_EQ(find.current(), 4);

    // One of two words is enough for a held row, which the index would miss.
    EXPECT_TRUE(runTask(find.look("zz cd", s.fn(), held, false)));
    EXPECT_EQ(find.ids(), (std::set<std::int64_t>{6}));

    // Blank and punctuation-only queries find nothing and never ask the index.
    s.asked.clear();
    for (const char* blank : {"   ", "?!..", ""}) {
        EXPECT_TRUE(runTask(find.look(blank, s.fn(), held, false))) << blank;
        EXPECT_EQ(find.count(), 0) << blank;
        EXPECT_EQ(find.current(), std::nullopt);
    }
    EXPECT_TRUE(s.asked.empty());
}

QCoro::Task<> lookInto(ChatFind& find, std::string query, ChatFind::Search search, std::optional<bool>& took) {
    took = co_await find.look(std::move(query), std::move(search), {}, false);
}

TEST(ChatFindState, OnlyTheLatestLookTakesEffect) {
    ChatFind find;
    Completer firstGo;
    auto slow = [&](std::string) -> QCoro::Task<std::vector<SearchPos>> {
        co_await firstGo;
        co_return std::vector<SearchPos>{{1, 1}};
    };
    auto quick = [](std::string) -> QCoro::Task<std::vector<SearchPos>> { co_return std::vector<SearchPos>{{2, 2}}; };
    std::optional<bool> first;
    auto a = lookInto(find, "ab", slow, first);
    EXPECT_TRUE(runTask(find.look("abc", quick, {}, false)));
    firstGo.complete();
    runTask(std::move(a));
    EXPECT_EQ(first, false);
    EXPECT_EQ(find.query(), "abc");
    EXPECT_EQ(find.current(), 2);

    // A clear during a look leaves nothing behind when the look ends.
    Completer later;
    auto waits = [&](std::string) -> QCoro::Task<std::vector<SearchPos>> {
        co_await later;
        co_return std::vector<SearchPos>{{3, 3}};
    };
    auto b = find.look("abc", waits, {}, false);
    find.clear();
    later.complete();
    EXPECT_FALSE(runTask(std::move(b)));
    EXPECT_EQ(find.count(), 0);
}

// What a conversation state said: its toasts and the rows it asked to land on.
struct Said {
    std::vector<QString> toasts, landed;
    explicit Said(ChatState& s) {
        QObject::connect(&s, &ChatState::toast, [this](const QString& t) { toasts.push_back(t); });
        QObject::connect(&s, &ChatState::landAsked, [this](const QString& k) { landed.push_back(k); });
    }
};

class ChatJumps : public ChatFixture {
protected:
    // `n` incoming rows m0 (oldest) to m<n-1>, one second apart.
    void addThread(int n) {
        for (int i = 0; i < n; ++i) addRow("m" + std::to_string(i), 1000 + i * 1000LL);
    }
    void index(std::int64_t rowid, const std::string& body) {
        exec(*live, "INSERT INTO msg_fts (rowid, body) VALUES (?, ?)", {rowid, body});
    }
};

TEST_F(ChatJumps, AJumpFarBackReadsTheRowsAroundItAndLands) {
    addThread(200);
    auto chat = openChat();
    ASSERT_EQ(chat->rows().size(), std::size_t(kChatPage));
    Said said(*chat);
    runTask(chat->toQuoted("m20"));
    EXPECT_EQ(said.landed, (std::vector<QString>{"m20"}));
    // 30 rows above it, and the window stops short of the newest end.
    EXPECT_EQ(*chat->rows().front()->msgUid, "m0");
    EXPECT_TRUE(chat->newerAfter());
    EXPECT_FALSE(chat->byUid("m199"));
    EXPECT_FALSE(chat->landing());

    // Near the newest end the window stays attached.
    runTask(chat->toQuoted("m150"));
    EXPECT_EQ(said.landed.size(), 2u);
    EXPECT_FALSE(chat->newerAfter());
    EXPECT_TRUE(chat->byUid("m199"));
}

TEST_F(ChatJumps, AJumpToAMessageThatIsGoneSaysSo) {
    addThread(3);
    exec(*live, "UPDATE messages SET burn_secs = 30, burn_at = 5 WHERE msg_uid = 'm0'");
    auto chat = openChat();
    Said said(*chat);
    runTask(chat->toQuoted("never"));
    // A row whose burn moment passed cannot be brought in either.
    EXPECT_EQ(runTask(chat->bringIn(1)), std::optional<bool>(false));
    EXPECT_EQ(said.toasts, (std::vector<QString>{"That message is gone."}));
    EXPECT_TRUE(said.landed.empty());
}

TEST_F(ChatJumps, BeforeTheFirstLoadABringInStaysOpen) {
    addThread(3);
    ChatState chat(ChatOpen{.peerId = peer}, hooks());
    EXPECT_EQ(runTask(chat.bringIn(1)), std::nullopt);
}

TEST_F(ChatJumps, PinsReachTheDatabaseAndThePeerAndAreCounted) {
    addThread(2);
    const std::int64_t waits = addRow("burns", 5000);
    exec(*live, "UPDATE messages SET burn_secs = 30, pinned = 1 WHERE id = ?", {waits});
    auto chat = openChat();
    settle();
    EXPECT_EQ(chat->pinCount(), 0);  // waits to burn after reading: not shown yet
    const MsgRef row = chat->byUid("m1");
    ASSERT_TRUE(runTask(chat->mayPin(row)));
    runTask(chat->setPinned("m1", true));
    EXPECT_TRUE(row->pinned);
    EXPECT_EQ(count(*live, "messages", "msg_uid = 'm1' AND pinned = 1"), 1);
    EXPECT_EQ(chat->pinCount(), 1);
    runTask(chat->setPinned("m1", false));
    EXPECT_EQ(chat->pinCount(), 0);
    EXPECT_FALSE(row->pinned);
    EXPECT_EQ(frames, (std::vector<std::string>{"pin m1", "unpin m1"}));
}

TEST_F(ChatJumps, TheFiftyFirstPinIsRefused) {
    for (int i = 0; i < kPinsMax; ++i) {
        addRow("p" + std::to_string(i), 100 + i);
        exec(*live, "UPDATE messages SET pinned = 1 WHERE msg_uid = ?", {"p" + std::to_string(i)});
    }
    addRow("new", 9000);
    auto chat = openChat();
    Said said(*chat);
    EXPECT_FALSE(runTask(chat->mayPin(chat->byUid("new"))));
    EXPECT_EQ(said.toasts, (std::vector<QString>{"This chat has 50 pins already"}));
    // Unpinning works at any count.
    EXPECT_TRUE(runTask(chat->mayPin(chat->byUid("p0"))));
}

TEST_F(ChatJumps, SavingStaysLocal) {
    addThread(2);
    auto chat = openChat();
    runTask(chat->setSaved(chat->byUid("m0"), true));
    EXPECT_EQ(count(*live, "messages", "msg_uid = 'm0' AND saved = 1"), 1);
    runTask(chat->setSaved(chat->byUid("m0"), false));
    EXPECT_EQ(count(*live, "messages", "msg_uid = 'm0' AND saved = 1"), 0);
    EXPECT_TRUE(frames.empty());
}

TEST_F(ChatJumps, FindBringsAFarHitInAndDropsAGoneOne) {
    addThread(150);
    const std::int64_t far = addRow("far", 50, "in", 1, "the needle far back");
    const std::int64_t gone = addRow("gone", 60, "in", 1, "a needle that burns");
    index(far, "the needle far back");
    index(gone, "a needle that burns");
    addRow("near", 999'000, "in", 1, "needle near");  // held, not indexed yet
    auto chat = openChat();
    Said said(*chat);
    chat->openSearch();
    runTask(chat->searchFor("needle"));
    EXPECT_EQ(chat->find().count(), 3);
    EXPECT_EQ(said.landed, (std::vector<QString>{"near"}));

    exec(*live, "UPDATE messages SET burn_at = 5 WHERE id = ?", {gone});
    runTask(chat->stepHit(-1));  // the gone one
    EXPECT_EQ(said.toasts.size(), 1u);
    EXPECT_EQ(chat->find().count(), 2);
    runTask(chat->stepHit(-1));
    ASSERT_FALSE(said.landed.empty());
    EXPECT_EQ(said.landed.back(), "far");
    EXPECT_TRUE(chat->byUid("far"));

    // Closing forgets the hits.
    chat->closeSearch();
    EXPECT_EQ(chat->find().count(), 0);
}

}  // namespace
}  // namespace zenfa::test
