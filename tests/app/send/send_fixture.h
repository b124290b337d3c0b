// A real container database, the real engine library and an application
// state whose routes are scripted by the test (or the engine's own, for the
// relay tests), with the test clock installed.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoroTask>

#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/vesk_container.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/state/app_state.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace zenfa::test {

// One call of a scripted route.
struct RouteCall {
    std::string route;  // "onion", "firstcontact", "nostr"
    std::string target;
    std::string text;
};

inline QCoro::Task<std::string> answerWith(std::string answer) { co_return answer; }
// An answer that comes when the test clock has moved on by `ms`.
inline QCoro::Task<std::string> answerAfter(std::string answer, std::int64_t ms) {
    co_await sleepFor(Millis(ms));
    co_return answer;
}
inline QCoro::Task<bool> answerBool(bool value) { co_return value; }
inline QCoro::Task<void> nothing() { co_return; }
inline QCoro::Task<std::optional<bool>> quietOn() { co_return true; }
inline QCoro::Task<SealedFor> sealFails() {
    throw std::runtime_error("no session record");
    co_return SealedFor{};
}

class SendTest : public ::testing::Test {
protected:
    SendTest() {
        db_ = VeskDb::withKey(VeskContainer::decoyVault, folder_.path(), std::string(64, 'b'));
        runTask(db_->open());
        SendPorts& p = outbox().ports();
        p.liveDb = [this] { return db_.get(); };
        p.hasSession = [](std::string) { return yes(); };
        p.seal = [](std::string peer, std::string envelope) { return sealPlain(std::move(peer), std::move(envelope)); };
        p.mySender = [] { return wire::SenderInfo{"me-me-me", std::string(64, 'e'), "me.onion", std::string(64, 'f'), {}}; };
        p.onionSend = [this](std::string onion, std::string text, bool) { return answer("onion", onion, text); };
        p.firstContactSend = [this](std::int32_t, std::string, std::string address, std::string text) {
            return answer("firstcontact", address, text);
        };
        p.relaySend = [this](std::int32_t, std::string xPub, std::string text) { return answer("nostr", xPub, text); };
        p.answeredAt = [](const std::string&) { return std::optional<std::int64_t>(); };
        p.askDueAt = [](std::string) { return noDue(); };
        state_.sendMode = "balanced";  // routes always ready unless a test says otherwise
    }
    ~SendTest() override {
        spinUntil([this] { return outbox().attemptsRunning() == 0; });
        db_->close();
    }

    AppStateOutbox& outbox() { return state_.outbox(); }
    AppStateRoute& route() { return state_.transport(); }
    VeskDb& db() { return *db_; }
    std::int64_t now() const { return clock_.nowMs(); }
    void advance(std::int64_t ms) { clock_.advance(Millis(ms)); }

    void addContact(const std::string& id, bool backPaired = true, const std::string& onion = "",
                    int blocked = 0) {
        db_->held()->execute(
            "INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, back_paired, blocked) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {id, onion, "xp-" + id, now(), now(), backPaired ? 1 : 0, blocked});
    }
    // A saved outgoing text that did not go (sent 0), written `ago` ms before now.
    void queueText(const std::string& peer, const std::string& uid, const std::string& text, std::int64_t ago = 60'000) {
        SaveMessage m;
        m.peerId = peer;
        m.direction = "out";
        m.text = text;
        m.uid = uid;
        m.sent = 0;
        m.sentAt = now() - ago;
        runTask(db_->saveMessage(m));
    }
    std::int64_t sentOf(const std::string& uid) {
        return db_->held()->scalar("SELECT sent FROM messages WHERE msg_uid = ?", {uid}).asInt();
    }
    // Runs one pass and waits for its attempts.
    void pass() {
        runTask(outbox().drainOutbox(true));
        ASSERT_TRUE(spinUntil([this] { return outbox().attemptsRunning() == 0; }));
    }
    // The message ids of the envelopes that went by a route.
    std::vector<std::string> uidsSent(const std::string& routeName = "") const {
        std::vector<std::string> uids;
        for (const auto& c : calls_)
            if (routeName.empty() || c.route == routeName)
                if (auto u = wire::unwrapMessage(c.text).msgUid) uids.push_back(*u);
        return uids;
    }

    // Answers of the routes: a queue per route, then the default.
    std::map<std::string, std::deque<std::string>> script_;
    std::string defaultAnswer_ = "ok";
    std::vector<RouteCall> calls_;

    TempFolder folder_;
    TestClock clock_;
    ScopedClock scoped_{clock_};
    VeskEngine engine_{binPath("libvesk.so")};
    AppState state_{&engine_};
    std::unique_ptr<VeskDb> db_;

private:
    QCoro::Task<std::string> answer(const std::string& routeName, std::string target, std::string text) {
        calls_.push_back({routeName, target, text});
        std::string a = defaultAnswer_;
        if (auto& q = script_[routeName]; !q.empty()) {
            a = q.front();
            q.pop_front();
        }
        return routeDelayMs_ > 0 ? answerAfter(a, routeDelayMs_) : answerWith(a);
    }

protected:
    std::int64_t routeDelayMs_ = 0;  // the routes answer only when the clock moved on this far
    static QCoro::Task<bool> yes() { co_return true; }
    static QCoro::Task<std::optional<std::int64_t>> noDue() { co_return std::nullopt; }
    static QCoro::Task<SealedFor> sealPlain(std::string, std::string envelope) { co_return SealedFor{envelope, 0}; }
};

}  // namespace zenfa::test
