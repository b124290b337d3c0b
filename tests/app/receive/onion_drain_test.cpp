// The onion drain and the arrivals it files: frames opened by trying the
// sessions of known chats, filed once, and one bad frame never losing the
// rest of its drain.
#include "receive_fixture.h"

#include "app/receive/receive_errors.h"

namespace zenfa::test {
namespace {

class OnionDrainTest : public ReceiveTest {};

TEST_F(OnionDrainTest, FramesOfTwoPeersAreOpenedByTryingSessionsAndFiledInOrder) {
    std::vector<std::string> frames{alice.seal(bob, envelope("one", "u1")), carol.seal(bob, envelope("from carol", "c1")),
                                    alice.seal(bob, envelope("two", "u2"))};
    awaitTask(receive().receiveOnion(frames));
    EXPECT_EQ(texts("alice"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(texts("carol"), (std::vector<std::string>{"from carol"}));
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(receipts, (std::vector<std::string>{"alice:u1", "carol:c1", "alice:u2"}));
    EXPECT_TRUE(awaitTask(bob.db->alreadySeen(seenHash(frames[0]))));
}

TEST_F(OnionDrainTest, TheSameWireAndTheSameMessageIdAreFiledOnce) {
    const std::string first = alice.seal(bob, envelope("once", "dup"));
    // The same message sealed again (a resend) is a different wire with the same id.
    const std::string resent = alice.seal(bob, envelope("once", "dup"));
    awaitTask(receive().receiveOnion({first, first}));
    awaitTask(receive().receiveOnion({resent}));
    EXPECT_EQ(texts("alice"), (std::vector<std::string>{"once"}));
    // The resend is answered with a receipt again, so the sender stops resending.
    EXPECT_EQ(receipts, (std::vector<std::string>{"alice:dup", "alice:dup"}));
}

TEST_F(OnionDrainTest, OneFrameThatCannotBeFiledNeverLosesTheRestOfTheDrain) {
    receive().hooks.route = [](const std::string& peer, const std::optional<std::string>&, bool) {
        if (peer == "carol") throw std::runtime_error("router broke");
        return RouteTo::everyday;
    };
    const std::string bad = carol.seal(bob, envelope("lost?", "c1"));
    awaitTask(receive().receiveOnion({alice.seal(bob, envelope("before", "a1")), bad,
                                      alice.seal(bob, envelope("after", "a2"))}));
    EXPECT_EQ(texts("alice"), (std::vector<std::string>{"before", "after"}));
    EXPECT_TRUE(texts("carol").empty());
    // The opened text is kept, so a relay copy of the same cipher is filed
    // from it although the session has moved on.
    receive().hooks.route = [](const std::string&, const std::optional<std::string>&, bool) {
        return RouteTo::everyday;
    };
    receive().peerOfKey["carolkey"] = "carol";
    std::map<int, std::string> held;
    const auto failed = awaitTask(receive().receiveRelay({{bad, "carolkey"}}, &held, {}, {}));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(texts("carol"), (std::vector<std::string>{"lost?"}));
}

TEST_F(OnionDrainTest, AFrameNoSessionOpensIsBuriedAtItsThirdStrike) {
    Party dave("dave");
    dave.meet(bob);
    const std::string stranger = dave.seal(bob, envelope("who?", "d1"));
    for (int strike = 1; strike <= 3; ++strike) {
        EXPECT_FALSE(awaitTask(bob.db->alreadySeen(seenHash(stranger)))) << strike;
        awaitTask(receive().receiveOnion({"{\"not\":\"signal\"}"}));
        awaitTask(receive().receiveOnion({stranger}));
    }
    EXPECT_TRUE(awaitTask(bob.db->alreadySeen(seenHash(stranger))));
    EXPECT_EQ(rows(), 0);
}

TEST_F(OnionDrainTest, TypingFramesAreShownButNeverFiled) {
    std::vector<std::string> typed;
    receive().hooks.typingCame = [&](const std::string& peer, const wire::UnwrappedMessage&) { typed.push_back(peer); };
    const std::string typing = alice.seal(bob, R"(vesk/1:{"ty":1})");
    awaitTask(receive().receiveOnion({typing}));
    EXPECT_EQ(typed, (std::vector<std::string>{"alice"}));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(drains, 0);
}

}  // namespace
}  // namespace zenfa::test
