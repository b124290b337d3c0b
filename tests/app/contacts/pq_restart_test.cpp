// Post-quantum restarts over a real database for the rows and hooks for the
// session layer: who asks, the widening schedule, the frames taken or
// refused, and the classic-state sweep 16 days after the session turned.
#include <gtest/gtest.h>

#include "app/contacts/pq_restart.h"
#include "app/db/vesk_db.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

using test::runTask;
using test::TempFolder;
constexpr std::int64_t kDay = 86'400'000;

LsBytes key(std::uint8_t b) { return LsBytes{5, b}; }
LsSessionInfo classic(std::uint8_t peerKey) {
    LsSessionInfo info;
    info.current = LsState{3, {}};
    info.peerIdentity = key(peerKey);
    return info;
}

TEST(PqRules, ScheduleAndSessionKinds) {
    const std::int64_t waits[] = {1, 1, 2, 4, 8, 14, 14};
    for (int asks = 0; asks < 7; ++asks) EXPECT_EQ(pqAskWaitMs(asks), waits[asks] * kDay) << asks;
    PqRow row{"k", 10 * kDay, 5};
    EXPECT_FALSE(pqAskDue(&row, 10 * kDay + 14 * kDay - 1));
    EXPECT_TRUE(pqAskDue(&row, 24 * kDay));
    row.askedAt = 30 * kDay;  // in the future
    EXPECT_TRUE(pqAskDue(&row, 24 * kDay));
    EXPECT_TRUE(pqAskDue(nullptr, 0));

    LsSessionInfo info = classic(1);
    EXPECT_FALSE(sessionIsPq(info));
    info.current->version = 4;
    EXPECT_TRUE(sessionIsPq(info));
    info.previous.push_back(LsState{3, {}});
    EXPECT_FALSE(sessionIsPq(info));
    EXPECT_TRUE(sessionIsMixed(info));

    const std::int64_t now = 100 * kDay;
    EXPECT_FALSE(restartWrittenInTime(now - 8 * kDay, now));
    EXPECT_FALSE(restartWrittenInTime(now + 25 * 3'600'000, now));
    EXPECT_TRUE(restartWrittenInTime(now - 7 * kDay, now));
    EXPECT_TRUE(restartWrittenInTime(now + kDay, now));
    EXPECT_TRUE(capsHavePq("gs,pq"));
    EXPECT_FALSE(capsHavePq(std::nullopt));
}

class PqTest : public ::testing::Test {
protected:
    PqTest() {
        db_ = VeskDb::withKey(VeskContainer::everydayVault, folder_.path(), std::string(64, 'd'));
        conn_ = runTask(db_->open());
        hooks_.now = [this] { return clock_.nowMs(); };
        hooks_.quiet = [] { return false; };
        hooks_.everydayHeld = [] { return false; };
        hooks_.signalOpen = [] { return true; };
        hooks_.liveDb = [this]() -> QCoro::Task<DbHandle> { co_return DbHandle(conn_); };
        hooks_.contacts = [this](std::optional<std::string> only) -> QCoro::Task<std::vector<PqContact>> {
            std::vector<PqContact> out;
            for (const auto& c : contacts_)
                if (!only || *only == c.id) out.push_back(c);
            co_return out;
        };
        hooks_.eligible = [](std::string) -> QCoro::Task<bool> { co_return true; };
        hooks_.sessionInfo = [this](std::string peer) -> QCoro::Task<std::optional<LsSessionInfo>> {
            auto it = sessions_.find(peer);
            co_return it == sessions_.end() ? std::nullopt : std::optional<LsSessionInfo>(it->second);
        };
        hooks_.sealsOnRestored = [](std::string) -> QCoro::Task<bool> { co_return false; };
        hooks_.ownIdentity = [this] { return own_; };
        hooks_.sendRestartFrame = [this](std::string peer, std::int64_t) -> QCoro::Task<bool> {
            asked_.push_back(peer);
            co_return sendWorks_;
        };
        hooks_.readBundle = [](std::string, LsBytes, std::string rq) -> QCoro::Task<LsBundle> {
            if (rq != "good") throw std::invalid_argument("not a bundle");
            co_return LsBundle{};
        };
        hooks_.restartFrom = [this](std::string peer, LsBundle) -> QCoro::Task<bool> {
            restarted_.push_back(peer);
            co_return true;
        };
        hooks_.sendOpener = [](std::string) -> QCoro::Task<> { co_return; };
        hooks_.dropClassic = [this](std::string) -> QCoro::Task<std::optional<std::uint32_t>> {
            ++drops_;
            co_return 2u;
        };
        hooks_.hiddenPeer = [](std::string) -> QCoro::Task<bool> { co_return false; };
    }
    ~PqTest() override { db_->close(); }

    std::optional<PqRow> row(const std::string& peer) {
        RowSql sql(conn_);
        return pqRowIn(sql, peer);
    }

    TempFolder folder_;
    TestClock clock_;
    ScopedClock scoped_{clock_};
    std::unique_ptr<VeskDb> db_;
    DbHandle conn_;
    PqHooks hooks_;
    LsBytes own_ = key(0x50);
    std::vector<PqContact> contacts_;
    std::map<std::string, LsSessionInfo> sessions_;
    std::vector<std::string> asked_, restarted_;
    bool sendWorks_ = true;
    int drops_ = 0;
};

TEST_F(PqTest, RowsBelongToOneKey) {
    RowSql sql(conn_);
    putPqRow(sql, "p", "k1", {.askedAt = 5, .asks = 2});
    putPqRow(sql, "p", "k1", {.pqAt = 9});
    EXPECT_EQ(row("p")->asks, 2);
    EXPECT_EQ(row("p")->pqAt, 9);
    putPqRow(sql, "p", "k2", {.asks = 1});
    auto moved = row("p");
    EXPECT_EQ(moved->key, "k2");
    EXPECT_FALSE(moved->askedAt);
    EXPECT_FALSE(moved->pqAt);
    EXPECT_FALSE(pqRowFor(sql, "p", "k1"));
}

TEST_F(PqTest, OnlyTheEarlierKeyAsksAndOnlyBackPairedPeers) {
    contacts_ = {{"later-key-peer", "pq", true}, {"earlier-key-peer", "pq", true}, {"not-paired-peer", "pq", false},
                 {"no-pq-caps", "gs", true}, {"dev:abc", "pq", true}};
    sessions_["later-key-peer"] = classic(0x60);
    sessions_["earlier-key-peer"] = classic(0x40);
    sessions_["not-paired-peer"] = classic(0x61);
    sessions_["no-pq-caps"] = classic(0x62);
    sessions_["dev:abc"] = classic(0x63);
    PqRestarts pq(hooks_);
    runTask(pq.pqUpkeep());
    EXPECT_EQ(asked_, std::vector<std::string>{"later-key-peer"});
    EXPECT_EQ(row("later-key-peer")->asks, 1);

    // The peer with the earlier key may restart us; the other may not.
    EXPECT_EQ(runTask(pq.takePqRestart("earlier-key-peer", "good", clock_.nowMs())), PqRestartTake::started);
    EXPECT_EQ(runTask(pq.takePqRestart("later-key-peer", "good", clock_.nowMs())), PqRestartTake::refused);
    EXPECT_EQ(runTask(pq.takePqRestart("earlier-key-peer", "bad", clock_.nowMs())), PqRestartTake::refused);
    EXPECT_EQ(runTask(pq.takePqRestart("earlier-key-peer", "good", std::nullopt)), PqRestartTake::refused);
    EXPECT_EQ(restarted_, std::vector<std::string>{"earlier-key-peer"});
    ASSERT_TRUE(row("earlier-key-peer"));  // the row exists, no field set
    EXPECT_FALSE(row("earlier-key-peer")->askedAt);
}

TEST_F(PqTest, AFailedAskIsRetriedADayLaterWithoutCounting) {
    contacts_ = {{"later-key-peer", "pq", true}};
    sessions_["later-key-peer"] = classic(0x60);
    sendWorks_ = false;
    PqRestarts pq(hooks_);
    runTask(pq.pqRound(clock_.nowMs(), std::nullopt));
    EXPECT_EQ(row("later-key-peer")->asks, 0);
    clock_.advance(Millis(kDay - 1));
    runTask(pq.pqRound(clock_.nowMs(), std::nullopt));
    EXPECT_EQ(asked_.size(), 1u);
    clock_.advance(Millis(1));
    sendWorks_ = true;
    runTask(pq.pqRound(clock_.nowMs(), std::nullopt));
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(row("later-key-peer")->asks, 1);
}

TEST_F(PqTest, TurnedSessionsAreRefusedAndSweptOnce) {
    contacts_ = {{"earlier-key-peer", "pq", true}};
    LsSessionInfo turned = classic(0x40);
    turned.current->version = 4;
    sessions_["earlier-key-peer"] = turned;
    PqRestarts pq(hooks_);
    EXPECT_EQ(runTask(pq.takePqRestart("earlier-key-peer", "good", clock_.nowMs())), PqRestartTake::refused);

    sessions_["earlier-key-peer"].previous.push_back(LsState{3, {}});
    const std::int64_t turnedAt = clock_.nowMs();
    runTask(pq.notePqOver("earlier-key-peer", turnedAt));
    EXPECT_EQ(runTask(pq.pqLineAt("earlier-key-peer")), turnedAt);
    EXPECT_EQ(runTask(pq.takePqRestart("earlier-key-peer", "good", clock_.nowMs())), PqRestartTake::refused);

    runTask(pq.pqDrops(turnedAt + 16 * kDay - 1));
    EXPECT_EQ(drops_, 0);
    runTask(pq.pqDrops(turnedAt + 16 * kDay + 1));
    runTask(pq.pqDrops(turnedAt + 17 * kDay));
    EXPECT_EQ(drops_, 1);
    EXPECT_EQ(row("earlier-key-peer")->droppedAt, turnedAt + 16 * kDay + 1);

    // A lost session deletes the row at the next sweep.
    sessions_.clear();
    runTask(pq.pqDrops(turnedAt + 18 * kDay));
    EXPECT_FALSE(row("earlier-key-peer"));
}

}  // namespace
}  // namespace zenfa
