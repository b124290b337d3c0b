// Read marks and burn clocks of an open chat over a real database: when the
// chat is marked read, which rows light their clocks and when, and when rows
// burn away from the page and the database.
#include <gtest/gtest.h>

#include <stdexcept>

#include "chat_fixture.h"

namespace zenfa::test {
namespace {

QCoro::Task<ReadBurns::Lit> litAs(ReadBurns::Lit lit) { co_return lit; }
QCoro::Task<ReadBurns::Lit> litFails() {
    throw std::runtime_error("db busy");
    co_return ReadBurns::Lit{};
}

class ChatBurns : public ChatFixture {
protected:
    ChatHooks watched() {
        ChatHooks h = hooks();
        h.locked = [this] { return locked; };
        h.quiet = [this] { return quiet; };
        h.clearNotificationsFor = [this](const std::string& chat) { cleared.push_back(chat); };
        return h;
    }
    // An incoming burn row written `ago` ms back.
    void burnRow(const std::string& uid, std::int64_t ago, std::int64_t secs, const std::string& dir = "in",
                 int sent = 1) {
        addRow(uid, clock.nowMs() - ago, dir, sent);
        exec(*live, "UPDATE messages SET burn_secs = ? WHERE msg_uid = ?", {secs, uid});
    }
    std::optional<std::int64_t> storedBurnAt(const std::string& uid) {
        auto v = conn(*live).scalar("SELECT burn_at FROM messages WHERE msg_uid = ?", {uid});
        if (v.isNull()) return std::nullopt;
        return v.asInt();
    }
    std::int64_t unread() {
        return conn(*live).scalar("SELECT unread FROM contacts WHERE vesk_id = ?", {peer}).asInt();
    }

    bool locked = false, quiet = false;
    std::vector<std::string> cleared;
};

TEST_F(ChatBurns, TheChatIsMarkedReadOnceTheLockLiftsWhileThePageIsOnTop) {
    exec(*live, "UPDATE contacts SET unread = 3 WHERE vesk_id = ?", {peer});
    locked = true;
    bool onTop = false;
    ChatHooks h = watched();
    auto chat = startedChat(h);
    chat->setRouteCurrent([&] { return onTop; });
    EXPECT_TRUE(chat->unreadWhileLocked());
    EXPECT_EQ(unread(), 3);
    EXPECT_TRUE(cleared.empty());

    // Unlocked behind another page: the mark is dropped, nothing is read.
    locked = false;
    chat->onAppStateChanged();
    settle();
    EXPECT_FALSE(chat->unreadWhileLocked());
    EXPECT_EQ(unread(), 3);

    // Locked again, then lifted with the page on top: read, and told once.
    locked = true;
    chat->onAppStateChanged();
    onTop = true;
    locked = false;
    chat->onAppStateChanged();
    chat->onAppStateChanged();
    settle();
    EXPECT_EQ(unread(), 0);
    EXPECT_EQ(cleared, (std::vector<std::string>{peer}));
}

TEST_F(ChatBurns, ARowHalfInViewLightsItsClockInTheDatabaseOnce) {
    burnRow("seen", 60'000, 30);
    burnRow("below", 50'000, 30);
    auto chat = startedChat(watched());
    std::set<std::string> inView{"seen"};
    std::vector<std::vector<std::string>> asked;
    chat->setInView([&](const std::vector<std::string>& uids) {
        asked.push_back(uids);
        std::set<std::string> out;
        for (const auto& u : uids)
            if (inView.contains(u)) out.insert(u);
        return out;
    });
    const std::int64_t now = clock.nowMs();
    chat->reads().look();
    settle();
    const MsgRef seen = chat->byUid("seen");
    ASSERT_TRUE(seen->burnAt);
    EXPECT_EQ(*seen->burnAt, now + 30'000);
    EXPECT_EQ(storedBurnAt("seen"), now + 30'000);
    EXPECT_FALSE(chat->byUid("below")->burnAt);
    EXPECT_EQ(burnLabel(*chat->byUid("below"), clock.nowMs()), "30s");
    // A lit row is not offered again; the other still waits.
    asked.clear();
    chat->reads().look();
    settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{"below"}));
}

TEST_F(ChatBurns, NothingLightsWhileLockedOrInAQuietContainer) {
    for (auto [lock, q] : {std::pair{true, false}, std::pair{false, true}}) {
        SCOPED_TRACE(lock ? "locked" : "quiet");
        exec(*live, "DELETE FROM messages");
        burnRow("m", 60'000, 30);
        locked = lock;
        quiet = q;
        auto chat = startedChat(watched());
        chat->setInView([](const std::vector<std::string>& uids) { return std::set<std::string>(uids.begin(), uids.end()); });
        chat->reads().look();
        chat->reads().touched("m");
        settle();
        EXPECT_FALSE(chat->byUid("m")->burnAt);
        EXPECT_FALSE(storedBurnAt("m"));
    }
}

TEST_F(ChatBurns, AnUnseenRowStartsItsClockADayAfterItWasSentAndReadingKeepsTheEarlierMoment) {
    const std::int64_t sent = clock.nowMs() - 25 * 3'600'000LL;
    burnRow("old", 25 * 3'600'000LL, 7200);
    auto chat = startedChat(watched());
    const MsgRef old = chat->byUid("old");
    ASSERT_TRUE(old);
    chat->burnWait();
    ASSERT_TRUE(old->burnAt);
    EXPECT_EQ(*old->burnAt, sent + kBurnStartByMs + 7'200'000);
    EXPECT_TRUE(old->burnUnseen);
    EXPECT_TRUE(old->burnUnread());
    const std::int64_t moment = *old->burnAt;
    // Reading it now only clears the mark: the clock does not start afresh.
    runTask(chat->lightRead({"old"}));
    EXPECT_FALSE(old->burnUnseen);
    EXPECT_LE(*old->burnAt, moment);
}

TEST_F(ChatBurns, DueRowsLeaveAtOnceOnCatchUpAndAfterTheFadeWhenWatched) {
    for (bool covered : {true, false}) {
        SCOPED_TRACE(covered ? "came due while covered" : "came due while watched");
        exec(*live, "DELETE FROM messages");
        burnRow("a", 1000, 60);
        burnRow("keep", 900, 600);
        auto chat = startedChat(watched());
        runTask(chat->lightRead({"a", "keep"}));
        if (covered) chat->timers().setShown(false);
        clock.advance(Millis(59'000));
        ASSERT_TRUE(chat->byUid("a"));
        clock.advance(Millis(1000));
        if (covered) {
            EXPECT_FALSE(chat->byUid("a")->burnt);
            // Back in view: the catch-up beat removes it without the fade.
            chat->timers().setShown(true);
            EXPECT_FALSE(chat->byUid("a"));
        } else {
            const MsgRef a = chat->byUid("a");
            ASSERT_TRUE(a);
            EXPECT_TRUE(a->burnt && a->leaving);
            clock.advance(Millis(kBurnLeaveMs));
            EXPECT_FALSE(chat->byUid("a"));
        }
        settle();
        EXPECT_EQ(count(*live, "messages", "msg_uid = 'a'"), 0);
        EXPECT_TRUE(chat->byUid("keep"));
    }
}

TEST_F(ChatBurns, AnOwnBurnRowCountsFromWhenItLeftAndNeverWhileItFails) {
    burnRow("mine", 1000, 30, "out", 0);
    auto chat = startedChat(watched());
    const MsgRef mine = chat->byUid("mine");
    ASSERT_TRUE(mine);
    mine->sending = false;
    mine->failed = true;
    runTask(chat->refreshDelivered());
    clock.advance(Millis(60'000));
    chat->burnTick(false);
    EXPECT_FALSE(mine->burnAt);
    EXPECT_FALSE(burnLabel(*mine, clock.nowMs()));
    EXPECT_TRUE(chat->byUid("mine"));
    // The retry went out: the clock starts now.
    exec(*live, "UPDATE messages SET sent = 1 WHERE msg_uid = 'mine'");
    const std::int64_t left = clock.nowMs();
    runTask(chat->refreshDelivered());
    EXPECT_FALSE(mine->failed);
    ASSERT_TRUE(mine->burnAt);
    EXPECT_EQ(*mine->burnAt, left + 30'000);
    EXPECT_EQ(storedBurnAt("mine"), left + 30'000);
    EXPECT_EQ(burnLabel(*mine, clock.nowMs()), "30s");
    clock.advance(Millis(31'000));
    clock.advance(Millis(kBurnLeaveMs));
    settle();
    EXPECT_FALSE(chat->byUid("mine"));
}

TEST_F(ChatBurns, TheBurnJobSleepsWithoutBurnRowsAndBeatsEachSecondWhileAClockRuns) {
    addRow("plain", clock.nowMs() - 1000);
    auto chat = startedChat(watched());
    int draws = 0;
    QObject::connect(chat.get(), &ChatState::changed, [&] { ++draws; });
    EXPECT_FALSE(chat->burnWait());
    clock.advance(Millis(5000));
    EXPECT_EQ(draws, 0);

    burnRow("b", 500, 600);
    runTask(chat->checkInbox());
    settle();
    runTask(chat->lightRead({"b"}));
    ASSERT_TRUE(chat->burnWait());
    EXPECT_LE(chat->burnWait()->count(), 1000);
    draws = 0;
    clock.advance(Millis(3000));
    EXPECT_GE(draws, 3);
    EXPECT_LE(draws, 4);
    // Covered, the job holds; back in view, it beats at once as a catch-up.
    chat->timers().setShown(false);
    draws = 0;
    clock.advance(Millis(600'000));
    EXPECT_EQ(draws, 0);
    EXPECT_TRUE(chat->byUid("b"));
    chat->timers().setShown(true);
    EXPECT_FALSE(chat->byUid("b"));
}

TEST_F(ChatBurns, TheInboxLookWaitsWhileTheSearchIsOpen) {
    addRow("a", clock.nowMs() - 2000);
    auto chat = startedChat(watched());
    addRow("b", clock.nowMs() - 1000);
    chat->openSearch();
    runTask(chat->checkInbox());
    settle();
    EXPECT_FALSE(chat->byUid("b"));
    chat->closeSearch();
    runTask(chat->checkInbox());
    settle();
    EXPECT_TRUE(chat->byUid("b"));
}

TEST(BurnLabels, CountdownsAndWaitingPeriods) {
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{0, "0s"}, {999, "0s"}, {1000, "1s"}, {59'999, "59s"}, {60'000, "1m 00s"},
                                           {3'599'000, "59m 59s"}, {3'600'000, "1h 00m"}, {86'400'000, "24h 00m"}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(burnLeft(c.ms), c.text);
    }
    ChatMsg waits;
    waits.direction = "in";
    waits.burnSecs = 300;
    EXPECT_TRUE(waits.burnWaits());
    EXPECT_EQ(burnLabel(waits, 0), "5m 00s");
    ChatMsg own = waits;
    own.direction = "out";
    EXPECT_FALSE(own.burnWaits());
    EXPECT_FALSE(burnLabel(own, 0));
    ChatMsg running = waits;
    running.burnAt = 10'000;
    EXPECT_EQ(burnLabel(running, 4000), "6s");
    EXPECT_FALSE(running.burnUnread());
    running.burnUnseen = true;
    EXPECT_TRUE(running.burnUnread());
}

TEST(ReadTracker, AsksEachUidOnceAndBacksOffAfterFailures) {
    TestClock clock;
    ScopedClock scoped{clock};
    std::vector<std::string> open{"a", "b"};
    std::vector<std::vector<std::string>> asked;
    bool fail = false;
    ReadBurns::Ports ports;
    ports.openUids = [&] { return open; };
    ports.inView = [](const std::vector<std::string>& uids) { return std::set<std::string>(uids.begin(), uids.end()); };
    ports.light = [&](std::vector<std::string> uids) {
        asked.push_back(uids);
        // "b" has nothing to light: it is left out of the answer.
        return fail ? litFails() : litAs({{"a", 5}});
    };
    ReadBurns reads(ports);
    reads.look();
    reads.look();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{"a", "b"}));
    // "a" stays open until the page's rows say it is lit; "b" is done for good.
    EXPECT_EQ(asked[1], (std::vector<std::string>{"a"}));

    fail = true;
    for (int k = 0; k < 7; ++k) {
        asked.clear();
        clock.advance(Millis(ReadBurns::backOffMs(k)));
        reads.look();
        EXPECT_EQ(asked.size(), 1u) << k;
        reads.look();
        EXPECT_EQ(asked.size(), 1u) << "within the pause " << k;
    }
    EXPECT_EQ(ReadBurns::backOffMs(0), 2000);
    EXPECT_EQ(ReadBurns::backOffMs(4), 32'000);
    EXPECT_EQ(ReadBurns::backOffMs(5), 60'000);
    EXPECT_EQ(ReadBurns::backOffMs(9), 60'000);
    // A success resets the pause.
    fail = false;
    clock.advance(Millis(60'000));
    reads.look();
    EXPECT_EQ(reads.failures(), 0);
    EXPECT_EQ(reads.retryAt(), 0);
}

}  // namespace
}  // namespace zenfa::test
