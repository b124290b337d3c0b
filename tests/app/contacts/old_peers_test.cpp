// Peers on older app versions: the widening hello schedule, the hellos a pass
// queues over a real database, and what the chat screens are told.
#include <gtest/gtest.h>

#include "app/contacts/old_peers.h"
#include "app/db/vesk_db.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

using test::runTask;
using test::TempFolder;
constexpr std::int64_t kMin = 60'000, kHour = 60 * kMin, kDay = 24 * kHour;

TEST(OldPeerSchedule, WidensThenSettles) {
    const std::int64_t noon = 100 * kDay + 12 * kHour;
    std::vector<std::int64_t> dues;
    std::int64_t last = noon;
    for (int i = 0; i < 7; ++i) dues.push_back(last = oldPeerHelloDue(noon, last));
    const std::vector<std::int64_t> want = {noon + 10 * kMin, noon + kHour, noon + 3 * kHour, noon + 6 * kHour,
                                            noon + 18 * kHour, noon + 30 * kHour, noon + 42 * kHour};
    EXPECT_EQ(dues, want);
    // Once a hello lies 7 days after the note, the next comes a day later.
    EXPECT_EQ(oldPeerHelloDue(noon, noon + 7 * kDay), noon + 8 * kDay);
    EXPECT_EQ(oldPeerHelloDue(noon, noon + 7 * kDay - 1), noon + 7 * kDay - 1 + 12 * kHour);
    // A late pass collapses the missed times: the schedule goes on from that hello.
    EXPECT_EQ(oldPeerHelloDue(noon, noon + 5 * kHour), noon + 6 * kHour);
}

TEST(OldPeerSchedule, MembersWaiting) {
    const std::int64_t now = 100 * kDay;
    std::vector<MemberFacts> members = {
        {"old-app-one", now - kHour},
        {"new-join-two", now - 9 * kMin},
        {"has-session", now - kHour, true},
        {"has-roster", now - kHour, false, true},
        {"is-blocked", now - kHour, false, false, true},
        {"has-caps", now - kHour, false, false, false, "pq"},
        {"blank-caps", std::nullopt, false, false, false, "  "},
        {"me-me-me", now - kHour},
        {"dev:abc", now - kHour},
    };
    EXPECT_EQ(membersWaitingForUpdate(members, {"me-me-me"}, now - kHour, now),
              (std::vector<std::string>{"old-app-one", "blank-caps"}));
    EXPECT_EQ(membersWaitingForUpdate({{"blank-caps"}}, {}, now - 5 * kMin, now), std::vector<std::string>{});
}

class OldPeersTest : public ::testing::Test {
protected:
    OldPeersTest() {
        db_ = VeskDb::withKey(VeskContainer::everydayVault, folder_.path(), std::string(64, 'e'));
        conn_ = runTask(db_->open());
        hooks_.now = [this] { return clock_.nowMs(); };
        hooks_.quiet = [this] { return quiet_; };
        hooks_.signalOpen = [] { return true; };
        hooks_.liveDb = [this]() -> QCoro::Task<DbHandle> { co_return DbHandle(conn_); };
        hooks_.hasSessionWith = [this](std::string id) -> QCoro::Task<bool> { co_return sessions_.contains(id); };
        hooks_.spendInvite = [this](std::string invite) -> QCoro::Task<> {
            spent_.push_back(invite);
            co_return;
        };
    }
    ~OldPeersTest() override { db_->close(); }

    void contact(const std::string& id, const std::string& ikey, int blocked = 0) {
        conn_->execute("INSERT INTO contacts (vesk_id, onion, xpub, ikey, first_seen, last_seen, accepted, blocked) "
                       "VALUES (?, '', '', ?, 0, 0, 1, ?)",
                       {id, ikey, blocked});
    }
    std::int64_t hellos(const std::string& way, const std::string& peer) {
        return conn_->scalar("SELECT COUNT(*) FROM hellos WHERE way = ? AND peer = ?", {way, peer}).asInt();
    }

    TempFolder folder_;
    TestClock clock_;
    ScopedClock scoped_{clock_};
    std::unique_ptr<VeskDb> db_;
    DbHandle conn_;
    OldPeerHooks hooks_;
    bool quiet_ = false;
    std::set<std::string> sessions_;
    std::vector<std::string> spent_;
};

const std::string kKey = "05" + std::string(64, 'a');

TEST_F(OldPeersTest, ClassicAtOnceOthersAfterTenMinutes) {
    contact("old-peer-one", kKey);
    OldPeers old(hooks_);
    EXPECT_EQ(runTask(old.helloWaitOf("old-peer-one")), HelloWait{});
    runTask(old.noteOldPeer(kKey, "fc", false));
    const std::int64_t noted = clock_.nowMs();
    EXPECT_EQ(runTask(old.helloWaitOf("old-peer-one")), (HelloWait{false, noted + 10 * kMin, true}));
    clock_.advance(Millis(10 * kMin));
    EXPECT_EQ(runTask(old.helloWaitOf("old-peer-one")), (HelloWait{true, std::nullopt, true}));

    // A classic note sticks, even when a later note says otherwise.
    runTask(old.noteOldPeer(kKey, "fc", true));
    runTask(old.noteOldPeer(kKey, "fc", false));
    EXPECT_EQ(runTask(old.helloWaitOf("old-peer-one")), (HelloWait{true, std::nullopt, true}));

    // Once a session exists the chat no longer waits and the row goes.
    sessions_.insert("old-peer-one");
    EXPECT_EQ(runTask(old.helloWaitOf("old-peer-one")), HelloWait{});
    EXPECT_EQ(hellos("old", kKey), 0);
}

TEST_F(OldPeersTest, QuietContainerNotesNothing) {
    quiet_ = true;
    OldPeers old(hooks_);
    runTask(old.noteOldPeer(kKey, "fc", true));
    EXPECT_EQ(hellos("old", kKey), 0);
}

TEST_F(OldPeersTest, PassQueuesDueHellosAndDropsStaleRows) {
    contact("old-peer-one", kKey);
    const std::string blockedKey = "05" + std::string(64, 'b'), goneKey = "05" + std::string(64, 'c');
    contact("blocked-peer", blockedKey, 1);
    OldPeers old(hooks_);
    for (const auto& k : {kKey, blockedKey, goneKey}) runTask(old.noteOldPeer(k, "fc" + k.substr(2, 1), false));
    const std::int64_t noted = clock_.nowMs();
    // Two hellos already out: only the newest stays open.
    conn_->execute("INSERT INTO hellos (ident, way, peer, invite_id, at) VALUES (0, 'out', ?, 'i1', 1), "
                   "(0, 'out', ?, 'i2', 2)",
                   {kKey, kKey});
    runTask(old.oweOldPeerHellos(conn_, noted + 9 * kMin));
    EXPECT_EQ(hellos("want", kKey), 0);
    EXPECT_EQ(hellos("old", blockedKey) + hellos("old", goneKey), 0);

    runTask(old.oweOldPeerHellos(conn_, noted + 10 * kMin));
    EXPECT_EQ(hellos("want", kKey), 1);
    EXPECT_EQ(spent_, std::vector<std::string>{"i1"});
    EXPECT_EQ(hellos("out", kKey), 1);
    EXPECT_EQ(conn_->scalar("SELECT fc FROM hellos WHERE way = 'want'").asText(), "fca");
    EXPECT_EQ(conn_->scalar("SELECT went_at FROM hellos WHERE way = 'old'").asInt(), noted + 10 * kMin);

    // The next is due an hour after the note.
    conn_->execute("DELETE FROM hellos WHERE way = 'want'");
    runTask(old.oweOldPeerHellos(conn_, noted + 59 * kMin));
    EXPECT_EQ(hellos("want", kKey), 0);
    runTask(old.oweOldPeerHellos(conn_, noted + kHour));
    EXPECT_EQ(hellos("want", kKey), 1);
}

TEST_F(OldPeersTest, AnsweredPeerLosesItsRow) {
    contact("old-peer-one", kKey);
    OldPeers old(hooks_);
    runTask(old.noteOldPeer(kKey, "fc", false));
    std::vector<std::string> cleared;
    auto hooks = hooks_;
    hooks.clearWaitMarks = [&](const std::string& peer) { cleared.push_back(peer); };
    OldPeers answered(hooks);
    runTask(answered.helloAnswered("old-peer-one"));
    EXPECT_EQ(hellos("old", kKey), 0);
    EXPECT_EQ(cleared, std::vector<std::string>{"old-peer-one"});
}

}  // namespace
}  // namespace zenfa
