// Frames that must not be filed where they came: those of blocked senders
// (but for what a block still lets through: a receipt for messages sent
// before it, a take-back of their own message), frames written during a
// block that arrive after the unblock, and a hidden chat's frame while no
// vault is open.
#include "app/receive/block_spans.h"
#include "core/runtime/clock.h"
#include "receive_fixture.h"

namespace zenfa::test {
namespace {

TEST(BlockSpansTest, AFrameWrittenOrReachedDuringAClosedBlockIsHeld) {
    constexpr std::int64_t kMin = 60'000;
    const std::int64_t from = 100 * kMin, to = 200 * kMin, now = 300 * kMin;
    const std::vector<BlockSpan> spans{{from, to}};
    using R = std::optional<wire::Reached>;
    using T = std::optional<std::int64_t>;
    struct Case {
        const char* name;
        R reached;
        T wrapped, written;
        bool held;
    };
    const Case cases[] = {
        {"written in the span, long before its end", std::nullopt, std::nullopt, 150 * kMin, true},
        {"written in the span's last ten minutes", std::nullopt, std::nullopt, 195 * kMin, false},
        {"written before the span", std::nullopt, std::nullopt, 90 * kMin, false},
        {"no stamps at all", std::nullopt, std::nullopt, std::nullopt, false},
        {"wrapped in the span, written later", std::nullopt, 150 * kMin, 250 * kMin, true},
        {"reach window ends inside the span", wire::Reached{140 * kMin, 150 * kMin}, 250 * kMin, 250 * kMin, true},
        {"reach window ends before the span", wire::Reached{10 * kMin, 90 * kMin}, 150 * kMin, 150 * kMin, false},
        {"reached after the span, wrapped after it", wire::Reached{210 * kMin, 220 * kMin}, 215 * kMin, 215 * kMin,
         false},
        {"reached across its end, written in it", wire::Reached{190 * kMin, 220 * kMin}, std::nullopt, 150 * kMin,
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(heldBySpans(spans, now, now, c.reached, c.wrapped, c.written), c.held) << c.name;
    // A span still open (the sender is blocked now) is not this test's business.
    EXPECT_FALSE(heldBySpans({{from, std::nullopt}}, now, now, std::nullopt, std::nullopt, 150 * kMin));
}

class BlockedFramesTest : public ReceiveTest {
protected:
    void arrive(const std::string& sender, const std::string& text, wire::WrapOptions options = {}) {
        const std::string wire = wire::wrapMessage(text, options);
        awaitTask(receive().arrivals().applyIncomingPayload(sender, wire::unwrapMessage(wire), wire));
    }
    void sentToAlice(const std::string& uid, std::int64_t at) {
        SaveMessage m;
        m.peerId = "alice";
        m.direction = "out";
        m.text = uid;
        m.uid = uid;
        m.sentAt = at;
        awaitTask(bob.db->saveMessage(m));
    }
};

TEST_F(BlockedFramesTest, ABlockedContactsReceiptAndTakeBackStillCountAndNothingElseIsFiled) {
    arrive("alice", "before the block", [] {
        wire::WrapOptions o;
        o.msgUid = "a1";
        return o;
    }());
    sentToAlice("o1", Clock::current().nowMs() - 60'000);
    awaitTask(bob.db->setBlocked("alice", true));
    sentToAlice("o2", Clock::current().nowMs() + 60'000);

    for (const char* uid : {"o1", "o2"}) {
        wire::WrapOptions receipt;
        receipt.deliveredUid = uid;
        arrive("alice", "", receipt);
    }
    EXPECT_EQ(bob.count("messages", "msg_uid = 'o1' AND delivered = 1"), 1) << "sent before the block";
    EXPECT_EQ(bob.count("messages", "msg_uid = 'o2' AND delivered = 1"), 0) << "sent during the block";

    arrive("alice", "during the block", [] {
        wire::WrapOptions o;
        o.msgUid = "a2";
        return o;
    }());
    EXPECT_EQ(rows("msg_uid = 'a2'"), 0);
    EXPECT_TRUE(awaitTask(bob.db->droppedWhileBlocked("alice", "a2")));

    wire::WrapOptions takeBack;
    takeBack.unsend = "a1";
    arrive("alice", "", takeBack);
    EXPECT_EQ(rows("msg_uid = 'a1'"), 0) << "their own message goes";
}

TEST_F(BlockedFramesTest, AMessageWrittenDuringABlockThatComesAfterTheUnblockIsNotFiled) {
    TestClock clock;
    ScopedClock scoped{clock};
    const std::int64_t blockedAt = clock.nowMs();
    awaitTask(bob.db->setBlocked("alice", true));
    clock.advance(Millis(3'600'000));
    awaitTask(bob.db->setBlocked("alice", false));
    clock.advance(Millis(60'000));
    auto written = [](const std::string& uid, std::int64_t at) {
        wire::WrapOptions o;
        o.msgUid = uid;
        o.writtenAt = at;
        return o;
    };
    arrive("alice", "written while blocked", written("w1", blockedAt + 600'000));
    arrive("alice", "written now", written("w2", clock.nowMs()));
    EXPECT_EQ(rows("msg_uid = 'w1'"), 0);
    EXPECT_EQ(rows("msg_uid = 'w2'"), 1);
}

TEST_F(BlockedFramesTest, AHiddenChatsFrameWithNoVaultOpenIsDroppedNotFiledInTheEverydayChats) {
    receive().hooks.route = [](const std::string&, const std::optional<std::string>&, bool) { return RouteTo::vault; };
    wire::WrapOptions o;
    o.msgUid = "v1";
    const std::string wire = wire::wrapMessage("hidden", o);
    EXPECT_EQ(awaitTask(receive().arrivals().applyIncomingPayload("alice", wire::unwrapMessage(wire), wire)),
              RouteTo::dropped);
    EXPECT_EQ(rows("msg_uid = 'v1'"), 0);
}

}  // namespace
}  // namespace zenfa::test
