// Nostr event ids and signatures, checked against an event that an
// independent implementation (Node's SHA-256 and a JavaScript BIP-340 signer)
// made, with escapes and non-ASCII text in its content.
#include <gtest/gtest.h>

#include "vesk_relay/relay_event.h"

namespace vesk::relay {
namespace {

constexpr const char* kVector =
    R"({"pubkey":"f9308a019258c31049344f85f89d5229b531c845836f99b08601f113bce036f9","created_at":1700000000,"kind":1,)"
    R"("tags":[["e","5c83da77af1dec6d7289834998ad7aafbd9e2191396d75ec3cc27f5a77226f36"],["t","nostr"]],)"
    R"("content":"Hello \"world\"\n\ttab \\ é ✓ \u0001",)"
    R"("id":"99a5bd1fea5401072c3b9973e659f5597206ba3043e4692f5526bdd3995d71eb",)"
    R"("sig":"ebe1a4be9678e88ec9b0264708001bb5eaea78ee9f6a19dfe2ea7e2e7e54ed9feff4aefb5b6054119f72fd3e985b376a9509245ac07b41ac3b3d6398c4395d0b"})";

TEST(RelayEvent, KnownEventHasItsIdAndSignature) {
    auto event = parseEvent(kVector);
    ASSERT_TRUE(event);
    EXPECT_EQ(canonicalForm(*event),
              R"([0,"f9308a019258c31049344f85f89d5229b531c845836f99b08601f113bce036f9",1700000000,1,)"
              R"([["e","5c83da77af1dec6d7289834998ad7aafbd9e2191396d75ec3cc27f5a77226f36"],["t","nostr"]],)"
              R"("Hello \"world\"\n\ttab \\ é ✓ \u0001"])");
    EXPECT_EQ(computeEventId(*event), event->id);
    EXPECT_TRUE(verifyEvent(*event));
}

TEST(RelayEvent, AnyChangeBreaksVerification) {
    struct Case {
        const char* what;
        void (*change)(Event&);
    };
    const Case cases[] = {
        {"content", [](Event& e) { e.content += " "; }},
        {"time", [](Event& e) { e.createdAt += 1; }},
        {"kind", [](Event& e) { e.kind = 2; }},
        {"tags", [](Event& e) { e.tags.pop_back(); }},
        {"signature bit", [](Event& e) { e.sig[10] = e.sig[10] == '0' ? '1' : '0'; }},
        {"other key", [](Event& e) { e.pubkey[63] = e.pubkey[63] == '9' ? '8' : '9'; }},
        {"id recomputed, old signature", [](Event& e) { e.content = "x"; e.id = computeEventId(e); }},
        {"upper-case id", [](Event& e) { for (auto& c : e.id) c = static_cast<char>(toupper(c)); }},
    };
    for (const auto& c : cases) {
        auto event = parseEvent(kVector);
        ASSERT_TRUE(event);
        c.change(*event);
        EXPECT_FALSE(verifyEvent(*event)) << c.what;
    }
}

TEST(RelayEvent, SigningUsesTheKeyGivenAndAFreshOneOtherwise) {
    Key32 three{};
    three[31] = 3;
    Event event;
    event.kind = 1059;
    event.createdAt = 1700000001;
    event.tags = {{"p", std::string(64, 'b')}};
    event.content = "sealed";
    signEvent(event, Secret32(three));
    EXPECT_EQ(event.pubkey, "f9308a019258c31049344f85f89d5229b531c845836f99b08601f113bce036f9");
    EXPECT_TRUE(verifyEvent(event));

    Event a = event, b = event;
    signWithFreshKey(a);
    signWithFreshKey(b);
    EXPECT_NE(a.pubkey, b.pubkey);
    EXPECT_TRUE(verifyEvent(a));
    auto back = parseEvent(eventToJson(a));
    ASSERT_TRUE(back);
    EXPECT_TRUE(verifyEvent(*back));
    EXPECT_EQ(back->id, a.id);
}

}  // namespace
}  // namespace vesk::relay
