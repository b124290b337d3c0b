// The chat-pick sheet: which rows it offers and where the developer chat
// sits, the held-key question before a held chat is answered, and landing
// shared words in the open chat or a new page once no voice note records.
#include "screens/home/forward_picker.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <QCoroTimer>
#include <QTest>

#include "app/lock/within.h"
#include "screens/home/chat_door.h"
#include "support/event_loop.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/sheet.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::home {
namespace {

ContactPreview line(const char* id, std::int64_t at, bool pinned = false, bool blocked = false) {
    ContactPreview c;
    c.id = id;
    c.faceKey = id;
    c.nickname = std::string("Name of ") + id;
    c.lastAt = at;
    c.pinned = pinned;
    c.blocked = blocked;
    return c;
}

TEST(PickRows, OffersTheUnblockedLinesWithTheDeveloperChatInItsPlace) {
    const std::vector<ContactPreview> lines{line("p", 50, true), line("a", 40), line("x", 35, false, true),
                                            line("b", 20)};
    using Rows = std::vector<std::string>;
    struct Case {
        std::vector<ContactPreview> lines;
        std::optional<DevLine> dev;
        Rows rows;
    };
    const Case cases[] = {
        {lines, std::nullopt, {"p", "a", "b"}},
        {{}, DevLine{.chatId = "dev:m1"}, {"dev:m1"}},
        {lines, DevLine{.chatId = "dev:m1", .pinned = true}, {"dev:m1", "p", "a", "b"}},
        // Unpinned: before the first unpinned line older than it, never above a pinned one.
        {lines, DevLine{.chatId = "dev:m1", .lastAt = 30}, {"p", "a", "dev:m1", "b"}},
        {lines, DevLine{.chatId = "dev:m1", .lastAt = 99}, {"p", "dev:m1", "a", "b"}},
        {lines, DevLine{.chatId = "dev:m1"}, {"p", "a", "b", "dev:m1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(pickRows(c.lines, c.dev), c.rows);
}

class PickTest : public ::testing::Test {
protected:
    PickTest() {
        setUpVeskFonts();
        motion::setMotionStill(true);
        window.resize(420, 720);
        window.show();
        host = new QWidget;
        stack.push(std::make_shared<Route>(Route::Kind::page, host));
        pickHooks().lines = [] { return std::vector<ContactPreview>{line("a", 40), line("b", 20), line("x", 10, false, true)}; };
        pickHooks().keysHeld = []() -> QCoro::Task<std::set<std::string>> { co_return std::set<std::string>{"b"}; };
    }
    ~PickTest() override {
        closeSheets();
        stack.remove(stack.current());
        delete host;
        pickHooks() = {};
        chatDoorPages() = {};
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    void closeSheets() {
        for (auto* sheet : window.findChildren<kit::VeskSheet*>())
            if (!sheet->closing()) sheet->dismiss();
        test::spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.findChildren<kit::VeskSheet*>().isEmpty();
        });
    }
    // Picks the row of `id` in a fresh sheet; the answer, "none" for none, "?" for no answer.
    std::string pick(const std::string& id, std::optional<QString> words = {}) {
        closeSheets();
        auto got = std::make_shared<std::optional<std::optional<std::string>>>();
        auto run = [](QWidget* from, std::optional<QString> words,
                      std::shared_ptr<std::optional<std::optional<std::string>>> got) -> QCoro::Task<> {
            *got = co_await pickWordsChat(from, "No one to share with", "Choose a chat", std::nullopt, {}, words);
        };
        runDetached(run(&window, words, got));
        kit::PressScale* row = nullptr;
        test::spinUntil([&] { return (row = window.findChild<kit::PressScale*>(QString::fromStdString("pick-" + id))); });
        if (!row) return "?";
        EXPECT_EQ(window.findChild<QWidget*>("pick-x"), nullptr);  // blocked, never offered
        if (words) {
            EXPECT_NE(window.findChild<QWidget*>("wordsCard"), nullptr);
        }
        row->activate();
        test::spinUntil([&] { return got->has_value(); });
        return !got->has_value() ? "?" : got->value().value_or("none");
    }
    QWidget window;
    NavStack stack;
    QWidget* host;
};

TEST_F(PickTest, AHeldChatIsAnsweredOnlyAfterAYesToTheQuestion) {
    std::vector<std::string> asked;
    bool yes = false;
    pickHooks().keyHeldAsk = [&](QWidget*, std::string peer, std::string name) -> QCoro::Task<bool> {
        asked.push_back(peer + "/" + name);
        co_return yes;
    };
    EXPECT_EQ(pick("a", QString("see you at eight")), "a");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(pick("b"), "none");
    yes = true;
    EXPECT_EQ(pick("b"), "b");
    EXPECT_EQ(asked, (std::vector<std::string>{"b/Name of b", "b/Name of b"}));
}

TEST_F(PickTest, WordsLandInTheOpenChatOrOnANewPageOnceNoVoiceNoteRecords) {
    std::vector<ChatPageArgs> pages;
    std::vector<std::unique_ptr<QWidget>> made;
    chatDoorPages().chat = [&](const ChatPageArgs& a) {
        pages.push_back(a);
        made.push_back(std::make_unique<QWidget>());
        return made.back().get();
    };
    pickHooks().contact = [](std::string peer) -> QCoro::Task<std::optional<RowMap>> {
        if (peer != "a") co_return std::nullopt;
        co_return RowMap{{"vesk_id", std::string("a")}, {"onion", std::string("o.onion")}};
    };
    bool recording = true;
    pickHooks().voiceNotesDone = [&]() -> QCoro::Task<> {
        while (recording) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    };
    std::string openChat;
    std::vector<std::string> landed;
    pickHooks().landInOpenChat = [&](QWidget*, const std::string& chat, const std::string& words) {
        if (chat != openChat) return false;
        landed.push_back(words);
        return true;
    };
    const std::size_t depth = stack.routes().size();
    runDetached(landWords(host, "a", "hello"));
    QTest::qWait(30);
    EXPECT_TRUE(pages.empty());  // still recording
    recording = false;
    test::spinUntil([&] { return !pages.empty(); });
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].words, std::optional<std::string>("hello"));
    EXPECT_EQ(pages[0].onion, "o.onion");
    EXPECT_EQ(stack.routes().size(), depth + 1);
    openChat = "a";
    runDetached(landWords(host, "a", "again"));
    test::spinUntil([&] { return !landed.empty(); });
    EXPECT_EQ(landed, (std::vector<std::string>{"again"}));
    EXPECT_EQ(pages.size(), 1u);
    // A chat without a contact row opens nothing.
    runDetached(landWords(host, "gone", "x"));
    QTest::qWait(30);
    EXPECT_EQ(pages.size(), 1u);
    while (stack.routes().size() > depth) stack.remove(stack.current());
}

TEST_F(PickTest, TheWordsCardLooksTheSameInBothPalettes) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        WordsCard card("Meet at the north gate at eight, bring the map and the spare batteries, and "
                       "tell Ines the plan changed because the bridge is closed for the whole weekend.");
        card.resize(360, card.heightForWidth(360));
        test::expectLooksLikeReference(test::renderOffscreen(&card), test::sourceFolder("tests/screens/home/reference"),
                                       QString("words-card-%1").arg(light ? "light" : "dark"));
    }
}

}  // namespace
}  // namespace zenfa::home
