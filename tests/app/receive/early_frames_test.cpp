// Side frames that overtake their message: parked only for senders who may
// act in the chat, bounded by age, per target, per sender and in size, and
// filed once their message is saved.
#include "core/runtime/clock.h"
#include "receive_fixture.h"

namespace zenfa::test {
namespace {

class EarlyFramesTest : public ReceiveTest {
protected:
    AppStateArrivals& arrivals() { return receive().arrivals(); }
    void arrive(const std::string& sender, const std::string& envelopeText) {
        awaitTask(arrivals().applyIncomingPayload(sender, wire::unwrapMessage(envelopeText), envelopeText));
    }
    static std::string reaction(const std::string& target, const std::string& emoji = "+") {
        wire::WrapOptions options;
        options.reaction = wire::ReactionFrame{target, emoji};
        return wire::wrapMessage("", options);
    }
    static std::string edit(const std::string& target, const std::string& text) {
        wire::WrapOptions options;
        options.edit = wire::EditFrame{target, text};
        return wire::wrapMessage("", options);
    }
    std::size_t parkedFrom(const std::string& sender) const {
        std::size_t n = 0;
        for (const auto& e : const_cast<EarlyFramesTest*>(this)->arrivals().early()) n += e.sender == sender;
        return n;
    }

    TestClock clock;
    ScopedClock scoped{clock};
};

TEST_F(EarlyFramesTest, AFrameBeforeItsMessageIsFiledWhenTheMessageComesAndAStrangersIsNotKept) {
    arrive("alice", reaction("m1", "ok"));
    arrive("alice", edit("m1", "better words"));
    arrive("mallory", reaction("m1", "x"));  // not a contact
    ASSERT_EQ(arrivals().early().size(), 2u);
    EXPECT_EQ(parkedFrom("mallory"), 0u);

    arrive("alice", envelope("first words", "m1"));
    EXPECT_TRUE(arrivals().early().empty());
    EXPECT_EQ(arrivals().earlyChars(), 0u);
    EXPECT_EQ(bob.count("reactions", "msg_uid = 'm1' AND reactor = 'alice'"), 1);
    EXPECT_EQ(texts("alice"), std::vector<std::string>{"better words"});
}

TEST_F(EarlyFramesTest, ParkedFramesAreBoundedSoOneSenderCannotCrowdOutTheOthers) {
    arrive("carol", reaction("c1"));
    for (int i = 0; i < 40; ++i) arrive("alice", reaction("same", std::to_string(i)));
    EXPECT_EQ(parkedFrom("alice"), AppStateArrivals::kEarlyPerTarget) << "at most 32 wait for one message";
    for (int i = 0; i < 100; ++i) arrive("alice", reaction("t" + std::to_string(i)));
    EXPECT_EQ(parkedFrom("alice"), AppStateArrivals::kEarlyPerSender) << "at most 64 from one sender";
    EXPECT_EQ(parkedFrom("carol"), 1u) << "another sender's frame stays";
    // The newest stay: the last target is still waiting, the first ones went.
    const auto& parked = arrivals().early();
    EXPECT_EQ(parked.back().uid, "t99");
    EXPECT_TRUE(std::none_of(parked.begin(), parked.end(), [](const auto& e) { return e.uid == "same"; }));

    // Large frames: the wires stay within 1 MiB in all.
    const std::string big(200'000, 'w');
    for (int i = 0; i < 8; ++i) arrive("carol", edit("e" + std::to_string(i), big));
    EXPECT_LE(arrivals().earlyChars(), AppStateArrivals::kEarlyCharsMost);
    std::size_t total = 0;
    for (const auto& e : arrivals().early()) total += e.wire.size();
    EXPECT_EQ(total, arrivals().earlyChars());

    // After 48 hours what waited is gone at the next parking, and does not
    // come back when its message arrives.
    clock.advance(Millis(AppStateArrivals::kEarlyLivesMs + 1));
    arrive("alice", reaction("late"));
    ASSERT_EQ(arrivals().early().size(), 1u);
    arrive("alice", envelope("t99 at last", "t99"));
    EXPECT_EQ(bob.count("reactions", "msg_uid = 't99'"), 0);
}

TEST_F(EarlyFramesTest, ATakeBackBeforeItsMessageKeepsItOutInAChatAndInAGroupButNotFromAStranger) {
    awaitTask(bob.db->createGroup("g1", "friends", {"bob", "alice", "carol"}, std::string("alice"), false));
    auto takeBack = [](const std::string& uid, std::optional<std::string> group) {
        wire::WrapOptions o;
        o.unsend = uid;
        o.groupId = std::move(group);
        return wire::wrapMessage("", o);
    };
    auto message = [](const std::string& uid, std::optional<std::string> group) {
        wire::WrapOptions o;
        o.msgUid = uid;
        o.groupId = std::move(group);
        return wire::wrapMessage("taken back", o);
    };
    arrive("alice", takeBack("p1", std::nullopt));
    arrive("alice", takeBack("g1m", std::string("g1")));
    arrive("mallory", takeBack("s1", std::nullopt));
    EXPECT_EQ(bob.count("gone_in", "peer_id = 'mallory'"), 0) << "a stranger leaves no marks";

    arrive("alice", message("p1", std::nullopt));
    arrive("alice", message("g1m", std::string("g1")));
    EXPECT_EQ(rows("msg_uid IN ('p1', 'g1m')"), 0);
    // Another member's message of the same id is not kept out by alice's mark.
    arrive("carol", message("g1m", std::string("g1")));
    EXPECT_EQ(rows("msg_uid = 'g1m'"), 1);
}

}  // namespace
}  // namespace zenfa::test
