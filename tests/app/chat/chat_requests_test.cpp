// Where a conversation stands (the bar under its thread) and the answers to
// a contact request and a block, over a real database.
#include <gtest/gtest.h>

#include <stdexcept>

#include "chat_fixture.h"

namespace zenfa::test {
namespace {

QCoro::Task<void> failing(std::string) {
    throw std::runtime_error("relay down");
    co_return;
}

class ChatRequestTest : public ChatFixture {
protected:
    // The contact's marks and the messages each way, as stored.
    void standing(int accepted, int blocked, int in, int out) {
        exec(*live, "UPDATE contacts SET accepted = ?, blocked = ?, unread = ? WHERE vesk_id = ?",
             {accepted, blocked, in, peer});
        for (int i = 0; i < in; ++i) addRow("in" + std::to_string(i), 1000 + i, "in");
        for (int i = 0; i < out; ++i) addRow("out" + std::to_string(i), 2000 + i, "out");
    }
    std::unique_ptr<ChatState> chatWith(ChatHooks h, ChatOpen o = {}) {
        if (o.peerId.empty()) o.peerId = peer;
        auto s = std::make_unique<ChatState>(o, std::move(h));
        QObject::connect(s.get(), &ChatState::leaveAsked, [this] { ++left; });
        runTask(s->start());
        // Opening marks the chat read, which refreshes the lists; the answers
        // below are what is recorded.
        reached.clear();
        return s;
    }
    // Hooks that record what the answers reach.
    ChatHooks recording() {
        ChatHooks h = hooks();
        h.afterAccept = [this](std::string p) {
            reached.push_back("after accept " + p);
            return nothingYet();
        };
        h.declineRequest = [this](std::string p) -> QCoro::Task<void> {
            reached.push_back("decline " + p);
            co_await view->declineRequest(p);
        };
        h.refreshContacts = [this] { reached.push_back("refresh"); };
        return h;
    }
    std::int64_t contactInt(const char* column) {
        return conn(*live).scalar(std::string("SELECT ") + column + " FROM contacts WHERE vesk_id = ?", {peer}).asInt();
    }

    int left = 0;
    std::vector<std::string> reached;
};

TEST_F(ChatRequestTest, TheBarUnderTheThreadFollowsTheChatsStandingInOrder) {
    struct Case {
        const char* name;
        int accepted, blocked, in, out;
        bool support;
        ChatBar bar;
        bool waits;  // the request card over the thread
    };
    const std::vector<Case> cases{
        {"a known contact", 1, 0, 0, 0, false, ChatBar::composer, false},
        {"a stranger wrote", 0, 0, 1, 0, false, ChatBar::request, false},
        {"a stranger wrote, blocked", 0, 1, 2, 0, false, ChatBar::blocked, false},
        {"a known contact, blocked", 1, 1, 0, 0, false, ChatBar::blocked, false},
        {"one unanswered message", 1, 0, 0, 1, false, ChatBar::composer, true},
        {"two unanswered messages", 1, 0, 0, 2, false, ChatBar::locked, true},
        {"two unanswered, blocked", 1, 1, 0, 2, false, ChatBar::blocked, true},
        {"they answered", 1, 0, 1, 3, false, ChatBar::composer, false},
        {"a support conversation", 0, 0, 1, 2, true, ChatBar::composer, false},
        {"not accepted, nothing either way", 0, 0, 0, 0, false, ChatBar::composer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(*live, "DELETE FROM messages");
        standing(c.accepted, c.blocked, c.in, c.out);
        auto chat = chatWith(hooks(), ChatOpen{.peerId = peer, .support = c.support});
        EXPECT_EQ(chat->bottomBar(), c.bar);
        EXPECT_EQ(chat->composerShown(), c.bar == ChatBar::composer);
        EXPECT_EQ(chat->requestWaits(), c.waits);
    }
}

TEST_F(ChatRequestTest, NoBarShowsUntilTheFirstReadsAreDone) {
    standing(0, 0, 1, 0);
    ChatState chat(ChatOpen{.peerId = peer}, hooks());
    // Accepted until read, so a stranger's chat would flash the composer.
    EXPECT_TRUE(chat.accepted());
    EXPECT_EQ(chat.bottomBar(), ChatBar::wait);
    EXPECT_FALSE(chat.composerShown());
    runTask(chat.start());
    EXPECT_EQ(chat.bottomBar(), ChatBar::request);
}

TEST_F(ChatRequestTest, AcceptingSwapsTheRequestForTheComposerAtOnceAndAnswersTheHello) {
    standing(0, 0, 1, 0);
    auto chat = chatWith(recording());
    ASSERT_EQ(chat->bottomBar(), ChatBar::request);
    int redraws = 0;
    QObject::connect(chat.get(), &ChatState::changed, [&] { ++redraws; });
    runTask(chat->acceptRequestPeer());
    EXPECT_EQ(chat->bottomBar(), ChatBar::composer);
    EXPECT_TRUE(chat->accepted());
    EXPECT_TRUE(chat->engaged());
    EXPECT_GE(redraws, 1);
    EXPECT_EQ(contactInt("accepted"), 1);
    EXPECT_EQ(reached, std::vector<std::string>{"after accept " + peer});
    EXPECT_EQ(left, 0);
}

TEST_F(ChatRequestTest, AFailingStepLeavesTheRequestAsItWas) {
    standing(0, 0, 1, 0);
    ChatHooks h = recording();
    h.afterAccept = failing;
    h.declineRequest = failing;
    h.blockPeer = failing;
    auto chat = chatWith(h);
    exec(*live, "UPDATE contacts SET unread = 1 WHERE vesk_id = ?", {peer});
    int redraws = 0;
    QObject::connect(chat.get(), &ChatState::changed, [&] { ++redraws; });
    runTask(chat->acceptRequestPeer());
    EXPECT_FALSE(chat->accepted());
    EXPECT_EQ(chat->bottomBar(), ChatBar::request);
    runTask(chat->declineRequestPeer());
    runTask(chat->blockRequestPeer());
    EXPECT_EQ(chat->bottomBar(), ChatBar::request);
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(left, 0);
    // The steps after the failing one did not run.
    EXPECT_TRUE(reached.empty());
    EXPECT_EQ(contactInt("unread"), 1);
}

TEST_F(ChatRequestTest, DecliningClosesThePageAfterTheListIsRefreshed) {
    standing(0, 0, 1, 0);
    auto chat = chatWith(recording());
    runTask(chat->declineRequestPeer());
    EXPECT_EQ(reached, (std::vector<std::string>{"decline " + peer, "refresh"}));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(conn(*live).scalar("SELECT COUNT(*) FROM messages WHERE peer_id = ?", {peer}).asInt(), 0);
}

TEST_F(ChatRequestTest, BlockingARequestClearsItsUnreadAndClosesThePage) {
    standing(0, 0, 2, 0);
    auto chat = chatWith(recording());
    // Opening the chat reads it; a new arrival counts again.
    exec(*live, "UPDATE contacts SET unread = 2 WHERE vesk_id = ?", {peer});
    runTask(chat->blockRequestPeer());
    EXPECT_EQ(contactInt("blocked"), 1);
    EXPECT_EQ(contactInt("unread"), 0);
    EXPECT_EQ(reached, std::vector<std::string>{"refresh"});
    EXPECT_EQ(left, 1);
}

TEST_F(ChatRequestTest, UnblockingBringsBackTheBarTheOtherStatesPick) {
    struct Case {
        const char* name;
        int accepted, in, out;
        ChatBar after;
    };
    const std::vector<Case> cases{{"a known contact", 1, 0, 0, ChatBar::composer},
                                  {"a pending request", 0, 1, 0, ChatBar::request},
                                  {"a locked request", 1, 0, 2, ChatBar::locked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(*live, "DELETE FROM messages");
        standing(c.accepted, 1, c.in, c.out);
        ChatHooks h = recording();
        std::vector<std::string> unblocked;
        h.unblockPeer = [&](std::string p) -> QCoro::Task<void> {
            unblocked.push_back(p);
            co_await view->setBlocked(p, false);
        };
        auto chat = chatWith(h);
        ASSERT_EQ(chat->bottomBar(), ChatBar::blocked);
        runTask(chat->unblockContact());
        EXPECT_EQ(chat->bottomBar(), c.after);
        EXPECT_EQ(unblocked, std::vector<std::string>{peer});
        EXPECT_EQ(contactInt("blocked"), 0);
        EXPECT_EQ(left, 0);
    }
}

TEST_F(ChatRequestTest, AFailedUnblockKeepsTheBlockedBar) {
    standing(1, 1, 0, 0);
    ChatHooks h = recording();
    h.unblockPeer = failing;
    auto chat = chatWith(h);
    runTask(chat->unblockContact());
    EXPECT_EQ(chat->bottomBar(), ChatBar::blocked);
    EXPECT_TRUE(chat->blocked());
}

TEST_F(ChatRequestTest, TheFirstWordsFromThePeerLiftTheLockOrRaiseTheRequest) {
    // The user's two messages wait: locked, and the request card shows.
    standing(1, 0, 0, 2);
    auto chat = chatWith(hooks());
    ASSERT_EQ(chat->bottomBar(), ChatBar::locked);
    addRow("reply", 5000, "in");
    ++rev;
    chat->onAppStateChanged();
    settle();
    EXPECT_EQ(chat->bottomBar(), ChatBar::composer);
    EXPECT_FALSE(chat->requestWaits());

    // A stranger's first message while the chat is open asks for an answer.
    exec(*live, "DELETE FROM messages");
    standing(0, 0, 0, 0);
    auto stranger = chatWith(hooks());
    ASSERT_EQ(stranger->bottomBar(), ChatBar::composer);
    addRow("hello", 6000, "in");
    ++rev;
    stranger->onAppStateChanged();
    settle();
    EXPECT_EQ(stranger->bottomBar(), ChatBar::request);
}

}  // namespace
}  // namespace zenfa::test
