// The post-quantum restart frame between two real session layers: the asking
// side's bundle crosses in "rq", the other side reads it only for the asker's
// key and rebuilds its session on it.
#include <gtest/gtest.h>

#include "app/contacts/pq_restart_frames.h"
#include "app/signal/signal_fixture.h"
#include "signal_ffi/zenfa_signal.h"

namespace zenfa {
namespace {

using test::awaitTask;

TEST(PqRestartFrames, TheBundleCrossesInTheFrameAndRebuildsTheSessionOfItsKeyOnly) {
    TestClock clock;
    ScopedClock scoped{clock};
    test::Party alice{"alice"}, bob{"bob"};
    bob.meet(alice);
    const std::int64_t at = clock.nowMs();
    const LsBytes bundle = awaitTask(phoneRestartBundle(*alice.layer, at));
    ASSERT_GT(bundle.size(), 5u);
    EXPECT_EQ(std::string(bundle.begin(), bundle.begin() + 4), "ZDB1");

    wire::SenderInfo sender;
    sender.id = "alice-id";
    const std::string frame = pqRestartFrame(sender, bundle, at);
    const wire::UnwrappedMessage read = wire::unwrapMessage(frame);
    EXPECT_EQ(read.text, "");
    EXPECT_EQ(read.writtenAt, at);
    ASSERT_TRUE(read.pqRestart);

    const ZenfaSignal& lib = bob.layer->lib();
    const LsBundle got = readRestartBundle(lib, alice.layer->identity().publicKey, *read.pqRestart);
    EXPECT_TRUE(awaitTask(bob.layer->restartFrom("alice", got)));
    const auto info = awaitTask(bob.layer->sessionInfo("alice"));
    ASSERT_TRUE(info && info->current);
    EXPECT_GE(info->current->version, 4u);

    // Another key's, a damaged and a non-Base64 text are refused.
    std::string damaged = *read.pqRestart;
    damaged.resize(damaged.size() / 2);
    for (const std::string& rq : {*read.pqRestart, damaged, std::string("!!")}) {
        const LsBytes& key = rq == *read.pqRestart ? bob.layer->identity().publicKey : alice.layer->identity().publicKey;
        EXPECT_ANY_THROW(readRestartBundle(lib, key, rq)) << rq.size();
    }
}

}  // namespace
}  // namespace zenfa
