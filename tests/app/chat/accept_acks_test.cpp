// The accept acknowledgement over a real database: a round pays an owed ack,
// a failed send waits its growing pause and counts, a held one does not, the
// 150th failure lets the ack go, and the chat's "Try again" owes it again.
#include <gtest/gtest.h>

#include "app/chat/accept_acks.h"
#include "app/db/vesk_db.h"
#include "app/signal/signal_session.h"
#include "chat_fixture.h"

namespace zenfa::test {
namespace {

class AcceptAcksTest : public ChatFixture {
protected:
    AcceptAcksTest() { exec(*live, "UPDATE contacts SET accepted = 1, blocked = 0, ack_owed = 1 WHERE vesk_id = ?", {peer}); }
    std::unique_ptr<AcceptAcks> acks() {
        AcceptAckPorts p;
        p.databases = [this] { return std::vector<VeskDb*>{live.get()}; };
        p.ownerOf = [this](const std::string&) { return live.get(); };
        p.keyOf = [](VeskDb*, const std::string& peer) { return "c1|" + peer; };
        p.quiet = [this] { return quiet; };
        p.wire = [this](std::string to) -> QCoro::Task<bool> {
            wired.push_back(to);
            if (answer == "held") throw KeyHeld();
            co_return answer == "ok";
        };
        p.bumpChatRev = [this](const std::string&) { ++rev; };
        p.notify = [this] { ++notified; };
        p.now = [this] { return clock.nowMs(); };
        return std::make_unique<AcceptAcks>(std::move(p));
    }
    std::int64_t owed() {
        return conn(*live).scalar("SELECT ack_owed FROM contacts WHERE vesk_id = ?", {peer}).asInt();
    }

    std::string answer = "ok";
    bool quiet = false;
    std::vector<std::string> wired;
    int notified = 0;
};

TEST_F(AcceptAcksTest, ARoundPaysTheOwedAckOnceAndTwoDrainsAtOnceSendOnce) {
    auto a = acks();
    auto first = a->drain();
    auto second = a->drain();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(wired, std::vector<std::string>{peer});
    EXPECT_EQ(owed(), 0);
    runTask(a->drain());
    EXPECT_EQ(wired.size(), 1u);
}

TEST_F(AcceptAcksTest, FailedSendsWaitAGrowingPauseAndTheLastOneLetsTheAckGo) {
    EXPECT_EQ(AcceptAcks::pauseAfter(0), 45'000);
    EXPECT_EQ(AcceptAcks::pauseAfter(3), 360'000);
    EXPECT_EQ(AcceptAcks::pauseAfter(9), 600'000);
    answer = "error: relay timeout";
    auto a = acks();
    runTask(a->drain());
    EXPECT_EQ(a->attemptsOf("c1|" + peer), 1);
    EXPECT_EQ(a->dueOf("c1|" + peer), clock.nowMs() + 45'000);
    // Before the pause is over nothing is sent.
    clock.advance(Millis(44'000));
    runTask(a->drain());
    EXPECT_EQ(wired.size(), 1u);
    for (int i = 1; i < AcceptAcks::kMaxSends; ++i) {
        clock.advance(Millis(600'000));
        runTask(a->drain());
    }
    EXPECT_EQ(wired.size(), std::size_t(AcceptAcks::kMaxSends));
    EXPECT_EQ(owed(), 1);
    const std::int64_t revBefore = rev;
    clock.advance(Millis(600'000));
    runTask(a->drain());
    EXPECT_EQ(wired.size(), std::size_t(AcceptAcks::kMaxSends));
    EXPECT_EQ(owed(), 2);
    EXPECT_EQ(rev, revBefore + 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(a->attemptsOf("c1|" + peer), 0);
}

TEST_F(AcceptAcksTest, AHeldSendDoesNotCountAndWaitsTheLongPause) {
    answer = "held";
    auto a = acks();
    runTask(a->drain());
    EXPECT_EQ(wired.size(), 1u);
    EXPECT_EQ(a->attemptsOf("c1|" + peer), 0);
    EXPECT_EQ(a->dueOf("c1|" + peer), clock.nowMs() + AcceptAcks::kHeldPauseMs);
    EXPECT_EQ(owed(), 1);
}

TEST_F(AcceptAcksTest, TryAgainOwesALostAckAgainAndSendsItButNotInAQuietContainer) {
    exec(*live, "UPDATE contacts SET ack_owed = 2 WHERE vesk_id = ?", {peer});
    auto a = acks();
    quiet = true;
    runTask(a->retryAck(peer));
    EXPECT_EQ(owed(), 2);
    EXPECT_TRUE(wired.empty());
    quiet = false;
    const std::int64_t revBefore = rev;
    runTask(a->retryAck(peer));
    EXPECT_EQ(rev, revBefore + 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(wired, std::vector<std::string>{peer});
    EXPECT_EQ(owed(), 0);
    // Nothing lost any more: a second tap changes nothing.
    runTask(a->retryAck(peer));
    EXPECT_EQ(wired.size(), 1u);
    EXPECT_EQ(rev, revBefore + 1);
}

}  // namespace
}  // namespace zenfa::test
