// Two parties through the real engine and the loopback third-party relay:
// this process's engine and a second engine in its own process pair by code,
// each side driven by its own pair-code run, and a handle claimed by one is
// kept pointed at its invite and found by the other.
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "app/contacts/app_state_profile.h"
#include "app/contacts/handle_registry.h"
#include "app/contacts/pair_codes.h"
#include "app/db_core/db_test_support.h"
#include "app/engine/vesk_engine.h"
#include "app/session/messaging_fields.h"
#include "core/util/encoding.h"
#include "relay_process.h"
#include "support/test_paths.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::spinUntil;
using vesk::relay::test::PeerEngine;
using vesk::relay::test::TestRelay;

VeskEngine& ownEngine() {
    static VeskEngine engine(test::binPath("libvesk.so"));
    return engine;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

class ContactRelay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!TestRelay::unavailableReason().empty()) return;
        relay_ = new TestRelay;
        peer_ = new PeerEngine;
        if (!relay_->start() || !peer_->startProgram(test::binPath("vesk_library_peer"))) return;
        peer_->call("VeskRestoreIdentity\tss\t" + std::string(64, '3') + "\t" + std::string(64, '4'));
        peer_->call("VeskSetTransportMode\ts\tbalanced");
        peer_->call("VeskNostrInit\ts\t" + relay_->url());
        VeskEngine& engine = ownEngine();
        engine.restoreIdentity(std::string(64, '1'), std::string(64, '2'));
        // The test relay is reached straight, which only "balanced" allows.
        engine.setTransportMode("balanced");
        engine.nostrInit(relay_->url());
        ready_ = true;
    }
    static void TearDownTestSuite() {
        delete peer_;
        delete relay_;
        peer_ = nullptr;
        relay_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ready_) << TestRelay::unavailableReason(); }

    // A side whose invite is `mine` and which writes down what its run asked.
    struct Side {
        std::string mine;
        std::vector<std::string> calls;
        PairHooks state() {
            PairHooks h;
            h.invite = [this]() -> QCoro::Task<std::optional<PairMine>> { co_return PairMine{bytes(mine), {}}; };
            h.peerOf = [this](Bytes theirs) -> QCoro::Task<std::optional<PairPeer>> {
                calls.push_back("peerOf " + text(theirs));
                co_return PairPeer{text(theirs), "", std::nullopt};
            };
            h.hold = [this](PairMine, PairPeer peer) -> QCoro::Task<void> {
                calls.push_back("hold " + peer.link);
                co_return;
            };
            h.add = [this](PairPeer peer, PairMine, bool) -> QCoro::Task<PairAdded> {
                calls.push_back("add " + peer.link);
                co_return PairAdded{"added", true};
            };
            h.drop = [this](PairMine) -> QCoro::Task<void> {
                calls.push_back("drop");
                co_return;
            };
            return h;
        }
    };

    // The other engine's pairing job through its line protocol.
    static PairHooks onPeer(PairHooks h) {
        h.share = [](Bytes link) -> QCoro::Task<std::string> {
            co_return peer_->call("VeskPairShare\ts\t" + toBase64(link));
        };
        h.join = [](std::string digits, Bytes link) -> QCoro::Task<std::string> {
            co_return peer_->call("VeskPairJoin\tss\t" + digits + "\t" + toBase64(link));
        };
        h.step = [](std::int64_t handle) -> QCoro::Task<std::string> {
            co_return peer_->call("VeskPairStep\tl\t" + std::to_string(handle));
        };
        h.close = [](std::int64_t handle) -> QCoro::Task<void> {
            peer_->call("VeskPairCancel\tl\t" + std::to_string(handle));
            co_return;
        };
        return h;
    }

    static inline TestRelay* relay_ = nullptr;
    static inline PeerEngine* peer_ = nullptr;
    static inline bool ready_ = false;
};

TEST_F(ContactRelay, TwoRunsPairByTheSharersCodeAndAddEachOther) {
    Side a{"invite of A"}, b{"invite of B"};
    auto sharer = PairRun::share(withEnginePairing(ownEngine(), a.state()));
    auto joiner = PairRun::join(onPeer(b.state()));
    awaitTask(sharer->start());
    ASSERT_EQ(sharer->phase(), PairPhase::live) << static_cast<int>(sharer->line());
    ASSERT_EQ(sharer->code().size(), 10u);
    // Typed as read out, with other separators.
    std::string typed = sharer->code();
    typed[2] = '-';
    awaitTask(joiner->begin(typed));
    ASSERT_EQ(joiner->phase(), PairPhase::live) << static_cast<int>(joiner->line());
    ASSERT_TRUE(spinUntil(
        [&] { return sharer->phase() == PairPhase::matched && joiner->phase() == PairPhase::matched; }, 40s))
        << static_cast<int>(sharer->line()) << " " << static_cast<int>(joiner->line());
    EXPECT_EQ(sharer->peer()->link, "invite of B");
    EXPECT_EQ(joiner->peer()->link, "invite of A");
    EXPECT_EQ(a.calls, (std::vector<std::string>{"peerOf invite of B", "hold invite of B"}));
    awaitTask(sharer->confirm());
    awaitTask(joiner->confirm());
    EXPECT_EQ(sharer->phase(), PairPhase::added);
    EXPECT_EQ(joiner->phase(), PairPhase::added);
    EXPECT_EQ(b.calls, (std::vector<std::string>{"peerOf invite of A", "add invite of A", "drop"}));
}

TEST_F(ContactRelay, AWrongCodeFindsNobodyAndTheSharerKeepsWaiting) {
    Side a{"invite of A"}, b{"invite of B"};
    auto sharer = PairRun::share(withEnginePairing(ownEngine(), a.state()));
    auto joiner = PairRun::join(onPeer(b.state()));
    awaitTask(sharer->start());
    ASSERT_EQ(sharer->phase(), PairPhase::live);
    std::string wrong = sharer->code();
    wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
    awaitTask(joiner->begin(wrong));
    spinUntil([] { return false; }, 8s);
    EXPECT_EQ(joiner->phase(), PairPhase::live);
    EXPECT_TRUE(joiner->line() == PairLine::looking || joiner->line() == PairLine::nothingYet);
    EXPECT_EQ(sharer->phase(), PairPhase::live);
    EXPECT_EQ(sharer->line(), PairLine::waiting);
    joiner->cancel();
    sharer->cancel();
    // The cancels closed both jobs; the polls stop at their next wake.
    spinUntil([] { return false; }, 4s);
}

TEST_F(ContactRelay, AClaimedHandleIsKeptPointedAtTheInviteAndFoundByTheOther) {
    VeskEngine& engine = ownEngine();
    const std::string key = engine.myEdPubkey();
    ASSERT_EQ(key.size(), 64u);
    std::string invite = "zenfa://share?id=" + engine.idFromEdPub(key) + "&onion=abc&v=2";
    MessagingFields fields;
    std::map<std::string, std::string> store;
    ProfilePorts p;
    p.readSecure = [&](std::string k) -> QCoro::Task<std::optional<std::string>> {
        auto it = store.find(k);
        co_return it == store.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    p.writeSecure = [&](std::string k, std::optional<std::string> v) -> QCoro::Task<void> {
        if (v) store[k] = *v;
        else store.erase(k);
        co_return;
    };
    p.containerKey = [](const std::string& k) { return k; };
    p.quiet = [] { return false; };
    p.onion = [] { return std::string("abc"); };
    p.firstContactLoaded = [] { return true; };
    p.routeReady = [] { return true; };
    p.everydayHeld = [] { return false; };
    p.wiping = [] { return false; };
    p.currentInvite = [&]() -> QCoro::Task<std::string> { co_return std::string(invite); };
    p.claim = [&](std::string h, std::string i, std::string bio) { return engine.handleClaim(h, i, bio); };
    p.fetch = [&](std::string path) { return engine.ownHandleGetJson(registryAddress(relayWebHost(), path)); };
    p.faceKey = [&] { return engine.myEdPubkey(); };
    p.release = [&](std::string h) { return engine.handleRelease(h); };
    p.listing = [&](std::string h, bool l, std::string n) { return engine.handleListing(h, l, n); };
    AppStateProfile profile(fields, std::move(p));

    awaitTask(profile.setMyHandle("carol_h", "hi"));
    profile.repointNow();
    ASSERT_TRUE(spinUntil([&] { return profile.turns().isSettled; }, 40s));
    EXPECT_EQ(store["my_handle_claimed"], claimMark("carol_h", invite));

    auto peerFetch = [](std::string address) -> QCoro::Task<std::string> {
        co_return peer_->call("VeskOwnHandleGetJSON\ts\t" + address);
    };
    auto peerId = [](const std::string& k) { return peer_->call("VeskIdFromEdPub\ts\t" + k); };
    EXPECT_EQ(awaitTask(resolveHandle("@Carol_H", relayWebHost(), peerFetch, peerId, {})),
              "error: that is not a handle");
    EXPECT_EQ(awaitTask(resolveHandle("Carol_H", relayWebHost(), peerFetch, peerId, {})), invite);
    EXPECT_EQ(awaitTask(resolveHandle("nobody_h", relayWebHost(), peerFetch, peerId, {})),
              "error: nobody has claimed @nobody_h");

    // A renewed invite: the record is stale until the next repoint moves it.
    invite = "zenfa://share?id=" + engine.idFromEdPub(key) + "&onion=def&v=2";
    awaitTask(profile.checkHandle());
    EXPECT_FALSE(profile.handleForeign());
    EXPECT_EQ(store["my_handle_claimed"], claimMark("carol_h", invite));
    EXPECT_EQ(awaitTask(resolveHandle("carol_h", relayWebHost(), peerFetch, peerId, {})), invite);

    // Listed, the other finds it by its name in the people search.
    EXPECT_EQ(awaitTask(profile.setHandleListing(true, "  Carol ")), "ok");
    auto peerPost = [](std::string address, std::string body) -> QCoro::Task<std::string> {
        co_return peer_->call("VeskSearchPost\tss\t" + address + "\t" + body);
    };
    const PeopleFound found = awaitTask(searchPeople("  CAROL", relayWebHost(), peerPost));
    EXPECT_EQ(found.error, PeopleError::none);
    ASSERT_EQ(found.people.size(), 1u);
    EXPECT_EQ(found.people[0].handle, "carol_h");
    EXPECT_EQ(found.people[0].name, "Carol");

    // The other engine cannot take it: its claim is refused.
    EXPECT_EQ(peer_->call("VeskHandleClaim\tsss\tcarol_h\tzenfa://share?v=4&i=QkJC\tb"), "error: taken");
    EXPECT_EQ(awaitTask(profile.releaseHandle("carol_h")), "ok");
    EXPECT_EQ(profile.myHandle(), std::nullopt);
    EXPECT_EQ(awaitTask(resolveHandle("carol_h", relayWebHost(), peerFetch, peerId, {})),
              "error: nobody has claimed @carol_h");
}

}  // namespace
}  // namespace zenfa
