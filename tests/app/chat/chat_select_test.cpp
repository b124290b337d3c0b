// Picking messages of an open chat: picks by row key, and which actions the
// picked rows allow (copy plain texts, forward texts or files, neither for a
// mix or a row that may not leave), with the copied text's form.
#include <gtest/gtest.h>

#include "chat_fixture.h"

namespace zenfa::test {
namespace {

class ChatSelect : public ChatFixture {
protected:
    void set(const std::string& uid, const std::string& assignments) {
        exec(*live, "UPDATE messages SET " + assignments + " WHERE msg_uid = ?", {uid});
    }
};

TEST_F(ChatSelect, PicksToggleByRowKeyAndTheWelcomeRowIsNeverPicked) {
    addRow("a", 1000);
    addRow("b", 2000, "out");
    auto chat = startedChat(hooks());
    EXPECT_FALSE(chat->selecting());
    chat->pick(chat->byUid("b"));
    chat->pick(chat->byUid("a"));
    EXPECT_EQ(chat->picked(), (std::set<std::string>{"a", "b"}));
    // Oldest first, whatever the picking order.
    const auto rows = chat->pickedRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[0]->msgUid, "a");
    chat->pick(chat->byUid("a"));
    EXPECT_EQ(chat->picked(), (std::set<std::string>{"b"}));
    auto welcome = std::make_shared<ChatMsg>();
    welcome->welcome = true;
    chat->pick(welcome);
    EXPECT_EQ(chat->picked().size(), 1u);
    chat->clearPicks();
    EXPECT_FALSE(chat->selecting());
}

TEST_F(ChatSelect, WhatAPickOffersFollowsTheKindsOfThePickedRows) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> rows;  // uid, assignments ("" for plain text)
        bool shotsBlock;
        bool copy, forward;
    };
    const std::vector<Case> cases = {
        {"two texts", {{"t1", ""}, {"t2", ""}}, false, true, true},
        {"a text and a picture", {{"t1", ""}, {"p", "media_path = '/m/p.jpg'"}}, false, false, false},
        {"a picture and a file", {{"p", "media_path = '/m/p.jpg'"}, {"f", "file_path = '/f/a.pdf', file_name = 'a.pdf'"}},
         false, false, true},
        {"a voice note", {{"v", "file_path = '/f/voice.ogg', file_name = 'voice.ogg'"}}, false, false, false},
        {"an installer", {{"f", "file_path = '/f/x.apk', file_name = 'x.apk'"}}, false, false, false},
        {"a blank text", {{"t1", "plaintext = '   '"}}, false, false, false},
        {"a timed text", {{"t1", ""}, {"t2", "burn_secs = 60"}}, false, false, false},
        {"a secure text", {{"t1", "secure = 1"}}, false, false, false},
        {"a spoiler", {{"t1", "spoiler = 1"}}, false, false, false},
        {"texts of a chat that blocks screenshots", {{"t1", ""}}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(*live, "DELETE FROM messages");
        std::int64_t at = clock.nowMs() - 60'000;
        for (const auto& [uid, how] : c.rows) {
            addRow(uid, at += 1000);
            if (!how.empty()) set(uid, how);
        }
        ChatHooks h = hooks();
        const bool blocks = c.shotsBlock;
        h.shotsBlocksChat = [blocks](const std::string&) { return blocks; };
        auto chat = startedChat(h);
        for (const auto& [uid, how] : c.rows) chat->pick(chat->byUid(uid));
        const ChatState::PickOffer o = chat->pickOffer();
        EXPECT_EQ(o.copy, c.copy);
        EXPECT_EQ(o.forward, c.forward);
    }
}

TEST_F(ChatSelect, TheDeveloperChatOffersNothingAndTheCopiedTextJoinsTrimmedTexts) {
    std::vector<MsgRef> rows;
    for (const char* t : {"  first  ", "second\n", "\tthird"}) {
        auto m = std::make_shared<ChatMsg>();
        m->plaintext = t;
        rows.push_back(m);
    }
    EXPECT_EQ(ChatState::pickedText(rows), "first\n\nsecond\n\nthird");

    // The developer chat never lets picked rows leave.
    const std::string devId = "dev:teodrin";
    addContact(*live, devId);
    exec(*live,
         "INSERT INTO messages (peer_id, direction, plaintext, sent_at, written_at, msg_uid, sent) "
         "VALUES (?, 'in', 'hello', 1000, 1000, 'd1', 1)",
         {devId});
    auto dev = std::make_unique<ChatState>(ChatOpen{.peerId = devId}, hooks());
    runTask(dev->start());
    settle();
    ASSERT_TRUE(dev->byUid("d1"));
    dev->pick(dev->byUid("d1"));
    EXPECT_TRUE(dev->selecting());
    EXPECT_FALSE(dev->pickOffer().copy);
    EXPECT_FALSE(dev->pickOffer().forward);
}

}  // namespace
}  // namespace zenfa::test
