// The developer chat on an open conversation: the choice of name that
// outlives the page, the one start that every send waits for, what a failed
// start leaves, a start made elsewhere, the lines that stop the composer and
// the welcome row over the thread.
#include <gtest/gtest.h>

#include "app/lock/within.h"
#include "chat_fixture.h"

namespace zenfa::test {
namespace {

class DevChat : public ChatFixture {
protected:
    DevChat() { forgetDevChoices(); }
    ~DevChat() override { forgetDevChoices(); }

    ChatHooks devHooks() {
        ChatHooks h = hooks();
        h.devShown = [this] { return line; };
        h.devTap = [this](bool heavy) { taps.push_back(heavy); };
        h.devBegin = [this](bool anon) -> QCoro::Task<DevStart> {
            begun.push_back(anon);
            // What the send shows while the start runs.
            keyLineDuringStart = chat && chat->devKeyFailed();
            co_await gate;
            if (startFails) std::rethrow_exception(startFails);
            co_return DevStart::ok;
        };
        return h;
    }
    void openDev() {
        chat = std::make_unique<ChatState>(ChatOpen{.peerId = dev}, devHooks());
        runTask(chat->start());
        settle();
    }
    void devState(const std::string& state, const std::string& anonKey = "") {
        exec(*live, "UPDATE devchat SET state = ?, anon_x_priv = ? WHERE k = 1", {state, anonKey});
    }
    void addDevRow(const std::string& uid, std::int64_t at) {
        exec(*live,
             "INSERT INTO messages (peer_id, direction, plaintext, sent_at, written_at, msg_uid, sent) "
             "VALUES (?, 'out', 'hi', ?, ?, ?, 1)",
             {dev, at, at, uid});
    }
    std::int64_t storedRows() { return conn(*live).scalar("SELECT COUNT(*) FROM messages WHERE peer_id = ?", {dev}).asInt(); }

    const std::string dev = "dev:m1";
    std::optional<DevRow> line;
    Completer gate = Completer::completed();
    std::exception_ptr startFails;
    std::vector<bool> begun, taps;
    bool keyLineDuringStart = false;
    std::unique_ptr<ChatState> chat;
};

TEST_F(DevChat, TheAnonymousChoiceOutlivesThePageUntilTheChatIsDeleted) {
    openDev();
    ASSERT_NE(chat->devOpening(), nullptr);
    EXPECT_FALSE(chat->devAnon());
    EXPECT_EQ(chat->chooseDevName(true), std::optional<bool>(true));
    EXPECT_EQ(chat->chooseDevName(true), std::optional<bool>(false));  // unchanged
    chat.reset();
    openDev();
    EXPECT_TRUE(chat->devAnon());
    forgetDevChoices();
    chat.reset();
    openDev();
    EXPECT_FALSE(chat->devAnon());
    // Any other chat has no opening and no choice.
    auto other = openChat();
    EXPECT_EQ(other->devOpening(), nullptr);
    EXPECT_EQ(other->chooseDevName(true), std::nullopt);
}

TEST_F(DevChat, TwoSendsDuringTheStartWaitForTheSameStartUnderTheChosenName) {
    openDev();
    chat->chooseDevName(true);
    gate = Completer();
    runDetached(chat->sendBody("one"));
    runDetached(chat->sendBody("two"));
    settle();
    ASSERT_EQ(begun, std::vector<bool>{true});
    EXPECT_TRUE(chat->devOpening()->pending());
    // The choice is locked while the start runs, and the composer does not send.
    EXPECT_EQ(chat->chooseDevName(false), std::optional<bool>(false));
    chat->composerEdited("three");
    chat->send();
    settle();
    EXPECT_EQ(chat->composerText(), "three");
    gate.complete();
    settle();
    EXPECT_EQ(begun.size(), 1u);
    EXPECT_TRUE(chat->devOpening()->started());
    EXPECT_EQ(routed.size(), 2u);
    EXPECT_EQ(storedRows(), 2);
    // The chosen set forgets a key once its chat started.
    EXPECT_FALSE(devChosen().contains(chat->devOpening()->key()));
}

TEST_F(DevChat, AFailedStartShowsItsLineAndTheNextSendHidesItBeforeTrying) {
    struct Case {
        std::exception_ptr error;
        bool keyLine, updateLine;
        std::vector<bool> taps;
    };
    const Case cases[] = {
        {std::make_exception_ptr(DevKeyCheckFailed()), true, false, {true}},
        {std::make_exception_ptr(DevSealRefused(DevRefusal::keyCheck)), true, false, {true}},
        {std::make_exception_ptr(DevCardOld()), false, true, {false}},
        {std::make_exception_ptr(std::runtime_error("relay down")), false, false, {}},
    };
    for (const Case& c : cases) {
        begun.clear();
        taps.clear();
        startFails = c.error;
        openDev();
        runTask(chat->sendBody("hello"));
        settle();
        EXPECT_EQ(chat->devKeyFailed(), c.keyLine);
        EXPECT_EQ(chat->devStartFailed(), c.updateLine);
        EXPECT_EQ(taps, c.taps);
        // Nothing was stored or sent, and the first-word slot came back.
        EXPECT_EQ(storedRows(), 0);
        EXPECT_TRUE(routed.empty());
        EXPECT_EQ(chat->sentCount(), 0);
        EXPECT_FALSE(chat->devOpening()->started());
        // The next send starts anew, with the line hidden meanwhile.
        startFails = nullptr;
        runTask(chat->sendBody("again"));
        settle();
        EXPECT_FALSE(keyLineDuringStart);
        EXPECT_EQ(begun.size(), 2u);
        EXPECT_FALSE(chat->devKeyFailed());
        EXPECT_FALSE(chat->devStartFailed());
        EXPECT_EQ(storedRows(), 1);
        exec(*live, "DELETE FROM messages");
        routed.clear();
        chat.reset();
    }
}

TEST_F(DevChat, AChatStartedElsewhereIsTakenWithoutAStart) {
    openDev();
    EXPECT_FALSE(chat->devOpening()->started());
    // Another device started it under the anonymous name; the line says so.
    line = DevRow{.chatId = dev, .started = true, .anon = true};
    chat->onAppStateChanged();
    EXPECT_TRUE(chat->devOpening()->started());
    EXPECT_TRUE(chat->devAnon());
    runTask(chat->sendBody("hi"));
    settle();
    EXPECT_TRUE(begun.empty());
    EXPECT_EQ(routed.size(), 1u);
    // The stored state does the same on the next full load.
    chat.reset();
    line.reset();
    devState("everyday");
    openDev();
    EXPECT_TRUE(chat->devOpening()->started());
    EXPECT_FALSE(chat->devAnon());
}

TEST_F(DevChat, ARetiredKeyOrAMissingNameStopsTheComposer) {
    openDev();
    EXPECT_EQ(chat->bottomBar(), ChatBar::composer);
    EXPECT_EQ(chat->devStop(), std::nullopt);
    line = DevRow{.chatId = dev, .started = true, .keyStatus = DevKeyStatus::previous};
    chat->onAppStateChanged();
    EXPECT_TRUE(chat->devNewKeyShown());
    EXPECT_EQ(chat->bottomBar(), ChatBar::composer);
    line->keyStatus = DevKeyStatus::retired;
    chat->onAppStateChanged();
    EXPECT_EQ(chat->devStop(), "This key was retired. Nothing more can be sent or received here.");
    EXPECT_EQ(chat->bottomBar(), ChatBar::devStop);
    EXPECT_FALSE(chat->composerShown());
    // An anonymous chat whose key stayed on another device can only be read.
    chat.reset();
    line.reset();
    devState("anon", "");
    openDev();
    EXPECT_TRUE(chat->devNameless());
    EXPECT_EQ(chat->devStop(), "The name made for this chat stays on the device it was made on, so here it can only be read.");
    EXPECT_EQ(chat->bottomBar(), ChatBar::devStop);
    chat.reset();
    devState("anon", "a1b2");
    openDev();
    EXPECT_FALSE(chat->devNameless());
    EXPECT_EQ(chat->bottomBar(), ChatBar::composer);
}

TEST_F(DevChat, TheWelcomeRowStandsFirstAndNeverBeforeTheOldestRow) {
    exec(*live, "UPDATE devchat SET created_at = ? WHERE k = 1", {5'000});
    addDevRow("d1", 4'000);
    addDevRow("d2", 6'000);
    openDev();
    ASSERT_EQ(chat->rows().size(), 3u);
    const ChatMsg& hi = *chat->rows().front();
    EXPECT_TRUE(hi.welcome);
    EXPECT_EQ(rowKey(hi), "welcome");
    EXPECT_EQ(hi.time, 3'999);
    EXPECT_EQ(hi.plaintext, "Hi, I'm Teodrin, I build Zenfa. Tell me anything: bugs, ideas, questions. I read everything.");
    EXPECT_EQ(chat->oldestHeld()->msgUid, std::optional<std::string>("d1"));
    // Another chat has none.
    addRow("p1", 4'000);
    auto other = openChat();
    EXPECT_FALSE(other->rows().front()->welcome);
}

TEST_F(DevChat, ASealThatFailsTheKeyCheckShowsTheKeyLineInsteadOfTheStatus) {
    line = DevRow{.chatId = dev, .started = true};
    ChatHooks h = devHooks();
    h.seal = [](std::string, std::string) -> QCoro::Task<SealedFor> {
        throw DevSealRefused(DevRefusal::keyCheck);
        co_return SealedFor{};
    };
    chat = std::make_unique<ChatState>(ChatOpen{.peerId = dev}, std::move(h));
    runTask(chat->start());
    settle();
    runTask(chat->sendBody("hello"));
    settle();
    EXPECT_TRUE(chat->devKeyFailed());
    EXPECT_EQ(chat->statusLine(), "");
    ASSERT_FALSE(chat->rows().empty());
    EXPECT_TRUE(chat->rows().back()->failed);
}

}  // namespace
}  // namespace zenfa::test
