// Reacting, editing, taking back and stopping a send: the row changes on
// screen, the database keeps it, and the peer is told by a side frame.
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace zenfa::test {
namespace {

class ChatActions : public ChatFixture {};

TEST_F(ChatActions, AReactionTogglesAndSwaps) {
    addRow("m", 1000);
    auto chat = openChat();
    const MsgRef row = chat->byUid("m");
    auto stored = [&] {
        return count(*live, "reactions", "msg_uid = 'm' AND reactor = '' AND emoji = ?", {std::string("❤️")});
    };
    runTask(chat->react(row, "❤️"));
    EXPECT_EQ(row->reactions.at(""), "❤️");
    EXPECT_EQ(stored(), 1);
    runTask(chat->react(row, "👍"));
    EXPECT_EQ(row->reactions.at(""), "👍");
    EXPECT_EQ(stored(), 0);
    runTask(chat->react(row, "👍"));
    EXPECT_FALSE(row->reactions.contains(""));
    EXPECT_EQ(count(*live, "reactions", "msg_uid = 'm'"), 0);
    EXPECT_EQ(frames, (std::vector<std::string>{"reaction m ❤️", "reaction m 👍", "reaction m "}));
    // A reload reads the reactions back.
    runTask(chat->react(row, "🔥"));
    runTask(chat->loadMessages());
    EXPECT_EQ(chat->byUid("m")->reactions.at(""), "🔥");
}

TEST_F(ChatActions, OwnRowsAreEditedAndTakenBack) {
    addRow("in", 1000);
    addRow("mine", 2000, "out");
    auto chat = openChat();
    runTask(chat->editRow(chat->byUid("in"), "not mine"));
    EXPECT_EQ(chat->byUid("in")->plaintext, "text in");
    runTask(chat->editRow(chat->byUid("mine"), "  better words "));
    EXPECT_EQ(chat->byUid("mine")->plaintext, "better words");
    EXPECT_TRUE(chat->byUid("mine")->edited);
    EXPECT_EQ(conn(*live).scalar("SELECT plaintext FROM messages WHERE msg_uid = 'mine'").asText(), "better words");

    const MsgRef mine = chat->byUid("mine");
    chat->takeBack(mine);
    settle();
    EXPECT_TRUE(mine->burnt);
    EXPECT_EQ(count(*live, "messages", "msg_uid = 'mine'"), 0);
    clock.advance(Millis(800));
    settle();
    EXPECT_FALSE(chat->byUid("mine"));
    EXPECT_EQ(frames, (std::vector<std::string>{"edit mine better words", "unsend mine"}));
}

TEST_F(ChatActions, StoppingASendRemovesItsRowAndTellsThePeer) {
    link = false;
    auto chat = openChat();
    chat->composerEdited("oops");
    chat->send();
    settle();
    const MsgRef row = chat->rows().back();
    chat->stopSending(row);
    settle();
    EXPECT_TRUE(row->burnt);
    clock.advance(Millis(800));
    settle();
    EXPECT_TRUE(chat->rows().empty());
    EXPECT_EQ(count(*live, "messages"), 0);
    EXPECT_EQ(frames, (std::vector<std::string>{"unsend " + *row->msgUid}));
    // The waiting wire step finds the row gone and changes nothing.
    link = true;
    clock.advance(Millis(400));
    settle();
    EXPECT_TRUE(routed.empty());
}

}  // namespace
}  // namespace zenfa::test
