// The chat door against real databases: which ids open a page, what the chat
// page is given, and where the page goes (the asker's stack, or the wide
// home's right pane under the chat's page id).
#include "screens/home/chat_door.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "app/session/session_fixture.h"
#include "screens/root/root_pages.h"
#include "wide/wide_home.h"
#include "wide/wide_pane.h"
#include "widgets/route/nav_stack.h"

namespace zenfa {
namespace {

class ChatDoor : public test::SessionFixture {
protected:
    ChatDoor() {
        setCurrentSession(std::make_shared<Session>(live));
        host = new QWidget;
        stack.push(std::make_shared<Route>(Route::Kind::page, host));
        asker = new QWidget(host);
        chatDoorPages().chat = [this](const ChatPageArgs& a) {
            given = a;
            made.push_back(new QWidget);
            return made.back().data();
        };
    }
    ~ChatDoor() override {
        // Routes do not own their pages.
        for (Route* r : stack.routes()) delete r->content();
        for (const auto& page : made) delete page.data();
        chatDoorPages() = {};
        setCurrentDevChat({});
    }
    bool open(std::optional<std::string> peer, std::optional<std::string> group = std::nullopt,
              std::optional<std::string> uid = std::nullopt) {
        return test::run(openChatAt(asker, std::move(peer), std::move(group), std::move(uid)));
    }
    std::size_t depth() const { return stack.routes().size(); }

    NavStack stack;
    QWidget* host;
    QWidget* asker;
    std::optional<ChatPageArgs> given;
    std::vector<QPointer<QWidget>> made;
};

TEST_F(ChatDoor, AnAcceptedContactOpensItsChatWithItsRow) {
    addContact(*live, "alice");
    exec(*live, "UPDATE contacts SET onion = 'abc.onion', nickname = 'Al', avatar = 7 WHERE vesk_id = 'alice'");
    addContact(*live, "bare");
    EXPECT_TRUE(open("alice", std::nullopt, "u-9"));
    ASSERT_TRUE(given);
    EXPECT_EQ(given->onion, "abc.onion");
    EXPECT_EQ(given->nickname, "Al");
    EXPECT_EQ(given->avatar, 7);
    EXPECT_EQ(given->landOn, "u-9");
    // A row without address or key still opens, with empty texts.
    EXPECT_TRUE(open("bare", ""));
    EXPECT_EQ(given->peerId, "bare");
    EXPECT_EQ(given->onion, "");
    EXPECT_EQ(given->xpub, "");
    EXPECT_EQ(depth(), 3u);
}

TEST_F(ChatDoor, WhatIsNotAChatOpensNothing) {
    addContact(*live, "stranger", 0);  // a request never accepted
    addGroup(*live, "g1");
    struct Case {
        const char* name;
        std::optional<std::string> peer, group;
    };
    const Case cases[] = {
        {"no id", std::nullopt, std::nullopt},
        {"empty id", "", ""},
        {"unknown contact", "nobody", std::nullopt},
        {"a request", "stranger", std::nullopt},
        {"unknown group, even with a known peer", "stranger", "g-none"},
        {"developer chat while the state has none", "dev:m1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_FALSE(open(c.peer, c.group)) << c.name;
    setCurrentDevChat([] { return std::optional<std::string>("dev:k2"); });
    EXPECT_FALSE(open("dev:m1")) << "an older developer key";
    EXPECT_EQ(depth(), 1u);
}

TEST_F(ChatDoor, GroupsAndTheDeveloperChatOpenTheirPagesAndUnbuiltOnesSayNotYet) {
    addGroup(*live, "g1");
    EXPECT_TRUE(open(std::nullopt, "g1"));
    EXPECT_NE(dynamic_cast<NotYetPage*>(stack.current()->content()), nullptr);
    std::string devOpened;
    chatDoorPages().dev = [&](const std::string& id, const std::optional<std::string>&) {
        devOpened = id;
        return new QWidget;
    };
    setCurrentDevChat([] { return std::optional<std::string>("dev:m1"); });
    EXPECT_TRUE(open("dev:m1"));
    EXPECT_EQ(devOpened, "dev:m1");
}

TEST_F(ChatDoor, AVaultContactOpensOnlyWhileTheVaultIsOpen) {
    addContact(*vault, "held");
    setCurrentSession(vaultView());
    EXPECT_TRUE(open("held"));
    setCurrentSession(std::make_shared<Session>(live));
    EXPECT_FALSE(open("held"));
}

TEST_F(ChatDoor, InTheWideHomeThePageGoesToThePaneAndTheSameChatComesBack) {
    addContact(*live, "alice");
    addContact(*live, "bob");
    auto* list = new QWidget;
    asker = new QWidget(list);
    auto* home = new wide::WideHome({.list = list}, host);
    home->resize(1400, 800);
    home->setHost(stack.current());
    EXPECT_TRUE(open("alice"));
    EXPECT_EQ(home->pane().shownId(), QString("alice"));
    EXPECT_EQ(depth(), 1u);
    const auto before = home->pane().nav().routes().size();
    EXPECT_TRUE(open("alice"));
    EXPECT_EQ(home->pane().nav().routes().size(), before);
    EXPECT_TRUE(open("bob"));
    EXPECT_EQ(home->pane().shownId(), QString("bob"));
    delete home;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace zenfa
