// Handle records as the relays hand them over: only well-formed records
// signed by the key they name count, and every engine folds them the same way.
#include <gtest/gtest.h>
#include <sodium.h>

#include "handle_run.h"
#include "vesk_relay/relay_codec.h"

namespace vesk::relay {
namespace {

struct Signer {
    unsigned char pub[32], sec[64];
    explicit Signer(unsigned char seedByte) {
        unsigned char seed[32];
        std::fill(seed, seed + 32, seedByte);
        crypto_sign_seed_keypair(pub, sec, seed);
    }
    std::string key() const { return toHex(pub, 32); }
    void sign(HandleRecord& r) const {
        auto bytes = handleSignedBytes(r);
        unsigned char sig[64];
        crypto_sign_detached(sig, nullptr, bytes.data(), bytes.size(), sec);
        r.sig = toHex(sig, 64);
    }
};

HandleRecord claimBy(const Signer& s, std::int64_t at, const std::string& invite = "zenfa://share?v=4&i=QUFB") {
    HandleRecord r;
    r.op = "claim";
    r.handle = "alice";
    r.key = s.key();
    r.at = at;
    r.invite = invite;
    s.sign(r);
    return r;
}

Event eventOf(const HandleRecord& r, const std::string& handle = "alice") {
    Event e;
    e.kind = kHandleKind;
    e.createdAt = r.at;
    e.tags = {{"p", handleTag(handle)}};
    e.content = handleContent(r);
    signWithFreshKey(e);
    return e;
}

TEST(HandleRun, OnlyRecordsSignedByTheirKeyAreRead) {
    ASSERT_GE(sodium_init(), 0);
    const Signer a(1), b(2);
    const HandleRecord good = claimBy(a, 1000);
    ASSERT_TRUE(readHandleEvent(eventOf(good), "alice"));

    HandleRecord forged = good;  // b's signature over a record naming a's key
    b.sign(forged);
    forged.key = a.key();
    HandleRecord changed = good;  // a's record with another invite put in afterwards
    changed.invite = "zenfa://share?v=4&i=QkJC";
    HandleRecord otherHandle = claimBy(a, 1000);
    otherHandle.handle = "alicf";
    a.sign(otherHandle);
    HandleRecord badInvite = claimBy(a, 1000, "javascript:alert(1)");
    Event wrongTag = eventOf(good, "bob");
    Event wrongKind = eventOf(good);
    wrongKind.kind = 1;
    signWithFreshKey(wrongKind);
    Event retouched = eventOf(good);  // content changed after the event was signed
    retouched.content.back() = ' ';
    Event truncated = eventOf(good);
    truncated.content.resize(truncated.content.size() / 2);
    signWithFreshKey(truncated);

    struct Case {
        const char* what;
        Event event;
    } cases[] = {
        {"forged key", eventOf(forged)},      {"changed invite", eventOf(changed)},
        {"other handle", eventOf(otherHandle)}, {"bad invite", eventOf(badInvite)},
        {"wrong tag", wrongTag},              {"wrong kind", wrongKind},
        {"retouched", retouched},             {"truncated", truncated},
    };
    for (const auto& c : cases) EXPECT_FALSE(readHandleEvent(c.event, "alice")) << c.what;
}

TEST(HandleRun, TheFirstClaimHoldsUntilItsOwnerReleases) {
    const Signer a(1), b(2);
    auto rec = [](const Signer& s, const char* op, std::int64_t at, const std::string& invite = "") {
        HandleRecord r;
        r.op = op;
        r.handle = "alice";
        r.key = s.key();
        r.at = at;
        r.invite = invite;
        return r;
    };
    using Records = std::vector<std::pair<std::string, HandleRecord>>;
    const std::int64_t now = 10'000;
    struct Case {
        const char* what;
        Records records;
        std::string owner, invite;
    } cases[] = {
        {"nothing", {}, "", ""},
        {"earlier claim wins", {{"1", rec(a, "claim", 200, "A")}, {"2", rec(b, "claim", 100, "B")}}, b.key(), "B"},
        {"owner repoints", {{"1", rec(a, "claim", 100, "A")}, {"2", rec(a, "claim", 300, "A2")},
                            {"3", rec(b, "claim", 200, "B")}}, a.key(), "A2"},
        {"release frees", {{"1", rec(a, "claim", 100, "A")}, {"2", rec(a, "release", 200)},
                           {"3", rec(b, "claim", 300, "B")}}, b.key(), "B"},
        {"other's release ignored", {{"1", rec(a, "claim", 100, "A")}, {"2", rec(b, "release", 200)},
                                     {"3", rec(b, "claim", 300, "B")}}, a.key(), "A"},
        {"listing is no claim", {{"1", rec(b, "listing", 50)}, {"2", rec(a, "claim", 100, "A")}}, a.key(), "A"},
        {"far future left out", {{"1", rec(b, "claim", now + 601, "B")}, {"2", rec(a, "claim", 9000, "A")}},
         a.key(), "A"},
        {"a tie goes to the lower key",
         {{"1", rec(a, "claim", 100, "A")}, {"2", rec(b, "claim", 100, "B")}},
         std::min(a.key(), b.key()), a.key() < b.key() ? "A" : "B"},
    };
    for (const auto& c : cases) {
        auto s = foldHandle(c.records, now, std::chrono::seconds(600));
        EXPECT_EQ(s.owner, c.owner) << c.what;
        EXPECT_EQ(s.invite, c.invite) << c.what;
        Records reversed(c.records.rbegin(), c.records.rend());
        EXPECT_EQ(foldHandle(reversed, now, std::chrono::seconds(600)).owner, c.owner) << c.what << " (order)";
    }
}

TEST(HandleRun, WithoutRelaysOrTorNothingLeaves) {
    handleRelays("");
    handleSigner({});
    EXPECT_EQ(handleCheck("alice"), "error: unreachable: no registry relays are set");
    EXPECT_EQ(handleClaim("alice", "zenfa://share?v=4&i=QUFB", ""), "error: no identity");
    handleRelays("ws://127.0.0.1:9");
    handleRoute([] { return HandleRoute{true, 0}; });
    EXPECT_EQ(decoyHandleCheck("alice"), "error: no tor");
    EXPECT_EQ(handleRecordJson("https://x/.well-known/zenfa.json?name=alice"), "error: no tor");
    handleRoute({});
    handleTimes(HandleTimes{std::chrono::milliseconds(2000)});
    EXPECT_EQ(decoyHandleCheck("alice"), "error: unreachable: no registry relay answered");
    handleTimes(HandleTimes{});
    handleRelays("");
}

}  // namespace
}  // namespace vesk::relay
