// The chat menu's actions on the whole conversation reach the contact row:
// mute, pin to top, archive (which closes the page), the note, clearing this
// copy and blocking.
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace zenfa::test {
namespace {

class ChatWhole : public ChatFixture {
protected:
    std::int64_t contactFlag(const std::string& column) {
        return conn(*live).scalar("SELECT " + column + " FROM contacts WHERE vesk_id = ?", {peer}).asInt();
    }
};

TEST_F(ChatWhole, MutePinAndArchiveWriteTheContactRow) {
    auto chat = openChat();
    std::vector<QString> toasts;
    int leaves = 0;
    QObject::connect(chat.get(), &ChatState::toast, [&](const QString& t) { toasts.push_back(t); });
    QObject::connect(chat.get(), &ChatState::leaveAsked, [&] { ++leaves; });

    runTask(chat->toggleMute());
    EXPECT_TRUE(chat->muted());
    EXPECT_EQ(contactFlag("muted"), 1);
    runTask(chat->toggleMute());
    EXPECT_EQ(contactFlag("muted"), 0);

    runTask(chat->toggleChatPin());
    EXPECT_EQ(contactFlag("pinned"), 1);
    runTask(chat->toggleChatPin());
    EXPECT_EQ(contactFlag("pinned"), 0);
    EXPECT_EQ(toasts, (std::vector<QString>{"Pinned to top", "Unpinned"}));

    runTask(chat->archiveChat());
    EXPECT_EQ(contactFlag("archived"), 1);
    EXPECT_EQ(leaves, 1);

    // A page opened later reads the mute back.
    runTask(chat->toggleMute());
    EXPECT_TRUE(openChat()->muted());
}

TEST_F(ChatWhole, TheNoteIsTrimmedAndABlankOneClearsIt) {
    auto chat = openChat();
    runTask(chat->saveNote("  met at the fair \n"));
    EXPECT_EQ(runTask(chat->readNote()), "met at the fair");
    runTask(chat->saveNote("   "));
    EXPECT_TRUE(conn(*live).scalar("SELECT note FROM contacts WHERE vesk_id = ?", {peer}).isNull());
}

TEST_F(ChatWhole, ClearingEmptiesThisCopyAndBlockingMarksThePeer) {
    addRow("a", 1000);
    addRow("b", 2000, "out");
    auto chat = openChat();
    chat->setReplyTo(chat->byUid("a"));
    runTask(chat->clearChat());
    EXPECT_TRUE(chat->rows().empty());
    EXPECT_FALSE(chat->replyTo());
    EXPECT_EQ(count(*live, "messages", "peer_id = ?", {peer}), 0);
    EXPECT_TRUE(frames.empty()) << "the peer's copy is not touched";

    runTask(chat->blockChat());
    EXPECT_TRUE(chat->blocked());
    EXPECT_EQ(contactFlag("blocked"), 1);
}

}  // namespace
}  // namespace zenfa::test
