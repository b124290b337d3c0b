// The first-contact address: the counter read with its pauses, listening
// retried until the engine answers, the minute check of a deaf listener, the
// kept addresses of contacts and a map that could not be read.
#include <gtest/gtest.h>

#include "app/contacts/first_contact.h"
#include "app/db_core/db_test_support.h"
#include "core/runtime/clock.h"

namespace zenfa::test {
namespace {

class FirstAddress : public ::testing::Test {
protected:
    TestClock clock_;
    ScopedClock scoped_{clock_};
    FirstContactAddress fc;
    std::map<std::string, std::string> store;
    int readFailures = 0;
    std::vector<std::string> answers;                            // the engine's answers to listening, in turn
    std::vector<std::pair<std::int64_t, std::int64_t>> listens;  // (time, counter)

    FirstAddress() {
        fc.ports.read = [this](const std::string& key) -> std::optional<std::string> {
            if (key == "fc_counter" && readFailures > 0) {
                --readFailures;
                throw std::runtime_error("store locked");
            }
            auto it = store.find(key);
            return it == store.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        fc.ports.write = [this](const std::string& key, const std::string& value) { store[key] = value; };
        fc.ports.subscribe = [this](std::int64_t counter) -> QCoro::Task<std::string> {
            listens.emplace_back(clock_.steadyMs(), counter);
            std::string answer = answers.empty() ? "ok" : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            co_return answer;
        };
    }
    std::vector<std::int64_t> listenTimes() const {
        std::vector<std::int64_t> out;
        for (const auto& [at, counter] : listens) out.push_back(at);
        return out;
    }
};

TEST_F(FirstAddress, ListeningIsRetriedAfterItsPauses) {
    answers = {"error: a", "error: b", "error: c", "ok"};
    awaitTask(fc.loadFirstContact());
    EXPECT_EQ(fc.counter(), 0);
    EXPECT_TRUE(fc.loaded());
    clock_.advance(Millis(100'000));
    EXPECT_EQ(listenTimes(), (std::vector<std::int64_t>{0, 5'000, 20'000, 80'000}));
    EXPECT_EQ(fc.listenFailures(), 0);
    EXPECT_FALSE(fc.listenRetryPending());
}

TEST_F(FirstAddress, AnUnreadableCounterIsReadAgainAfterItsPauses) {
    store["fc_counter"] = "7";
    readFailures = 6;
    awaitTask(fc.loadFirstContact());
    EXPECT_TRUE(fc.counterUnreadable());
    EXPECT_FALSE(fc.loaded());
    std::vector<std::int64_t> pauses = {2'000, 10'000, 60'000, 300'000, 300'000, 300'000};
    for (std::int64_t pause : pauses) {
        clock_.advance(Millis(pause - 1));
        EXPECT_FALSE(fc.loaded()) << pause;
        clock_.advance(Millis(1));
    }
    EXPECT_TRUE(fc.loaded());
    EXPECT_EQ(fc.counter(), 7);
    ASSERT_EQ(listens.size(), 1u);
    EXPECT_EQ(listens[0].second, 7);
}

TEST_F(FirstAddress, ADeafListenerListensAgain) {
    awaitTask(fc.loadFirstContact());
    std::int64_t relays = 2;
    fc.ports.relays = [&]() -> QCoro::Task<std::int64_t> { co_return relays; };
    awaitTask(fc.checkFirstListener());
    EXPECT_EQ(listens.size(), 1u);
    relays = 0;
    awaitTask(fc.checkFirstListener());
    EXPECT_EQ(listens.size(), 2u);
}

TEST_F(FirstAddress, KeptAddressesOfContacts) {
    fc.ports.devCardClaim = [](const std::string&, const std::string& key) { return key == "devkey"; };
    fc.ports.devFc = [] { return std::string("devkey"); };
    awaitTask(fc.loadFirstContact());
    fc.rememberPeerFc("ann-bee-cat", "k1");
    fc.rememberPeerFc("mallory-x-y", "devkey");
    EXPECT_EQ(fc.peerFcFor("ann-bee-cat"), "k1");
    EXPECT_EQ(fc.peerFcFor("mallory-x-y"), std::nullopt);
    EXPECT_EQ(fc.peerFcFor("dev:m1"), "devkey");
    EXPECT_EQ(fc.peerFcFor("dev:m2"), std::nullopt);
    EXPECT_EQ(store["peer_fc"], "{\"ann-bee-cat\":\"k1\"}");
    fc.forgetPeerFc("ann-bee-cat");
    EXPECT_EQ(store["peer_fc"], "{}");
}

TEST_F(FirstAddress, AMapThatDoesNotReadIsNeverOverwritten) {
    store["peer_fc"] = "not json";
    awaitTask(fc.loadFirstContact());
    fc.rememberPeerFc("ann-bee-cat", "k1");
    EXPECT_EQ(fc.peerFcFor("ann-bee-cat"), "k1");
    EXPECT_EQ(store["peer_fc"], "not json");
}

TEST_F(FirstAddress, TheSweepRunsOnce) {
    store["peer_fc"] = "{\"ann-bee-cat\":\"k1\",\"dan-eve-fay\":\"k2\"}";
    int asked = 0;
    fc.ports.settled = [&](std::string peer) -> QCoro::Task<bool> {
        ++asked;
        co_return peer == "dan-eve-fay";
    };
    awaitTask(fc.loadFirstContact());
    EXPECT_EQ(store["peer_fc"], "{\"ann-bee-cat\":\"k1\"}");
    EXPECT_EQ(store["peer_fc_swept"], "1");
    EXPECT_EQ(asked, 2);
}

TEST_F(FirstAddress, AResetMovesToTheNextCounter) {
    store["fc_counter"] = "3";
    awaitTask(fc.loadFirstContact());
    std::vector<std::string> steps;
    auto step = [&](std::string name) {
        return [&steps, name]() -> QCoro::Task<void> {
            steps.push_back(name);
            co_return;
        };
    };
    fc.ports.resetMyInvite = step("invite");
    fc.ports.rotateInvitePreKey = step("prekey");
    fc.ports.repointNow = step("handle");
    awaitTask(fc.resetInviteAddress());
    EXPECT_EQ(steps, (std::vector<std::string>{"invite", "prekey", "handle"}));
    EXPECT_EQ(store["fc_counter"], "4");
    EXPECT_EQ(listens.back().second, 4);

    // In the quiet container neither the counter nor the handle moves.
    steps.clear();
    fc.ports.quiet = [] { return true; };
    fc.ports.resetDecoyInvite = step("decoy");
    awaitTask(fc.resetInviteAddress());
    EXPECT_EQ(steps, (std::vector<std::string>{"decoy"}));
    EXPECT_EQ(store["fc_counter"], "4");
}

}  // namespace
}  // namespace zenfa::test
