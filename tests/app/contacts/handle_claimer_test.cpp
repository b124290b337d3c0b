// The handle field's logic on a test clock, with scripted registry answers.
#include <gtest/gtest.h>

#include <map>

#include "app/contacts/handle_claimer.h"
#include "app/db_core/db_test_support.h"

namespace zenfa {
namespace {

using test::awaitTask;

struct Claimer {
    TestClock clock;
    ScopedClock scoped{clock};
    std::string text;
    bool tor = true, quiet = false, linked = false;
    std::map<std::string, std::string> answers;  // handle -> check answer; "free" when absent
    std::vector<std::string> asked, claimed, set;
    std::string claimAnswer = "ok";
    std::unique_ptr<HandleClaimer> claimer;

    Claimer() {
        HandleClaimer::Ops ops;
        ops.servicesReady = [this] { return tor; };
        ops.quiet = [this] { return quiet; };
        ops.linkedDevice = [this] { return linked; };
        ops.check = [this](std::string h) -> QCoro::Task<std::string> {
            asked.push_back(h);
            auto it = answers.find(h);
            co_return it == answers.end() ? std::string("free") : std::string(it->second);
        };
        ops.decoyCheck = [this](std::string h) -> QCoro::Task<std::string> {
            asked.push_back("decoy:" + h);
            co_return std::string("free");
        };
        ops.claimCall = [this](std::string h, std::string invite, std::string bio) -> QCoro::Task<std::string> {
            claimed.push_back(h + "|" + invite + "|" + bio);
            co_return std::string(claimAnswer);
        };
        ops.fetch = [](std::string) -> QCoro::Task<std::string> { co_return std::string("error: status 404"); };
        ops.faceKey = [] { return std::string(64, 'a'); };
        ops.setMyHandle = [this](std::string h, std::string bio, std::string invite) -> QCoro::Task<void> {
            set.push_back(h + "|" + bio + "|" + invite);
            co_return;
        };
        claimer = std::make_unique<HandleClaimer>(HandleClaimer::Field{[this] { return text; },
                                                                       [this](const std::string& t) { text = t; }},
                                                  std::move(ops));
        claimInvite() = []() -> QCoro::Task<std::optional<std::string>> {
            co_return std::optional<std::string>("zenfa://share?v=4&i=QUFB");
        };
    }
    ~Claimer() { claimInvite() = {}; }
    void type(const std::string& t) {
        text = t;
        claimer->onTyped(t);
    }
    void wait(int ms) {
        clock.advance(Millis(ms));
        QCoreApplication::processEvents();
    }
};

TEST(HandleClaimer, TypingChecksTheShapeAndAsksAfterAPause) {
    Claimer c;
    c.type("AB");
    EXPECT_EQ(c.claimer->status(), "shape");
    c.type("ABC");  // capitals are lowered first
    EXPECT_EQ(c.claimer->status(), "checking");
    c.wait(400);
    c.type("abcd");
    c.wait(499);
    EXPECT_TRUE(c.asked.empty());
    c.wait(1);
    EXPECT_EQ(c.asked, std::vector<std::string>{"abcd"});
    EXPECT_EQ(c.claimer->status(), "free");
    c.type("  ");
    EXPECT_EQ(c.claimer->status(), "");
    c.type("a-b-c");
    EXPECT_EQ(c.claimer->status(), "shape");
    c.wait(1000);
    EXPECT_EQ(c.asked.size(), 1u);
}

TEST(HandleClaimer, ATakenHandleGetsAFreeVariant) {
    const std::string handle(19, 'q');
    int draws = 0;
    // A generator that makes the first candidate equal to nothing taken.
    auto random = [&](std::uint32_t bound) { return static_cast<std::uint32_t>(draws++ % bound); };
    for (int round = 0; round < 30; ++round) {
        auto list = handleCandidates(handle, random);
        EXPECT_LE(list.size(), 3u);
        for (const auto& s : list) {
            EXPECT_LE(s.size(), 20u) << s;
            EXPECT_NE(s, handle);
            EXPECT_TRUE(handleShape(s)) << s;
        }
    }
    EXPECT_EQ(handleCandidates("abc", [](std::uint32_t) { return 0u; }), std::vector<std::string>{"abc_10"});

    Claimer c;
    c.answers["alice"] = "taken";
    c.type("alice");
    c.wait(500);
    EXPECT_EQ(c.claimer->status(), "taken");
    ASSERT_TRUE(c.claimer->suggestion());
    EXPECT_EQ(c.claimer->suggestion()->rfind("alice", 0), 0u);
    const std::string suggested = *c.claimer->suggestion();
    c.claimer->useSuggestion();
    EXPECT_EQ(c.text, suggested);
    EXPECT_EQ(c.claimer->status(), "checking");
    c.wait(500);
    EXPECT_EQ(c.claimer->status(), "free");
}

TEST(HandleClaimer, WithoutTorItWaitsAndChecksAgainByItself) {
    Claimer c;
    c.tor = false;
    c.type("alice");
    c.wait(500);
    EXPECT_EQ(c.claimer->status(), "error: no tor");
    EXPECT_TRUE(c.claimer->waitingForTor());
    EXPECT_TRUE(c.asked.empty());
    c.claimer->servicesMoved();  // still down
    c.tor = true;
    c.claimer->servicesMoved();
    EXPECT_EQ(c.claimer->status(), "checking");
    c.wait(500);
    EXPECT_EQ(c.claimer->status(), "free");
    EXPECT_EQ(c.asked, std::vector<std::string>{"alice"});
}

TEST(HandleClaimer, ClaimsOnlyAFreeHandle) {
    Claimer c;
    c.answers["taken1"] = "taken";
    c.type("taken1");
    EXPECT_EQ(awaitTask(c.claimer->claim()), std::nullopt);  // still checking
    c.wait(500);
    EXPECT_EQ(awaitTask(c.claimer->claim()), std::nullopt);  // taken
    c.type("alice");
    c.wait(500);
    c.linked = true;
    EXPECT_EQ(awaitTask(c.claimer->claim()), std::nullopt);
    c.linked = false;
    int counted = 0;
    QObject listener;
    QObject::connect(&ClaimsInFlight::shared(), &ClaimsInFlight::changed, &listener, [&] {
        if (claimInFlight()) ++counted;
    });
    EXPECT_EQ(awaitTask(c.claimer->claim("a bio")), "ok");
    EXPECT_EQ(counted, 1);
    EXPECT_FALSE(claimInFlight());
    EXPECT_FALSE(c.claimer->claiming());
    EXPECT_EQ(c.claimed, std::vector<std::string>{"alice|zenfa://share?v=4&i=QUFB|a bio"});
    EXPECT_EQ(c.set, std::vector<std::string>{"alice|a bio|zenfa://share?v=4&i=QUFB"});

    c.claimAnswer = "error: taken";
    EXPECT_EQ(awaitTask(c.claimer->claim()), "error: taken");
    EXPECT_EQ(c.set.size(), 1u);
    // Without an invite nothing is claimed.
    claimInvite() = []() -> QCoro::Task<std::optional<std::string>> { co_return std::nullopt; };
    EXPECT_EQ(awaitTask(c.claimer->claim()), "error: bad answer from the registry");
    EXPECT_EQ(c.claimed.size(), 2u);
}

TEST(HandleClaimer, TheQuietContainerNeverClaims) {
    Claimer c;
    c.quiet = true;
    c.type("alice");
    c.wait(500);
    EXPECT_EQ(c.asked, std::vector<std::string>{"decoy:alice"});
    std::optional<std::optional<std::string>> answer;
    auto claiming = [&]() -> QCoro::Task<void> { answer = co_await c.claimer->claim(); };
    auto running = claiming();
    c.wait(1999);
    EXPECT_FALSE(answer);
    c.wait(6001);
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "error: bad answer from the registry");
    EXPECT_TRUE(c.claimed.empty());
    EXPECT_TRUE(c.set.empty());
}

TEST(HandleClaimer, ASlowCheckIsMarkedAndALateAnswerForOldTextIsDropped) {
    Claimer c;
    bool release = false;
    HandleClaimer::Ops ops;
    ops.servicesReady = [] { return true; };
    ops.check = [&](std::string h) -> QCoro::Task<std::string> {
        while (!release) co_await sleepFor(Millis(100));
        co_return h == "alice" ? std::string("taken") : std::string("free");
    };
    HandleClaimer slow({[&] { return c.text; }, {}}, std::move(ops));
    c.text = "alice";
    slow.onTyped("alice");
    c.wait(500);
    c.wait(10'000);
    EXPECT_TRUE(slow.slow());
    c.text = "bobby";
    slow.onTyped("bobby");
    EXPECT_FALSE(slow.slow());
    release = true;
    c.wait(600);
    ASSERT_TRUE(test::spinUntil([&] { return slow.status() != "checking"; }));
    EXPECT_EQ(slow.status(), "free");  // the answer for "alice" came for text no longer typed
}

}  // namespace
}  // namespace zenfa
