// The lines an open chat reads for its thread: heal lines read again when the
// update moment comes, failed own rows parked while the peer's hello answer is
// awaited, and a post-quantum line that stays once read.
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace zenfa::test {
namespace {

using ChatLines = ChatFixture;

TEST_F(ChatLines, AnAwaitedHelloParksFailedRowsAndTheUpdateMomentReadsTheLinesAgain) {
    addRow("mine", clock.nowMs() - 5000, "out", 0, "are you there");
    ChatHooks h = hooks();
    ChatHooks::HelloWaitOf wait{false, clock.nowMs() + 10'000, false};
    int asks = 0;
    h.helloWaitOf = [&](std::string) -> QCoro::Task<ChatHooks::HelloWaitOf> {
        ++asks;
        co_return wait;
    };
    auto chat = startedChat(h);
    const int first = asks;
    EXPECT_GE(first, 1);
    const MsgRef mine = chat->byUid("mine");
    ASSERT_TRUE(mine);
    mine->sending = false;
    mine->failed = true;
    // The update moment comes: the lines are read again, and now the chat waits.
    wait = {true, std::nullopt, true};
    clock.advance(Millis(10'100));
    settle();
    EXPECT_GT(asks, first);
    EXPECT_TRUE(chat->updateAsk().update);
    EXPECT_TRUE(mine->parked);
    EXPECT_FALSE(mine->failed);
}

TEST_F(ChatLines, HealLinesFollowTheDatabaseAndThePostQuantumLineStaysOnceRead) {
    addRow("a", clock.nowMs() - 5000);
    exec(*live, "INSERT INTO heal_lines (peer, at, kind) VALUES (?, 1000, 3)", {peer});
    std::optional<std::int64_t> pq = 2000;
    ChatHooks h = hooks();
    h.pqLineAt = [&](std::string) -> QCoro::Task<std::optional<std::int64_t>> { co_return pq; };
    auto chat = startedChat(h);
    ASSERT_EQ(chat->healLines().size(), 1u);
    EXPECT_EQ(chat->healLines()[0].kind, 3);
    EXPECT_EQ(chat->pqLine(), 2000);
    exec(*live, "INSERT INTO heal_lines (peer, at, kind) VALUES (?, 3000, 1)", {peer});
    pq.reset();
    ++rev;
    chat->onAppStateChanged();
    settle();
    EXPECT_EQ(chat->healLines().size(), 2u);
    EXPECT_EQ(chat->pqLine(), 2000);
}

}  // namespace
}  // namespace zenfa::test
