// Typing frames out and marks in, paced per chat and backed off per contact.
#include "app/send/app_state_typing.h"
#include "app/signal/signal_session.h"
#include "send_fixture.h"

namespace zenfa::test {
namespace {

TEST(TypingPacerSteps, FiveSecondsApartOneInFlightAndBackOffAfterFailures) {
    TestClock clock;
    ScopedClock scoped{clock};
    TypingPacer pacer;
    EXPECT_TRUE(pacer.take("c|p", "p"));
    EXPECT_FALSE(pacer.take("c|p", "p"));  // in flight
    pacer.done("c|p", true, "p");
    clock.advance(Millis(4'999));
    EXPECT_FALSE(pacer.take("c|p", "p"));
    clock.advance(Millis(1));
    EXPECT_TRUE(pacer.take("c|p", "p"));

    // Failures back the contact off 60 s, 120 s, then 300 s; one success clears it.
    for (std::int64_t wait : {60'000, 120'000, 300'000, 300'000}) {
        pacer.done("c|p", false, "p");
        clock.advance(Millis(wait - 1));
        EXPECT_FALSE(pacer.take("c|p", "p")) << wait;
        clock.advance(Millis(1));
        EXPECT_TRUE(pacer.take("c|p", "p")) << wait;
    }
    pacer.done("c|p", true, "p");
    EXPECT_EQ(pacer.backedOff(), 0u);
    pacer.done("c|p", false, "p");
    pacer.freshRoute();
    clock.advance(Millis(5'000));
    EXPECT_TRUE(pacer.take("c|p", "p"));
}

class TypingFrames : public SendTest {
protected:
    TypingFrames() {
        state_.sendMode = "private";
        state_.inFront = true;
        route().torUpOnce = true;  // no key store here to keep the first-up mark
        route().takeTorStatus("reachable|100||1|1");
        AppStateTyping& t = typing();
        t.hooks.chatOnScreen = [this](VeskDb*, const std::string&) { return onScreen_; };
        t.hooks.ridesBridge = [] { return false; };
        t.hooks.sealSettled = [](std::string, std::string frame) { return answerWith(frame); };
        t.hooks.send = [this](std::string onion, std::string sealed) {
            sent_.push_back({onion, sealed});
            return answerWith(typingAnswer_);
        };
        addContact("p", true, "p.onion");
        db_->held()->execute("UPDATE contacts SET accepted = 1, caps = 'dv,ty' WHERE vesk_id = 'p'");
    }
    AppStateTyping& typing() { return state_.typing(); }
    void edit(const std::string& peer = "p") { runTask(typing().typingEdit(peer, true, true)); }

    bool onScreen_ = true;
    std::string typingAnswer_ = "ok";
    std::vector<std::pair<std::string, std::string>> sent_;
};

TEST_F(TypingFrames, AnEditSendsATypingFrameToTheOnionOnly) {
    edit();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].first, "p.onion");
    const auto frame = wire::unwrapMessage(sent_[0].second);
    EXPECT_TRUE(frame.typing);
    EXPECT_FALSE(frame.senderOnion.has_value());
    EXPECT_TRUE(calls_.empty());  // never by the other routes
    advance(4'900);
    edit();
    EXPECT_EQ(sent_.size(), 1u);
    advance(100);
    edit();
    EXPECT_EQ(sent_.size(), 2u);
}

TEST_F(TypingFrames, NoFrameUnlessEveryFactAllows) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"balanced mode", [this] { state_.sendMode = "balanced"; }},
        {"in the back", [this] { state_.inFront = false; }},
        {"chat not on screen", [this] { onScreen_ = false; }},
        {"no ty word", [this] { db_->held()->execute("UPDATE contacts SET caps = 'dv'"); }},
        {"not paired back", [this] { db_->held()->execute("UPDATE contacts SET back_paired = 0"); }},
        {"archived", [this] { db_->held()->execute("UPDATE contacts SET archived = 1"); }},
        {"route unusable", [this] { route().takeTorStatus("reachable|100"); }},
        {"switch off", [this] { typing().on = false; }},
        {"bridged", [this] { typing().hooks.ridesBridge = [] { return true; }; }},
    };
    for (const Case& c : cases) {
        c.change();
        edit();
        EXPECT_TRUE(sent_.empty()) << c.name;
        // Put everything back for the next case, a fresh chat each time.
        state_.sendMode = "private";
        state_.inFront = true;
        onScreen_ = true;
        typing().on = true;
        typing().hooks.ridesBridge = [] { return false; };
        route().takeTorStatus("reachable|100||1|1");
        db_->held()->execute("UPDATE contacts SET caps = 'dv,ty', back_paired = 1, archived = 0");
        advance(5'000);
    }
    edit();
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(TypingFrames, FailedSendsBackTheContactOffAndRefusalsPassSilently) {
    typingAnswer_ = "error: typing (Timeout)";
    edit();
    advance(5'000);
    edit();
    EXPECT_EQ(sent_.size(), 1u);  // backed off 60 s
    advance(55'000);
    edit();
    EXPECT_EQ(sent_.size(), 2u);
    typing().hooks.sealSettled = [](std::string, std::string) -> QCoro::Task<std::string> {
        throw NotSettled();
        co_return "";
    };
    advance(200'000);
    edit();
    EXPECT_EQ(sent_.size(), 2u);
    advance(5'000);
    edit();  // a refusal spends the take but backs nothing off
    EXPECT_EQ(sent_.size(), 2u);
}

TEST_F(TypingFrames, MarksShowOnlyForFramesWrittenAfterTheLastMessage) {
    const std::string key = typing().typingKey("p");
    wire::UnwrappedMessage frame;
    frame.typing = true;
    frame.writtenAt = now() - 1'000;
    wire::UnwrappedMessage message;
    message.msgUid = "m1";
    message.writtenAt = now();
    typing()._typingAnswered("p", message);
    runTask(typing()._typingCame("p", frame));
    EXPECT_FALSE(typing().board.of(key).value());
    frame.writtenAt = now() + 1;
    runTask(typing()._typingCame("p", frame));
    EXPECT_TRUE(typing().board.of(key).value());
    state_.transport().typingClear();  // the send mode switch clears every mark
    EXPECT_FALSE(typing().board.of(key).value());
}

TEST_F(TypingFrames, ContactsWithoutTheTyWordStillShowTheirMarks) {
    db_->held()->execute("UPDATE contacts SET caps = ''");
    wire::UnwrappedMessage frame;
    frame.typing = true;
    frame.writtenAt = now();
    runTask(typing()._typingCame("p", frame));
    EXPECT_TRUE(typing().board.of(typing().typingKey("p")).value());
}

TEST_F(TypingFrames, TurningTypingOffInAQuietContainerChangesNothingInForce) {
    bool quiet = true;
    outbox().ports().liveQuiet = [&quiet] { return quiet; };
    runTask(typing().setTypingOn(false));
    EXPECT_TRUE(typing().on);
    quiet = false;
    runTask(typing().setTypingOn(false));
    EXPECT_FALSE(typing().on);
}

}  // namespace
}  // namespace zenfa::test
