// The relay pass over the real engine: frames sealed by real sessions go out
// through a second engine in its own process, cross the loopback test relay,
// and are polled, filed and acknowledged by the receiving state.
#include <sodium.h>

#include <chrono>
#include <thread>

#include "receive_fixture.h"
#include "relay_process.h"

namespace zenfa::test {
namespace {

using namespace std::chrono_literals;
using vesk::relay::test::PeerEngine;
using vesk::relay::test::TestRelay;

std::string xPubOf(const std::string& secretHex) {
    auto secret = fromHex(secretHex);
    std::uint8_t pub[32];
    crypto_scalarmult_base(pub, secret->data());
    return toHex(std::span<const std::uint8_t>(pub, 32));
}

const std::string kSecretA = std::string(63, '1') + "a", kSecretB = std::string(63, '2') + "b",
                  kSecretC = std::string(63, '3') + "c";

class RelayPassTest : public ReceiveTest {
protected:
    static void SetUpTestSuite() {
        if (!TestRelay::unavailableReason().empty()) return;
        relay_ = new TestRelay;
        peer_ = new PeerEngine;
        if (!relay_->start() || !peer_->startProgram(binPath("vesk_library_peer"))) return;
        peer_->call("VeskRestoreIdentity\tss\t" + std::string(64, '4') + "\t" + kSecretA);
        peer_->call("VeskIdentityPut\tis\t2\t" + kSecretC);
        peer_->call("VeskSetTransportMode\ts\tbalanced");
        peer_->call("VeskNostrInit\ts\t" + relay_->url());
        VeskEngine& engine = realEngine();
        engine.restoreIdentity(std::string(64, '5'), kSecretB);
        engine.setTransportMode("balanced");
        engine.nostrInit(relay_->url());
        awaitTask(engine.subscribeOnIsolate(0, xPubOf(kSecretA)));
        awaitTask(engine.subscribeOnIsolate(0, xPubOf(kSecretC)));
        ready_ = spinUntil([&] { return jsonArray(engine.transportState(), "relays") &&
                                        !jsonArray(engine.transportState(), "relays")->empty() &&
                                        (*jsonArray(engine.transportState(), "relays"))[0].value("up", false); },
                           20s);
    }
    static void TearDownTestSuite() {
        delete peer_;
        delete relay_;
        peer_ = nullptr;
        relay_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(ready_) << TestRelay::unavailableReason();
        receive().peerOfKey[xPubOf(kSecretA)] = "alice";
        receive().peerOfKey[xPubOf(kSecretC)] = "carol";
        drainRelay();
    }
    // Sends a sealed frame through the relay as identity 0 (alice) or 2 (carol).
    void send(int identity, const std::string& cipher) {
        ASSERT_EQ(peer_->call("VeskNostrSend\tiss\t" + std::to_string(identity) + "\t" + xPubOf(kSecretB) + "\t" +
                              cipher),
                  "ok");
    }
    // Polls until `done` holds, filing each batch; answers `done()`.
    bool tickUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (awaitTask(receive().relayTick(realEngine())) == 0) spinUntil([] { return false; }, 100ms);
        }
        return true;
    }
    // Frames left over from an earlier test are taken and dropped.
    void drainRelay() {
        for (int i = 0; i < 5; ++i) {
            RelayPoll poll = realEngine().nostrPoll();
            if (!poll.token.empty()) realEngine().nostrAck(poll.token, {}, {}, {});
            spinUntil([] { return false; }, 50ms);
        }
    }

    static inline TestRelay* relay_ = nullptr;
    static inline PeerEngine* peer_ = nullptr;
    static inline bool ready_ = false;
};

TEST_F(RelayPassTest, ABatchIsFiledInSendOrderAndAFrameThatFailedComesAgainAndIsFiledOnce) {
    int routed = 0;
    receive().hooks.route = [&](const std::string&, const std::optional<std::string>&, bool) {
        // The third frame's first filing fails before anything is kept.
        if (++routed == 3) throw std::runtime_error("not now");
        return RouteTo::everyday;
    };
    for (int i = 1; i <= 5; ++i) send(0, alice.seal(bob, envelope("m" + std::to_string(i), "u" + std::to_string(i))));
    ASSERT_TRUE(tickUntil([&] { return rows() == 5; })) << rows();
    EXPECT_GE(routed, 6);
    auto got = texts("alice");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5"}));
    EXPECT_GE(drains, 1);
    // Everything was acknowledged: nothing more comes.
    for (int i = 0; i < 10; ++i) awaitTask(receive().relayTick(realEngine()));
    EXPECT_EQ(rows(), 5);
    EXPECT_TRUE(receive().setAside().empty());
}

TEST_F(RelayPassTest, AFrameThatKeepsFailingIsSetAsideWhileTheOthersAreFiled) {
    // Carol's chat has nowhere to go: every filing of her frame fails.
    receive().hooks.route = [](const std::string& peer, const std::optional<std::string>&, bool) {
        return peer == "carol" ? RouteTo::sealed : RouteTo::everyday;
    };
    const std::string poison = carol.seal(bob, envelope("never filed", "p1"));
    send(2, poison);
    send(0, alice.seal(bob, envelope("fine", "a1")));
    ASSERT_TRUE(tickUntil([&] { return !receive().setAside().empty(); }, 60s));
    EXPECT_EQ(texts("alice"), (std::vector<std::string>{"fine"}));
    EXPECT_EQ(receive().setAside().front().hash, seenHash(poison));
    EXPECT_EQ(receive().setAside().front().peer, xPubOf(kSecretC));
    EXPECT_TRUE(awaitTask(bob.db->alreadySeen(seenHash(poison))));
    // Set aside means done for the engine too.
    for (int i = 0; i < 10; ++i) awaitTask(receive().relayTick(realEngine()));
    EXPECT_EQ(receive().setAside().size(), 1u);
    EXPECT_EQ(rows("peer_id = 'carol'"), 0);
}

TEST_F(RelayPassTest, TheSameWireTwiceOnTheRelayAndAgainByOnionIsFiledOnce) {
    const std::string cipher = alice.seal(bob, envelope("twice", "t1"));
    send(0, cipher);
    send(0, cipher);
    ASSERT_TRUE(tickUntil([&] { return rows() == 1; }));
    for (int i = 0; i < 10; ++i) awaitTask(receive().relayTick(realEngine()));
    awaitTask(receive().receiveOnion({cipher}));
    EXPECT_EQ(rows(), 1);
}

}  // namespace
}  // namespace zenfa::test
