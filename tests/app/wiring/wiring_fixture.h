// The boot with the program's joins over a real data folder in a temporary
// place, the real engine and the real Signal library, without Tor; alice is
// a second party with her own Signal layer. One boot per process.
#pragma once

#include "app/wiring/app_wiring.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <map>
#include <thread>

#include "app/db/vesk_db.h"
#include "app/lock/lock_fixture.h"
#include "app/lock/lock_state.h"
#include "app/lock/vesk_container.h"
#include "app/lock/wipe.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/session/app_state_session.h"
#include "app/session/chat_lines.h"
#include "app/session/session.h"
#include "app/signal/signal_fixture.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/vault/vault_host.h"
#include "app/wiring/vault_wiring.h"
#include "core/runtime/clock.h"
#include "core/util/encoding.h"
#include "core/wire/envelope.h"
#include "support/event_loop.h"

namespace zenfa {

using namespace std::chrono_literals;
using test::awaitTask;

constexpr const char* kMe = "me";  // how alice's session names the booted program

class WiringTest : public ::testing::Test {
protected:
    WiringTest() {
        resetWipeForTests();
        setDocumentsFolder(f.docs);
        setEverydayDb(nullptr);  // a new process: the databases are made afresh in this folder
        setCurrentSession(nullptr);
        f.keys->write("bridge_mode", "direct");
        // Without Tor the relay route is the one that counts as ready.
        f.keys->write("send_mode", "balanced");
        state = std::make_unique<AppState>();
        HostServices host;
        host.connectionKinds = [] { return std::vector<std::string>{"ethernet"}; };
        host.watchConnections = [this](std::function<void(std::vector<std::string>)> changed) {
            connectionChanged = std::move(changed);
        };
        wiring = &productionBootSteps(*state, std::move(host));
        BootSteps& steps = state->boot().steps();
        steps.startEngineIn = [](std::string) -> QCoro::Task<std::string> { co_return "error: tor not in tests"; };
        SendPorts& p = state->outbox().ports();
        p.onionSend = [this](std::string, std::string text, bool) { return sent("onion", std::move(text)); };
        p.relaySend = [this](std::int32_t, std::string, std::string text) { return sent("relay", std::move(text)); };
        p.firstContactSend = [this](std::int32_t, std::string, std::string, std::string text) {
            return sent("first", std::move(text));
        };
    }
    void SetUp() override {
        // The Signal layer of a process opens over one database for good: one
        // boot per process, as the test runner runs each test.
        if (SignalSession::global().bootstrapped()) GTEST_SKIP() << "one boot per process";
    }
    ~WiringTest() override {
        runFor(3'000);  // work waiting on the clock (the steps after a switch) ends
        wipeHooks() = {};
        resetWipeForTests();
        vault::vaultHostHooks() = {};
        state.reset();
        // Workers still under way answer on this clock: it stays until they have.
        spinEvents(500ms);
        setCurrentSession(nullptr);
        setEverydayDb(nullptr);
        setDocumentsFolder({});
    }

    QCoro::Task<std::string> sent(std::string route, std::string text) {
        wires.push_back(std::move(text));
        routes.push_back(std::move(route));
        co_return "ok";
    }

    // Processes events and moves the test clock on by 50 ms a turn, at about
    // ten times the pace of real time (workers answer within their limits),
    // until `done` holds or a minute of real time has passed.
    bool drive(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        return test::spinUntil(
            [&] {
                if (done()) return true;
                turn();
                return false;
            },
            limit);
    }
    void turn() {
        std::this_thread::sleep_for(5ms);
        clock.advance(50ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void spinEvents(std::chrono::milliseconds span) {
        test::spinUntil([] { return false; }, span);
    }
    void runFor(std::int64_t ms) {
        for (std::int64_t t = 0; t < ms; t += 50) turn();
    }

    void boot() {
        // "ready" is raised early by the bridges step, so the boot's own end
        // is what is waited for (a loaded machine reaches it much later).
        bool ended = false;
        runDetached([](AppState* s, bool* ended) -> QCoro::Task<> {
            co_await s->boot().boot();
            *ended = true;
        }(state.get(), &ended));
        ASSERT_TRUE(drive([&] {
            return ended && (state->bootError || (state->ready && state->signalReady.isCompleted() &&
                                                  !state->boot().signalBooting() &&
                                                  state->containersOpened.isCompleted()));
        })) << "boot did not end";
        ASSERT_FALSE(state->bootError) << *state->bootError;
        ASSERT_TRUE(SignalSession::global().bootstrapped());
    }

    // A Signal session both ways between alice and the booted program, and
    // alice as an accepted contact of the live database.
    void meetAlice() {
        SignalSession& me = SignalSession::global();
        awaitTask(alice.layer->processBundle(kMe, awaitTask(alice.layer->cardBundle(awaitTask(me.makeBundleB64())))));
        openHere(awaitTask(alice.layer->encryptTo(kMe, "hello")));
        aliceOpens(awaitTask(me.encryptTo("alice", "hello back")));
        auto db = everydayDb();
        awaitTask(db->open())
            ->execute(
                "INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, back_paired, accepted) "
                "VALUES ('alice', '', ?, ?, ?, 1, 1)",
                {toHex(std::span<const std::uint8_t>(alice.xPub.data(), alice.xPub.size())), clock.nowMs(),
                 clock.nowMs()});
    }
    std::string openHere(const std::string& sealed) {
        auto bytes = fromBase64(sealed);
        LsBytes body(bytes->begin() + 1, bytes->end());
        auto plain = awaitTask(SignalSession::global().open("alice", (*bytes)[0], std::move(body)));
        return std::string(plain.begin(), plain.end());
    }
    std::string aliceOpens(const std::string& sealed) {
        auto bytes = fromBase64(sealed);
        if (!bytes || bytes->empty()) throw std::runtime_error("not a sealed text");
        LsBytes body(bytes->begin() + 1, bytes->end());
        auto plain = awaitTask(alice.layer->open(kMe, (*bytes)[0], std::move(body)));
        return std::string(plain.begin(), plain.end());
    }
    std::string fromAlice(const std::string& text, const std::string& uid) {
        wire::WrapOptions options;
        options.msgUid = uid;
        return awaitTask(alice.layer->encryptTo(kMe, wire::wrapMessage(text, options)));
    }

    void queueText(const std::string& uid, const std::string& text) {
        SaveMessage m;
        m.peerId = "alice";
        m.direction = "out";
        m.text = text;
        m.uid = uid;
        m.sent = 0;
        m.sentAt = clock.nowMs() - 60'000;
        awaitTask(currentSession()->saveMessage(m));
    }
    // A vault made with a PIN and opened: the current view shows it.
    VeskDb& openVault() {
        std::string key;
        vault::vaultHostHooks().lockOn = [] { return true; };
        vault::vaultHostHooks().setupVaultPin = [&key](std::string, std::string k) -> QCoro::Task<bool> {
            key = k;
            co_return true;
        };
        EXPECT_TRUE(awaitTask(wiring->vault().work().createVault("2468")));
        EXPECT_EQ(key.size(), 64u);
        awaitTask(state->session().sessionFor(PinResult::vault, key));
        EXPECT_NE(currentSession()->vault(), nullptr);
        return *currentSession()->vault();
    }

    static std::int64_t sentOf(VeskDb& db, const std::string& uid) {
        // Read on the open connection: the clock driver calls this between turns.
        auto conn = db.held();
        if (!conn || conn->scalar("SELECT COUNT(*) FROM messages WHERE msg_uid = ?", {uid}).asInt() == 0) return -99;
        return conn->scalar("SELECT sent FROM messages WHERE msg_uid = ?", {uid}).asInt();
    }
    static std::vector<std::string> texts(VeskDb& db, const std::string& peer) {
        std::vector<std::string> out;
        for (const auto& row : awaitTask(db.messagesFor(peer))) out.push_back(rowTextOr(row, "plaintext"));
        return out;
    }
    // The message id of every wire that left, as alice opens it.
    std::vector<std::string> uidsAliceGot() {
        std::vector<std::string> uids;
        for (const auto& w : std::exchange(wires, {}))
            if (auto uid = wire::unwrapMessage(aliceOpens(w)).msgUid) uids.push_back(*uid);
        return uids;
    }

    test::LockFixture f;
    TestClock clock;
    ScopedClock scoped{clock};
    test::Party alice{"alice"};
    std::unique_ptr<AppState> state;
    AppWiring* wiring = nullptr;
    std::function<void(std::vector<std::string>)> connectionChanged;
    std::vector<std::string> wires, routes;
};

}  // namespace zenfa
