// A saved text through the real engine and the third-party relay on
// loopback to a second engine in its own process: it goes out, it waits out
// a relay outage, and the receiver gets it exactly once.
#include <nlohmann/json.hpp>
#include <thread>

#include "relay_process.h"
#include "send_fixture.h"
#include <sodium.h>

namespace zenfa::test {
namespace {

using namespace std::chrono_literals;
namespace relay = vesk::relay::test;

// The X25519 public key of a secret, both as hex.
std::string publicHex(const std::string& secretHex) {
    unsigned char secret[32], pub[32];
    sodium_hex2bin(secret, 32, secretHex.data(), secretHex.size(), nullptr, nullptr, nullptr);
    crypto_scalarmult_base(pub, secret);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, pub, 32);
    return hex;
}

QCoro::Task<bool> sessionYes() { co_return true; }
QCoro::Task<SealedFor> asIs(std::string, std::string envelope) { co_return SealedFor{envelope, 0}; }

class RelaySend : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = relay::TestRelay::unavailableReason();
        if (!missing.empty()) GTEST_SKIP() << missing;
        db_ = VeskDb::withKey(VeskContainer::decoyVault, folder_.path(), std::string(64, 'c'));
        runTask(db_->open());
        SendPorts& p = state_.outbox().ports();
        p.liveDb = [this] { return db_.get(); };
        p.hasSession = [](std::string) { return sessionYes(); };
        // Sealing is the Signal layer's matter: the envelope goes as it is, so
        // the receiver can read the message id it carries.
        p.seal = [](std::string peer, std::string envelope) { return asIs(std::move(peer), std::move(envelope)); };
        state_.sendMode = "balanced";
    }
    void TearDown() override {
        if (db_) {
            spinUntil([this] { return state_.outbox().attemptsRunning() == 0; }, 90s);
            db_->close();
        }
    }

    // Counts, per message id, the frames of one poll of the peer; the batch is acknowledged.
    void peerTakes(relay::PeerEngine& peer, std::map<std::string, int>& seen) {
        const auto poll = nlohmann::json::parse(peer.call("poll"), nullptr, false);
        if (poll.is_discarded()) return;
        for (const auto& m : poll.value("m", nlohmann::json::array())) {
            const auto uid = wire::unwrapMessage(m.value("c", std::string())).msgUid;
            if (uid) ++seen[*uid];
        }
        const std::string token = poll.value("k", std::string());
        if (!token.empty()) peer.call("ack\t" + token + "\t[]");
    }

    TempFolder folder_;
    VeskEngine engine_{binPath("libvesk.so")};
    AppState state_{&engine_};
    std::unique_ptr<VeskDb> db_;
};

TEST_F(RelaySend, ATextGoesOutWaitsOutAnOutageAndArrivesOnce) {
    const std::string secretA = std::string(63, '1') + "a", secretB = std::string(63, '2') + "b";
    const std::string pubA = publicHex(secretA), pubB = publicHex(secretB);
    ASSERT_EQ(engine_.restoreIdentity(std::string(64, '3'), secretA).rfind("error", 0), std::string::npos);
    ASSERT_EQ(engine_.myXPubkey(), pubA);

    relay::TestRelay relayServer;
    ASSERT_TRUE(relayServer.start());
    relay::PeerEngine peer;
    ASSERT_TRUE(peer.start());
    ASSERT_EQ(peer.call("key\t0\t" + secretB), "ok");
    ASSERT_EQ(peer.call("init\t" + relayServer.url()), "ok");
    ASSERT_EQ(peer.call("sub\t0\t" + pubA + "\t0\t0"), "ok");
    ASSERT_EQ(engine_.setTransportMode("balanced"), "ok");
    ASSERT_EQ(engine_.nostrInit(relayServer.url()), "ok");

    db_->held()->execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, back_paired) "
                         "VALUES ('p', '', ?, 0, 0, 1)",
                         {pubB});
    auto queue = [&](const std::string& uid, const std::string& text) {
        SaveMessage m{"p", "out", text, uid};
        m.sent = 0;
        m.sentAt = Clock::current().nowMs() - 60'000;
        runTask(db_->saveMessage(m));
    };
    auto sentOf = [&](const std::string& uid) {
        return db_->held()->scalar("SELECT sent FROM messages WHERE msg_uid = ?", {uid}).asInt();
    };
    auto drainUntilSent = [&](const std::string& uid) {
        for (int i = 0; i < 40 && sentOf(uid) != 1; ++i) {
            runTask(state_.outbox().flushOutboxNow());
            if (sentOf(uid) != 1) std::this_thread::sleep_for(500ms);
        }
        return sentOf(uid) == 1;
    };

    queue("relayfirst0001", "over the relay");
    ASSERT_TRUE(drainUntilSent("relayfirst0001"));

    // The relay goes away: the text stays queued however often it is tried.
    relayServer.stop();
    queue("afteroutage001", "after the outage");
    for (int i = 0; i < 3; ++i) runTask(state_.outbox().flushOutboxNow());
    EXPECT_EQ(sentOf("afteroutage001"), 0);
    EXPECT_EQ(state_.outbox().queued(), 1);

    ASSERT_TRUE(relayServer.start(relayServer.port()));
    // The restarted relay knows no listeners: the peer listens again.
    ASSERT_EQ(peer.call("sub\t0\t" + pubA + "\t0\t0"), "ok");
    ASSERT_TRUE(drainUntilSent("afteroutage001"));
    // Passes after it went send nothing more.
    runTask(state_.outbox().flushOutboxNow());
    EXPECT_EQ(state_.outbox().queued(), 0);

    std::map<std::string, int> seen;
    for (int i = 0; i < 120 && seen.size() < 2; ++i) {
        peerTakes(peer, seen);
        std::this_thread::sleep_for(250ms);
    }
    std::this_thread::sleep_for(1s);
    peerTakes(peer, seen);
    EXPECT_EQ(seen, (std::map<std::string, int>{{"afteroutage001", 1}, {"relayfirst0001", 1}}));
}

}  // namespace
}  // namespace zenfa::test
