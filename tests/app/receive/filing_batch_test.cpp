// A polled batch is filed in one write transaction per database, with each
// frame in its own savepoint: a frame that fails takes back only its own
// writes, and nothing of the batch is durable before the pass answers.
#include <sqlcipher/sqlite3.h>

#include <QTimer>

#include "app/db/writer_turn.h"
#include "app/receive/filing_batch.h"

#include "receive_fixture.h"

namespace zenfa::test {
namespace {

class FilingBatchTest : public ReceiveTest {
protected:
    void SetUp() override {
        receive().peerOfKey["alicekey"] = "alice";
        sqlite3_commit_hook(bob.conn().handle(), &FilingBatchTest::counted, &commits);
    }
    void TearDown() override { sqlite3_commit_hook(bob.conn().handle(), nullptr, nullptr); }
    static int counted(void* to) {
        ++*static_cast<int*>(to);
        return 0;
    }
    std::set<int> file(const std::vector<std::string>& ciphers) {
        AppStateReceive::Msgs msgs;
        for (const auto& cipher : ciphers) msgs.emplace_back(cipher, "alicekey");
        std::map<int, std::string> held;
        return awaitTask(receive().receiveRelay(std::move(msgs), &held, {}, {}));
    }
    int commits = 0;
};

TEST_F(FilingBatchTest, ABatchIsCommittedOnceAndAFailingFrameTakesBackOnlyItsOwnRows) {
    // The second frame fails after its row was written.
    receive().hooks.ownPassOn = [](const std::string&, const wire::UnwrappedMessage& m, const std::string&, RouteTo) {
        if (m.msgUid == "u2") throw std::runtime_error("passing on failed");
    };
    std::vector<std::string> ciphers;
    for (int i = 1; i <= 4; ++i)
        ciphers.push_back(alice.seal(bob, envelope("m" + std::to_string(i), "u" + std::to_string(i))));

    EXPECT_EQ(file(ciphers), (std::set<int>{1}));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(texts("alice"), (std::vector<std::string>{"m1", "m3", "m4"}));
    EXPECT_FALSE(awaitTask(bob.db->alreadySeen(seenHash(ciphers[1]))));
    EXPECT_TRUE(awaitTask(bob.db->alreadySeen(seenHash(ciphers[3]))));

    // It comes again and is filed once; the ones filed before stay once.
    receive().hooks.ownPassOn = nullptr;
    EXPECT_TRUE(file(ciphers).empty());
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(rows("msg_uid = 'u2'"), 1);
}

TEST_F(FilingBatchTest, AFrameRolledBackCanBeOpenedAgainAfterARestart) {
    // The session's ratchet step is part of the frame's savepoint: after a
    // restart without the opened text in memory, the frame still opens.
    receive().hooks.ownPassOn = [](const std::string&, const wire::UnwrappedMessage& m, const std::string&, RouteTo) {
        if (m.msgUid == "r1") throw std::runtime_error("passing on failed");
    };
    const std::string first = alice.seal(bob, envelope("first", "r1"));
    const std::string second = alice.seal(bob, envelope("second", "r2"));
    EXPECT_EQ(file({first, second}), (std::set<int>{0}));
    receive().dropOpened();
    receive().hooks.ownPassOn = nullptr;
    EXPECT_TRUE(file({first}).empty());
    EXPECT_EQ(texts("alice"), (std::vector<std::string>{"first", "second"}));
}

TEST_F(FilingBatchTest, NothingIsDurableWhileABatchIsUnderWay) {
    // A second connection sees the frames only once the pass has answered.
    std::int64_t seenMidway = -1;
    receive().hooks.ownPassOn = [&](const std::string&, const wire::UnwrappedMessage& m, const std::string&, RouteTo) {
        if (m.msgUid != "d2") return;
        auto other = sql::Connection::open(bob.db->dbPath(), "x'" + std::string(64, 'b') + "'");
        seenMidway = other->scalar("SELECT COUNT(*) FROM messages").asInt();
    };
    EXPECT_TRUE(file({alice.seal(bob, envelope("one", "d1")), alice.seal(bob, envelope("two", "d2"))}).empty());
    EXPECT_EQ(seenMidway, 0);
    EXPECT_EQ(rows(), 2);
}

TEST_F(FilingBatchTest, AWriteFromOutsideDuringAFrameSurvivesTheFramesFailure) {
    // The send side queues an edit while the first frame waits on its
    // decryption; that frame then fails and takes back its own rows only.
    receive().hooks.ownPassOn = [](const std::string&, const wire::UnwrappedMessage& m, const std::string&, RouteTo) {
        if (m.msgUid == "w1") throw std::runtime_error("passing on failed");
    };
    const std::string first = alice.seal(bob, envelope("one", "w1"));
    const std::string second = alice.seal(bob, envelope("two", "w2"));
    // Armed last, so that the write runs at the pass's first wait.
    bool queued = false;
    QTimer::singleShot(0, [&] {
        [](VeskDb& db, bool& done) -> QCoro::Task<void> {
            co_await db.queueEdit("mine", "alice", "fixed");
            done = true;
        }(*bob.db, queued);
    });
    EXPECT_EQ(file({first, second}), (std::set<int>{0}));
    ASSERT_TRUE(spinUntil([&] { return queued; }));
    EXPECT_TRUE(awaitTask(bob.db->queuedEdit("mine")).has_value());
    EXPECT_EQ(texts("alice"), (std::vector<std::string>{"two"}));
}

TEST_F(FilingBatchTest, AHolderThatWaitsOnAWaiterGoesOnAfterTheMostWait) {
    // A frame that itself awaits a write held up by its own turn must not
    // hang: the write goes on after the most wait, inside the frame's step.
    FilingBatch batch;
    awaitTask(batch.begin({bob.db.get(), nullptr}));
    awaitTask(batch.beginFrame());
    const auto started = std::chrono::steady_clock::now();
    {
        const std::string uid = "held", peer = "alice", text = "text";
        WriterTurn::Away away;
        auto writing = bob.db->queueEdit(uid, peer, text);
        awaitTask(std::move(writing));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(WriterTurn::kMostWaitMs));
    batch.keepFrame();
    EXPECT_TRUE(batch.commit());
    EXPECT_TRUE(awaitTask(bob.db->queuedEdit("held")).has_value());
}

}  // namespace
}  // namespace zenfa::test
