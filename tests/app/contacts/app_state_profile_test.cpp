// The own handle on a test clock: when repoints run, how failures are
// retried, what settles them, and releases and listings with scripted
// registry answers.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "app/contacts/app_state_profile.h"
#include "app/lock/within.h"
#include "app/db_core/db_test_support.h"
#include "app/session/messaging_fields.h"

namespace zenfa {
namespace {

using test::awaitTask;

struct Profile {
    TestClock clock;
    ScopedClock scoped{clock};
    MessagingFields fields;
    std::map<std::string, std::string> store;
    bool quiet = false, ready = true, held = false, wiping = false;
    std::string onion = "abc.onion", invite = "zenfa://share?v=4&i=QUFB";
    std::deque<std::string> claimAnswers{"ok"};  // the last one repeats
    std::string releaseAnswer = "ok", listingAnswer = "ok";
    std::vector<std::string> claims, listings;
    std::vector<std::int64_t> claimedAt;
    std::function<void()> duringClaim;
    std::optional<Completer> releaseGate;
    std::unique_ptr<AppStateProfile> profile;

    Profile() {
        ProfilePorts p;
        p.readSecure = [this](std::string key) -> QCoro::Task<std::optional<std::string>> {
            auto it = store.find(key);
            co_return it == store.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        p.writeSecure = [this](std::string key, std::optional<std::string> value) -> QCoro::Task<void> {
            if (value) store[key] = *value;
            else store.erase(key);
            co_return;
        };
        p.containerKey = [this](const std::string& key) { return quiet ? "q." + key : key; };
        p.quiet = [this] { return quiet; };
        p.onion = [this] { return onion; };
        p.firstContactLoaded = [] { return true; };
        p.routeReady = [this] { return ready; };
        p.everydayHeld = [this] { return held; };
        p.wiping = [this] { return wiping; };
        p.currentInvite = [this]() -> QCoro::Task<std::string> { co_return std::string(invite); };
        p.claim = [this](std::string handle, std::string, std::string bio) -> QCoro::Task<std::string> {
            claims.push_back(handle + "|" + bio);
            claimedAt.push_back(clock.steadyMs());
            if (duringClaim) duringClaim();
            std::string answer = claimAnswers.front();
            if (claimAnswers.size() > 1) claimAnswers.pop_front();
            co_return answer;
        };
        p.fetch = [](std::string) -> QCoro::Task<std::string> { co_return std::string("error: status 404"); };
        p.faceKey = [] { return std::string(64, 'a'); };
        p.release = [this](std::string) -> QCoro::Task<std::string> {
            if (releaseGate) co_await *releaseGate;
            co_return std::string(releaseAnswer);
        };
        p.listing = [this](std::string handle, bool listed, std::string name) -> QCoro::Task<std::string> {
            listings.push_back(handle + "|" + (listed ? "1" : "0") + "|" + name);
            co_return std::string(listingAnswer);
        };
        p.random = [](std::uint32_t) { return 0u; };  // every wait is the shortest, 5 s
        profile = std::make_unique<AppStateProfile>(fields, std::move(p));
    }
    void set(const std::string& handle) { awaitTask(profile->setMyHandle(handle, "hi")); }
    void minutes(int m) { clock.advance(Millis(m * 60'000)); }
    void seconds(int s) { clock.advance(Millis(s * 1000)); }
};

TEST(OwnHandle, ARepointWaitsForTorAndThenRunsOnceAfterItsDelay) {
    Profile p;
    p.ready = false;
    p.set("alice");
    EXPECT_EQ(p.store["my_handle"], "alice");
    EXPECT_EQ(p.store["my_handle_bio"], "hi");
    p.minutes(10);
    EXPECT_TRUE(p.claims.empty());
    p.ready = true;
    p.profile->maybeRepoint();
    p.profile->maybeRepoint();  // one armed repoint at a time
    p.seconds(4);
    EXPECT_TRUE(p.claims.empty());
    p.seconds(1);
    EXPECT_EQ(p.claims, std::vector<std::string>{"alice|hi"});
    EXPECT_TRUE(p.profile->turns().isSettled);
    EXPECT_EQ(p.store["my_handle_claimed"], claimMark("alice", p.invite));
    // In place: a later event claims nothing, a new invite claims again.
    p.profile->maybeRepoint();
    p.minutes(5);
    EXPECT_EQ(p.claims.size(), 1u);
    p.invite = "zenfa://share?v=4&i=QUFC";
    p.profile->repointNow();
    EXPECT_EQ(p.claims.size(), 2u);
}

TEST(OwnHandle, FailuresAreRetriedWithGrowingPausesAndTakenSettles) {
    Profile p;
    p.claimAnswers = {"error: busy"};
    p.set("alice");
    p.minutes(60);
    // The first try after 5 s, then 1, 2, 4, 8, 15 and 15 minutes, each plus 5 s.
    std::vector<std::int64_t> gaps;
    for (std::size_t i = 1; i < p.claimedAt.size(); ++i) gaps.push_back(p.claimedAt[i] - p.claimedAt[i - 1]);
    ASSERT_GE(gaps.size(), 6u);
    const std::int64_t s = 5'000, m = 60'000;
    EXPECT_EQ(std::vector<std::int64_t>(gaps.begin(), gaps.begin() + 6),
              (std::vector<std::int64_t>{m + s, 2 * m + s, 4 * m + s, 8 * m + s, 15 * m + s, 15 * m + s}));
    EXPECT_EQ(p.claimedAt[0], s);

    Profile t;
    t.claimAnswers = {"error: taken"};
    t.set("alice");
    t.minutes(60);
    EXPECT_EQ(t.claims.size(), 1u);
    EXPECT_TRUE(t.profile->handleForeign());
    EXPECT_TRUE(t.profile->turns().isSettled);
    EXPECT_FALSE(t.profile->repointArmed());
}

TEST(OwnHandle, AHandleChangedWhileARepointWaitsItsTurnIsNotClaimed) {
    Profile p;
    p.set("alice");
    p.seconds(5);
    ASSERT_EQ(p.claims.size(), 1u);
    // A release holds the turn; an invite reset's repoint waits behind it.
    p.releaseGate.emplace();
    p.releaseAnswer = "error: busy";
    std::string released;
    auto releasing = [&]() -> QCoro::Task<void> { released = co_await p.profile->releaseHandle("alice"); };
    runDetached(releasing());
    p.invite = "zenfa://share?v=4&i=QUFD";
    p.profile->repointNow();
    awaitTask(p.profile->setMyHandle("bob", ""));
    p.releaseGate->complete();
    p.seconds(70);
    EXPECT_EQ(released, "error: busy");
    EXPECT_EQ(p.profile->myHandle(), "bob");
    EXPECT_EQ(p.claims, (std::vector<std::string>{"alice|hi", "bob|"}));
}

TEST(OwnHandle, ListingsAndReleasesChangeTheStateOnlyOnOk) {
    Profile p;
    EXPECT_EQ(awaitTask(p.profile->setHandleListing(true, "A")), "error: no handle");
    p.set("alice");
    EXPECT_EQ(awaitTask(p.profile->setHandleListing(true, "   ")), "ok");
    EXPECT_TRUE(p.profile->handleListed());
    EXPECT_EQ(p.profile->handleName(), "");
    EXPECT_EQ(p.store["my_handle_listed"], "1");
    p.listingAnswer = "error: busy";
    EXPECT_EQ(awaitTask(p.profile->setHandleListing(false, "x")), "error: busy");
    EXPECT_TRUE(p.profile->handleListed());

    // Releasing another handle leaves the own one, even on "ok".
    EXPECT_EQ(awaitTask(p.profile->releaseHandle("someone")), "ok");
    EXPECT_EQ(p.profile->myHandle(), "alice");
    p.seconds(2);
    EXPECT_EQ(awaitTask(p.profile->releaseHandle("alice")), "ok");
    EXPECT_EQ(p.profile->myHandle(), std::nullopt);
    for (auto key : {"my_handle", "my_handle_bio", "my_handle_listed", "my_handle_name", "my_handle_claimed"})
        EXPECT_FALSE(p.store.contains(key)) << key;
    p.releaseAnswer = "";
    EXPECT_EQ(awaitTask(p.profile->releaseHandle("alice")), "error: not sent");

    // The quiet container sees no handle and keeps its own avatar.
    p.set("alice");
    p.quiet = true;
    EXPECT_EQ(p.profile->myHandle(), std::nullopt);
    EXPECT_FALSE(p.profile->handleListed());
    awaitTask(p.profile->setMyAvatar(7));
    EXPECT_EQ(p.store["q.my_avatar"], "7");
    EXPECT_FALSE(p.store.contains("my_avatar"));
    EXPECT_EQ(p.profile->myAvatar(), 7);
    p.quiet = false;
    EXPECT_EQ(p.profile->myAvatar(), 0);
}

}  // namespace
}  // namespace zenfa
