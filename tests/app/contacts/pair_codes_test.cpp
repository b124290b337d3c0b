// Pair codes as typed, and one side's run on a test clock with scripted
// engine answers.
#include <gtest/gtest.h>

#include <deque>

#include "app/contacts/pair_codes.h"
#include "app/db_core/db_test_support.h"

namespace zenfa {
namespace {

using test::awaitTask;

TEST(PairDigits, SeparatorsAreSkippedAndOtherScriptsRead) {
    struct Case {
        const char* typed;
        std::optional<std::string> digits;
    } cases[] = {
        {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668", "12345678"},  // Arabic-Indic
        {"12-34 56 78", "12345678"},
        {"\u200E12\u00A0345\u202F678\u2069", "12345678"},
        {"\uFF11\uFF12\u0968\u06F4", "1224"},  // fullwidth, Devanagari, extended Arabic-Indic
        {"1234567a", std::nullopt},
        {"12.34", std::nullopt},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pairDigits(c.typed), c.digits) << c.typed;
    EXPECT_TRUE(pairOldCode("123 456"));
    EXPECT_FALSE(pairOldCode("1234567"));
    EXPECT_EQ(pairCodeShown("12345678"), "12 345 678");
}

TEST(PairDigits, TheFieldKeepsEightDigitsInGroups) {
    const PairCodeEdit edit = PairCodeFormatter::formatEditUpdate("12 345 678", "12 3x45-6789\u0660");
    EXPECT_EQ(edit.text, "12 345 678");
    EXPECT_EQ(edit.caret, edit.text.size());
    EXPECT_EQ(PairCodeFormatter::formatEditUpdate("", "\u0661\u0662\u0663").text, "12 3");
}

// Hooks whose answers the test scripts; every call is written down.
struct Script {
    TestClock clock;
    ScopedClock scoped{clock};
    bool inviteReady = true;
    std::string shareAnswer = "ok 7 12 345 678", joinAnswer = "ok 9";
    std::deque<std::string> steps;  // the last one repeats
    std::optional<PairPeer> peer = PairPeer{"zenfa://share?v=4&i=QkJC", "bob", std::nullopt};
    PairAdded addAnswer{"added", true};
    std::vector<std::string> calls;
    std::function<void()> duringShare;

    PairHooks hooks() {
        PairHooks h;
        h.invite = [this]() -> QCoro::Task<std::optional<PairMine>> {
            calls.push_back("invite");
            if (!inviteReady) co_return std::nullopt;
            co_return PairMine{Bytes{'A'}, std::nullopt};
        };
        h.share = [this](Bytes) -> QCoro::Task<std::string> {
            calls.push_back("share");
            if (duringShare) duringShare();
            co_return std::string(shareAnswer);
        };
        h.join = [this](std::string digits, Bytes) -> QCoro::Task<std::string> {
            calls.push_back("join " + digits);
            co_return std::string(joinAnswer);
        };
        h.step = [this](std::int64_t handle) -> QCoro::Task<std::string> {
            calls.push_back("step " + std::to_string(handle));
            std::string answer = steps.front();
            if (steps.size() > 1) steps.pop_front();
            co_return answer;
        };
        h.close = [this](std::int64_t handle) -> QCoro::Task<void> {
            calls.push_back("close " + std::to_string(handle));
            co_return;
        };
        h.peerOf = [this](Bytes theirs) -> QCoro::Task<std::optional<PairPeer>> {
            calls.push_back("peerOf " + std::string(theirs.begin(), theirs.end()));
            co_return std::optional<PairPeer>(peer);
        };
        h.hold = [this](PairMine, PairPeer p) -> QCoro::Task<void> {
            calls.push_back("hold " + p.id);
            co_return;
        };
        h.add = [this](PairPeer p, PairMine, bool sharer) -> QCoro::Task<PairAdded> {
            calls.push_back("add " + p.id + (sharer ? " sharer" : ""));
            co_return PairAdded(addAnswer);
        };
        h.drop = [this](PairMine) -> QCoro::Task<void> {
            calls.push_back("drop");
            co_return;
        };
        return h;
    }
    int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
    // Moves on one poll at a time, writing down the line after each.
    std::vector<PairLine> poll(PairRun& run, int times) {
        std::vector<PairLine> lines;
        for (int i = 0; i < times; ++i) {
            clock.advance(PairRun::kEvery);
            lines.push_back(run.line());
        }
        return lines;
    }
};

TEST(PairRunShare, WrongTriesWarnOnlyWhenTheCountRisesAndAMatchIsAdded) {
    Script s;
    s.steps = {"wait 0", "wait 1", "wait 1", "wait 2", "done Qk9C"};
    auto run = PairRun::share(s.hooks());
    std::vector<PairLine> told;
    QObject::connect(run.get(), &PairRun::changed, [&] { told.push_back(run->line()); });
    awaitTask(run->start());
    EXPECT_EQ(run->phase(), PairPhase::live);
    EXPECT_EQ(run->code(), "12 345 678");
    EXPECT_EQ(run->line(), PairLine::waiting);  // the first step runs at once
    s.poll(*run, 4);
    EXPECT_EQ(told, (std::vector<PairLine>{PairLine::making, PairLine::waiting, PairLine::waiting,
                                           PairLine::wrongTyped, PairLine::wrongTyped, PairLine::none}));
    EXPECT_EQ(run->wrong(), 2);
    EXPECT_FALSE(run->warn());
    ASSERT_EQ(run->phase(), PairPhase::matched);
    EXPECT_EQ(s.count("close 7"), 1);
    EXPECT_EQ(s.count("peerOf BOB"), 1);
    EXPECT_EQ(s.count("hold bob"), 1);
    awaitTask(run->confirm());
    EXPECT_EQ(run->phase(), PairPhase::added);
    EXPECT_EQ(run->added(), "added");
    EXPECT_EQ(s.count("add bob sharer"), 1);
    // The sharer's invite stays once the contact is added, also when the run goes.
    run.reset();
    EXPECT_EQ(s.count("drop"), 0);
}

TEST(PairRunShare, ACodeBurnsAfterItsLifeUnlessTheJobIsFinishing) {
    for (bool finishing : {false, true}) {
        Script s;
        s.steps = {finishing ? "finishing" : "wait 0", "wait 0"};
        auto run = PairRun::share(s.hooks());
        awaitTask(run->start());
        s.clock.advance(Millis(PairRun::kCodeLifeMs + 1));
        if (finishing) {
            EXPECT_EQ(run->phase(), PairPhase::live);
            EXPECT_EQ(run->line(), PairLine::waiting);
            // A cancelled run's poll stops at its next wake.
            run->cancel();
            s.clock.advance(PairRun::kEvery);
            EXPECT_EQ(s.count("close 7"), 1);
        } else {
            EXPECT_EQ(run->phase(), PairPhase::ended);
            EXPECT_EQ(run->line(), PairLine::burned);
            EXPECT_FALSE(run->warn());
            EXPECT_EQ(s.count("close 7"), 1);
            EXPECT_EQ(s.count("drop"), 1);
        }
    }
}

TEST(PairRunShare, ABadShareAnswerEndsTheRunAndLetsTheInviteGo) {
    struct Case {
        std::string answer;
        PairLine line;
    } cases[] = {
        {"ok 7 12 345", PairLine::failed},  // four words
        {"ok x 12 345 678", PairLine::failed},
        {"ok 7  12 345 678", PairLine::failed},
        {"error: unreached", PairLine::unreached},
    };
    for (const auto& c : cases) {
        Script s;
        s.shareAnswer = c.answer;
        auto run = PairRun::share(s.hooks());
        awaitTask(run->start());
        EXPECT_EQ(run->phase(), PairPhase::ended) << c.answer;
        EXPECT_EQ(run->line(), c.line) << c.answer;
        EXPECT_TRUE(run->warn());
        EXPECT_EQ(s.count("drop"), 1) << c.answer;
    }
    Script none;
    none.inviteReady = false;
    auto run = PairRun::share(none.hooks());
    awaitTask(run->start());
    EXPECT_EQ(run->line(), PairLine::inviteNotReady);
    EXPECT_EQ(none.count("share"), 0);
}

TEST(PairRunShare, CancellingDuringTheShareClosesTheJobTheLateAnswerNames) {
    Script s;
    std::unique_ptr<PairRun> run = PairRun::share(s.hooks());
    s.duringShare = [&] { run->cancel(); };
    awaitTask(run->start());
    EXPECT_EQ(s.count("close 7"), 1);
    EXPECT_EQ(s.count("drop"), 1);
    EXPECT_EQ(s.count("step 7"), 0);
    EXPECT_NE(run->phase(), PairPhase::live);
}

TEST(PairRunJoin, TypedCodesAndJoinRefusalsGiveTheirLines) {
    Script s;
    auto run = PairRun::join(s.hooks());
    awaitTask(run->begin("123 456"));
    EXPECT_EQ(run->phase(), PairPhase::idle);
    EXPECT_EQ(run->line(), PairLine::oldCode);
    awaitTask(run->begin("1234567a"));
    EXPECT_EQ(run->line(), PairLine::eightDigits);
    EXPECT_TRUE(s.calls.empty());

    struct Case {
        std::string answer;
        PairLine line;
    } cases[] = {{"error: old", PairLine::oldCode},
                 {"error: code", PairLine::eightDigits},
                 {"error: tries", PairLine::tooManyTries},
                 {"error: unreached", PairLine::unreached},
                 {"ok", PairLine::failed}};
    for (const auto& c : cases) {
        Script j;
        j.joinAnswer = c.answer;
        auto joiner = PairRun::join(j.hooks());
        awaitTask(joiner->begin("12-34 56 78"));
        EXPECT_EQ(joiner->phase(), PairPhase::ended) << c.answer;
        EXPECT_EQ(joiner->line(), c.line) << c.answer;
        EXPECT_TRUE(joiner->warn());
        EXPECT_EQ(j.count("join 12345678"), 1);
        EXPECT_EQ(j.count("drop"), 1);
    }
}

TEST(PairRunJoin, LookingAndUnreachedGiveUpAfterAMinute) {
    for (const std::string answer : {"look", "unreached"}) {
        Script s;
        s.steps = {answer};
        auto run = PairRun::join(s.hooks());
        awaitTask(run->begin("12345678"));
        ASSERT_EQ(run->phase(), PairPhase::live);
        EXPECT_EQ(run->line(), answer == "look" ? PairLine::looking : PairLine::unreached);
        s.clock.advance(Millis(15'000));
        if (answer == "look") {
            EXPECT_EQ(run->line(), PairLine::nothingYet);
        }
        s.clock.advance(Millis(PairRun::kGiveUpMs));
        EXPECT_EQ(run->phase(), PairPhase::ended) << answer;
        EXPECT_EQ(run->line(), answer == "look" ? PairLine::nothingAtCode : PairLine::unreached);
        EXPECT_EQ(run->warn(), answer == "unreached");
        EXPECT_EQ(s.count("close 9"), 1);
        EXPECT_EQ(s.count("drop"), 1);
    }
}

TEST(PairRunJoin, AWaitingJoinerStopsLookingAtTheClockAndEndsOnTheSharersWord) {
    Script s;
    s.steps = {"wait 0", "unreached"};
    for (int i = 0; i < 10; ++i) s.steps.push_back("wait 0");
    for (int i = 0; i < 15; ++i) s.steps.push_back("unreached");
    s.steps.push_back("error: expired");
    auto run = PairRun::join(s.hooks());
    awaitTask(run->begin("12345678"));
    EXPECT_EQ(run->line(), PairLine::waiting);
    EXPECT_EQ(s.poll(*run, 1).back(), PairLine::unreached);
    s.poll(*run, 10);
    EXPECT_EQ(run->line(), PairLine::stillWaiting);
    // Unreached after a wait never ends a joiner's run on the clock alone.
    s.poll(*run, 15);
    EXPECT_EQ(run->phase(), PairPhase::live);
    EXPECT_EQ(run->line(), PairLine::unreached);
    s.poll(*run, 1);
    EXPECT_EQ(run->line(), PairLine::ranOut);
    EXPECT_TRUE(run->warn());
}

TEST(PairRunJoin, NotThemAndAnUnreadableMatchEndTheRun) {
    Script s;
    s.steps = {"done Qk9C"};
    auto run = PairRun::join(s.hooks());
    awaitTask(run->begin("12345678"));
    ASSERT_EQ(run->phase(), PairPhase::matched);
    EXPECT_EQ(s.count("hold bob"), 0);  // only the sharer holds a match
    run->notThem();
    EXPECT_EQ(run->line(), PairLine::notAdded);
    EXPECT_FALSE(run->peer());
    EXPECT_EQ(s.count("drop"), 1);

    for (const std::string step : {"done !!", "done Qk9C", "finishing", "what"}) {
        Script b;
        b.steps = {step};
        if (step == "done Qk9C") b.peer.reset();
        auto joiner = PairRun::join(b.hooks());
        awaitTask(joiner->begin("12345678"));
        EXPECT_EQ(joiner->line(), PairLine::failed) << step;
        EXPECT_TRUE(joiner->warn());
        EXPECT_EQ(b.count("drop"), 1) << step;
    }

    Script refused;
    refused.steps = {"done Qk9C"};
    refused.addAnswer = {"not added", false};
    auto joiner = PairRun::join(refused.hooks());
    awaitTask(joiner->begin("12345678"));
    awaitTask(joiner->confirm());
    EXPECT_EQ(joiner->phase(), PairPhase::ended);
    EXPECT_TRUE(joiner->warn());
    EXPECT_EQ(refused.count("drop"), 1);
}

}  // namespace
}  // namespace zenfa
