// Received files that are not here yet on an open conversation: the status
// line of each wait, a redraw only when a wait moves, and the card's tap.
#include <gtest/gtest.h>

#include "app/chat/file_wait_text.h"
#include "chat_fixture.h"

namespace zenfa::test {
namespace {

TEST(FileWaitText, EachWaitSaysWhereItsFileStands) {
    struct Case {
        FileWait wait;
        std::optional<std::int64_t> left;
        bool unmetered;
        std::string line;
    };
    const Case cases[] = {
        {{.size = 2'097'152, .state = WaitState::asks, .autoGet = "wifi"}, {}, false, "2.0 MB · Downloads on Wi-Fi"},
        {{.size = 2'097'152, .state = WaitState::asks, .autoGet = "wifi"}, {}, true, "2.0 MB · Tap to get it"},
        {{.size = 500, .state = WaitState::asks, .autoGet = "never"}, {}, false, "500 B · Tap to get it"},
        {{.size = 10'240, .state = WaitState::coming, .share = 0.5}, {}, true, "Receiving · 5 KB of 10 KB"},
        {{.size = 10'240, .state = WaitState::coming, .share = 1.4}, 30, true,
         "Receiving · 10 KB of 10 KB · less than a minute left"},
        {{.size = 10'240, .state = WaitState::coming, .share = 0.1}, 5'400, true,
         "Receiving · 1 KB of 10 KB · about 90 min left"},
        {{.size = 10'240, .state = WaitState::coming, .share = 0.1}, 5'460, true,
         "Receiving · 1 KB of 10 KB · about 2 h left"},
        {{.size = 10'240, .state = WaitState::paused, .share = 0.25}, {}, true, "Paused · 3 KB of 10 KB"},
    };
    for (const Case& c : cases) EXPECT_EQ(fileWaitLine(c.wait, c.left, c.unmetered), c.line);
    EXPECT_EQ(humanFileSize(1023), "1,023 B");
    EXPECT_EQ(humanFileSize(1024), "1 KB");
    EXPECT_EQ(humanFileSize(1'048'575), "1,024 KB");
    EXPECT_EQ(humanFileSize(1'048'576), "1.0 MB");
}

class ChatWaits : public ChatFixture {
protected:
    ChatHooks waiting() {
        ChatHooks h = hooks();
        followWaits(h);
        return h;
    }
};

TEST_F(ChatWaits, AWaitRedrawsItsRowOnlyWhenItMovesAndItsCardGetsOrPauses) {
    addRow("f1", 1'000);
    addRow("o1", 2'000, "out");
    waits["f1"] = FileWait{.size = 100'000, .state = WaitState::asks};
    waits["o1"] = FileWait{.size = 100'000, .state = WaitState::asks};  // own rows never wait
    auto chat = startedChat(waiting());
    ASSERT_EQ(chat->rows().size(), 2u);
    EXPECT_TRUE(chat->waitOf(*chat->rows()[0]).has_value());
    EXPECT_FALSE(chat->waitOf(*chat->rows()[1]).has_value());
    int draws = 0;
    QObject::connect(chat.get(), &ChatState::changed, [&] { ++draws; });
    const std::uint64_t look = chat->rows()[0]->look;
    struct Step {
        WaitState state;
        double share;
        bool draws;
    };
    const Step steps[] = {
        {WaitState::asks, 0, false},        // nothing moved
        {WaitState::coming, 0, true},       // the fetch began
        {WaitState::coming, 0.004, false},  // under a percent
        {WaitState::coming, 0.42, true},
        {WaitState::paused, 0.42, true},
    };
    for (const Step& s : steps) {
        const int before = draws;
        waits["f1"].state = s.state;
        waits["f1"].share = s.share;
        chat->waitsMoved();
        EXPECT_EQ(draws > before, s.draws);
    }
    EXPECT_GT(chat->rows()[0]->look, look);
    // The file came: the wait goes and the row is drawn as itself again.
    const int before = draws;
    waits.erase("f1");
    chat->waitsMoved();
    EXPECT_GT(draws, before);
    EXPECT_FALSE(chat->waitOf(*chat->rows()[0]).has_value());

    // A tap pauses a file on its way and gets any other.
    waits["f1"] = FileWait{.size = 100'000, .state = WaitState::coming};
    runTask(chat->tapWait(chat->rows()[0]));
    waits["f1"].state = WaitState::paused;
    runTask(chat->tapWait(chat->rows()[0]));
    waits["f1"].state = WaitState::asks;
    runTask(chat->tapWait(chat->rows()[0]));
    runTask(chat->tapWait(chat->rows()[1]));
    EXPECT_EQ(waitSteps, (std::vector<std::string>{"pause f1", "get f1", "get f1"}));
}

}  // namespace
}  // namespace zenfa::test
