// Heal and bundle-control frames over hooks that stand in for the door, the
// relay and the Signal session: the pacing per peer and want, the hold while
// sending is held, the tie-break and the 10-minute gap of incoming heals, and
// the checks an incoming bundle-control frame must pass.
#include <gtest/gtest.h>

#include "app/contacts/heal_frames.h"
#include "core/util/encoding.h"
#include "signal_ffi/ls_readers.h"
#include "support/event_loop.h"

namespace zenfa {
namespace {

using test::runTask;

const std::string kPeer = "ann-bee-cat";
const std::string kKey(64, 'a');

// A card naming the identity key 5 followed by 32 bytes of `fill`.
std::string cardOf(std::uint8_t fill) {
    LsBytes key{5};
    key.insert(key.end(), 32, fill);
    Json card = {{"identityKey", toBase64(key)}};
    return toBase64(asBytes(card.dump()));
}

struct Fake {
    std::int64_t now = 1'000'000'000;
    bool held = false;
    bool blocked = false;
    bool session = false;
    bool classic = false;
    std::optional<ContactReach> reach = ContactReach{false, std::nullopt, nullptr, "", kKey};
    std::optional<LsBytes> stored;
    std::vector<std::string> sent, notes, seen, processed, rebuilt, cards;

    HealHooks hooks() {
        HealHooks h;
        h.now = [this] { return now; };
        h.everydayHeld = [this] { return held; };
        h.reach = [this](std::string) -> QCoro::Task<std::optional<ContactReach>> { co_return std::optional<ContactReach>(reach); };
        h.blockedAnywhere = [this](std::string) -> QCoro::Task<bool> { co_return blocked; };
        h.identForSeal = [](std::string) -> QCoro::Task<std::int64_t> { co_return 0; };
        h.ownId = [] { return std::string("own-id-me"); };
        h.bundleOf = [](std::int64_t) -> QCoro::Task<std::string> { co_return std::string("B"); };
        h.doorFor = [](std::string, std::string text) -> QCoro::Task<std::pair<std::int64_t, std::string>> {
            co_return std::pair<std::int64_t, std::string>{0, text};
        };
        h.relaySend = [this](std::int64_t, std::string, std::string text) -> QCoro::Task<std::string> {
            sent.push_back(text);
            co_return std::string("ok");
        };
        h.makeHeal = [](std::int64_t, std::int64_t, LsBytes, std::optional<std::int64_t>) -> QCoro::Task<LsBytes> {
            co_return LsBytes(16, 1);
        };
        h.storedIdentity = [this](std::string) -> QCoro::Task<std::optional<LsBytes>> {
            co_return std::optional<LsBytes>(stored);
        };
        h.hasSession = [this](std::string) -> QCoro::Task<bool> { co_return session; };
        h.markSeen = [this](std::string hash) -> QCoro::Task<> {
            seen.push_back(hash);
            co_return;
        };
        h.processBundle = [this](std::string peer, std::string) -> QCoro::Task<> {
            if (classic) throw ClassicRefused(kCardWithoutKyber);
            processed.push_back(peer);
            co_return;
        };
        h.rebuildFromBundle = [this](std::string peer, std::string) -> QCoro::Task<> {
            rebuilt.push_back(peer);
            co_return;
        };
        h.cardCame = [this](std::string peer) { cards.push_back(peer); };
        h.note = [this](const std::string& text) { notes.push_back(text); };
        return h;
    }
};

TEST(HealFrames, BundleFrameTextAndReading) {
    EXPECT_EQ(bundleCtlText("me-you-us", "B", true), R"({"vesk_ctl":"bundle","from":"me-you-us","bundle":"B","want":true})");
    EXPECT_EQ(bundleCtlText(std::nullopt, "B", false), R"({"vesk_ctl":"bundle","bundle":"B","want":false})");
    auto ctl = bundleCtlOf(R"({"vesk_ctl":"bundle","from":"a","bundle":"B","want":true,"since":42})");
    ASSERT_TRUE(ctl);
    EXPECT_TRUE(ctl->want);
    EXPECT_EQ(ctl->since, 42);
    EXPECT_FALSE(bundleCtlOf(R"({"vesk_ctl":"bundle","from":"a","bundle":"B","since":"42"})")->since);
    EXPECT_FALSE(bundleCtlOf(R"({"vesk_ctl":"bundle","from":"a","bundle":"B","want":"yes"})")->want);
    for (const char* bad : {R"({"vesk_ctl":"bundle","bundle":"B"})", R"({"vesk_ctl":"heal","from":"a","bundle":"B"})",
                            "[1]", "{", R"({"vesk_ctl":"bundle","from":1,"bundle":"B"})"})
        EXPECT_FALSE(bundleCtlOf(bad)) << bad;
}

TEST(HealFrames, KeyOrderAndRelayKeys) {
    EXPECT_TRUE(keyBefore({1, 2}, {1, 3}));
    EXPECT_TRUE(keyBefore({1, 2}, {1, 2, 0}));  // a prefix sorts first
    EXPECT_FALSE(keyBefore({1, 2}, {1, 2}));
    EXPECT_FALSE(keyBefore({2}, {1, 9}));
    auto key = identityOfRelayKey(std::string(64, 'f'));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 33u);
    EXPECT_EQ((*key)[0], 5);
    EXPECT_FALSE(identityOfRelayKey(std::string(63, 'f')));
    EXPECT_FALSE(identityOfRelayKey(std::string(64, 'g')));
}

TEST(HealFrames, OneFrameAMinutePerPeerAndWant) {
    Fake fake;
    fake.stored = LsBytes(33, 5);
    HealDesk desk(fake.hooks());
    EXPECT_TRUE(runTask(desk.sendHeal(kPeer, 0, fake.now, std::nullopt)));
    EXPECT_FALSE(runTask(desk.sendHeal(kPeer, 0, fake.now + 59'999, std::nullopt)));
    EXPECT_TRUE(runTask(desk.sendHeal(kPeer, 0, fake.now + 60'000, std::nullopt)));
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_TRUE(healOfWire(fake.sent[0]));

    EXPECT_TRUE(runTask(desk.sendBundleCtl(kPeer, true)));
    EXPECT_TRUE(runTask(desk.sendBundleCtl(kPeer, false)));  // another key
    EXPECT_FALSE(runTask(desk.sendBundleCtl(kPeer, true)));
    ASSERT_EQ(fake.sent.size(), 4u);
    EXPECT_EQ(bundleCtlOf(fake.sent[2])->from, "own-id-me");
    EXPECT_FALSE(runTask(desk.sendBundleCtl("dev:abc", true)));
}

TEST(HealFrames, HeldSendsKeepTheStrongestWant) {
    Fake fake;
    fake.held = true;
    HealDesk desk(fake.hooks());
    EXPECT_FALSE(runTask(desk.sendBundleCtl(kPeer, true)));
    EXPECT_FALSE(runTask(desk.sendBundleCtl(kPeer, false)));
    EXPECT_TRUE(desk.heldBundleCtls().at(kPeer));
    EXPECT_FALSE(runTask(desk.sendHeal(kPeer, 0, fake.now, std::nullopt)));
    EXPECT_TRUE(fake.sent.empty());
    EXPECT_TRUE(desk.healSentAt().empty());
}

TEST(HealFrames, NoFrameToABlockedOrKeylessPeerOrThroughAnotherDoor) {
    Fake fake;
    fake.blocked = true;
    HealDesk desk(fake.hooks());
    EXPECT_FALSE(runTask(desk.sendBundleCtl(kPeer, true)));
    fake.blocked = false;
    fake.reach->xpub.clear();
    EXPECT_FALSE(runTask(desk.sendBundleCtl(kPeer, false)));
    Fake other;
    auto hooks = other.hooks();
    hooks.doorFor = [](std::string, std::string t) -> QCoro::Task<std::pair<std::int64_t, std::string>> {
        co_return std::pair<std::int64_t, std::string>{3, t};
    };
    HealDesk door(hooks);
    EXPECT_FALSE(runTask(door.sendBundleCtl(kPeer, true)));
    EXPECT_TRUE(fake.sent.empty());
    EXPECT_TRUE(other.sent.empty());
}

TEST(HealFrames, IncomingHealTieBreakAndGap) {
    Fake fake;
    HealDesk desk(fake.hooks());
    const LsBytes low{5, 1}, high{5, 2};
    desk.wantHeal(kPeer);
    EXPECT_FALSE(desk.mayTakeHeal(kPeer, low, high));  // our key sorts first: they take ours
    EXPECT_TRUE(desk.mayTakeHeal(kPeer, high, low));
    desk.healTaken(kPeer);
    EXPECT_FALSE(desk.healWants().contains(kPeer));
    fake.now += 9 * 60'000;
    EXPECT_FALSE(desk.mayTakeHeal(kPeer, high, low));
    fake.now += 60'000;
    EXPECT_TRUE(desk.mayTakeHeal(kPeer, high, low));
    // Wants older than an hour are forgotten.
    desk.wantHeal("old-one-two");
    fake.now += 3'600'001;
    desk.pruneHeal();
    EXPECT_FALSE(desk.healWants().contains("old-one-two"));
}

TEST(HealFrames, BundleFrameChecks) {
    struct Case {
        const char* name;
        std::string text;
        std::string relayKey;
        bool session;
        const char* noteWanted;
    } cases[] = {
        {"no from", R"({"vesk_ctl":"bundle","bundle":")" + cardOf(0xaa) + R"("})", kKey, false, nullptr},
        {"relay key", bundleCtlText(kPeer, cardOf(0xaa), true), std::string(64, 'b'), false, "xpub mismatch"},
        {"identity", bundleCtlText(kPeer, cardOf(0xbb), true), kKey, false, "identity mismatch"},
        {"session held", bundleCtlText(kPeer, cardOf(0xaa), true), kKey, true, "a session is held"},
    };
    for (const auto& c : cases) {
        Fake fake;
        fake.session = c.session;
        HealDesk desk(fake.hooks());
        runTask(desk.handleBundleCtl(c.relayKey, c.text, "h1"));
        EXPECT_EQ(fake.seen, std::vector<std::string>{"h1"}) << c.name;
        EXPECT_TRUE(fake.processed.empty() && fake.sent.empty() && fake.cards.empty()) << c.name;
        if (c.noteWanted) {
            ASSERT_FALSE(fake.notes.empty()) << c.name;
            EXPECT_NE(fake.notes.back().find(c.noteWanted), std::string::npos) << fake.notes.back();
        }
    }
}

TEST(HealFrames, UnaskedBundleIsStoredButBuildsNothing) {
    Fake fake;
    VeskDb* marker = reinterpret_cast<VeskDb*>(&fake);  // never dereferenced by the fake hooks
    fake.reach->on = marker;
    fake.reach->backPaired = true;
    auto hooks = fake.hooks();
    std::vector<std::string> bundles;
    hooks.setPeerBundle = [&](VeskDb&, std::string, std::string bundle) -> QCoro::Task<> {
        bundles.push_back(bundle);
        co_return;
    };
    HealDesk desk(hooks);
    runTask(desk.handleBundleCtl(kKey, bundleCtlText(kPeer, cardOf(0xaa), false), "h2"));
    EXPECT_EQ(bundles, std::vector<std::string>{cardOf(0xaa)});
    EXPECT_TRUE(fake.processed.empty());
    EXPECT_EQ(fake.cards, std::vector<std::string>{kPeer});
    EXPECT_TRUE(fake.sent.empty());  // no answer to a frame that wants nothing
}

TEST(HealFrames, WantedBundleRebuildsAnswersAndResends) {
    Fake fake;
    auto hooks = fake.hooks();
    std::vector<std::optional<std::int64_t>> owed;
    hooks.oweResend = [&](std::string, std::optional<std::int64_t> since) -> QCoro::Task<> {
        owed.push_back(since);
        co_return;
    };
    std::vector<bool> groups;
    hooks.resendGroups = [&](std::string, bool alreadyOwed, std::optional<std::int64_t>) -> QCoro::Task<> {
        groups.push_back(alreadyOwed);
        co_return;
    };
    HealDesk desk(hooks);
    std::string text = bundleCtlText(kPeer, cardOf(0xaa), true);
    text.insert(text.size() - 1, R"(,"since":77)");
    runTask(desk.handleBundleCtl(kKey, text, "h3"));
    EXPECT_EQ(fake.processed, std::vector<std::string>{kPeer});
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_FALSE(bundleCtlOf(fake.sent[0])->want);  // the answer carries our bundle
    EXPECT_EQ(owed, (std::vector<std::optional<std::int64_t>>{77}));  // the chat lies in the shut vault
    EXPECT_EQ(groups, std::vector<bool>{true});

    // A classic card is refused before anything is rebuilt or answered.
    Fake classic;
    classic.classic = true;
    HealDesk other(classic.hooks());
    runTask(other.handleBundleCtl(kKey, bundleCtlText(kPeer, cardOf(0xaa), true), "h4"));
    EXPECT_TRUE(classic.sent.empty());
    EXPECT_TRUE(classic.cards.empty());
    EXPECT_EQ(classic.seen, std::vector<std::string>{"h4"});
}

}  // namespace
}  // namespace zenfa
