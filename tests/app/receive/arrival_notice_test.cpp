// The title and body of a new message's notice, and the mention of the own id.
#include "app/receive/arrival_notice.h"

#include <gtest/gtest.h>

namespace zenfa {
namespace {

NoticeFacts contact(std::string text, std::optional<std::string> nickname = std::string("Ann")) {
    NoticeFacts f;
    f.sender = "ann-bee-cat";
    f.text = std::move(text);
    f.nickname = std::move(nickname);
    return f;
}

NoticeFacts group(std::string text, std::optional<std::string> name = std::string("Hikers")) {
    NoticeFacts f = contact(std::move(text));
    f.chat = NoticeChat::group;
    f.groupId = "g1";
    f.groupName = std::move(name);
    return f;
}

template <typename Change>
NoticeFacts with(NoticeFacts f, Change change) {
    change(f);
    return f;
}

struct Case {
    const char* what;
    NoticeFacts facts;
    std::string title, body;
    std::optional<std::string> open;
    bool request = false;
};

TEST(ArrivalNotice, TitleBodyAndWhatATapOpens) {
    const std::vector<Case> cases = {
        {"a contact's text", contact("hello"), "Ann", "hello", "ann-bee-cat"},
        {"no nickname", contact("hello", std::nullopt), "Someone", "hello", "ann-bee-cat"},
        {"an empty nickname", contact("hello", std::string()), "Someone", "hello", "ann-bee-cat"},
        {"the developer chat", with(contact("hi"), [](auto& f) { f.devChat = true; }), "Teodrin", "hi", "ann-bee-cat"},
        {"a sticker", with(contact("pack:3:1"), [](auto& f) { f.sticker = true; }), "Ann", "Sticker", "ann-bee-cat"},
        {"a photo without text", with(contact(""), [](auto& f) { f.mediaPath = "/m/x.jpg"; }), "Ann", "Photo",
         "ann-bee-cat"},
        {"a voice note", with(contact(" "), [](auto& f) { f.fileName = "voice.ogg"; }), "Ann", "Voice message",
         "ann-bee-cat"},
        {"a file", with(contact(""), [](auto& f) { f.fileName = "plan.pdf"; }), "Ann", "plan.pdf", "ann-bee-cat"},
        {"an album", with(contact(""), [](auto& f) { f.albumCount = 4; f.mediaPath = "/m/a.jpg"; }), "Ann",
         "Album, 4 items", "ann-bee-cat"},
        {"a text beside a photo", with(contact("look"), [](auto& f) { f.mediaPath = "/m/x.jpg"; }), "Ann", "look",
         "ann-bee-cat"},
        {"a screenshot-blocking chat", with(contact("secret"), [](auto& f) { f.hidden = true; }), "Zenfa",
         "New message", std::nullopt},
        {"a stranger", with(contact("buy now"), [](auto& f) { f.chat = NoticeChat::stranger; }), "New request",
         "Someone you have not added wrote to you", std::nullopt, true},
        {"a group text", group("hi all"), "Hikers", "Ann: hi all", "g1"},
        {"a group without a name", group("hi", std::string()), "Group", "Ann: hi", "g1"},
        {"a group poll", with(group("Where?"), [](auto& f) { f.poll = true; }), "Hikers", "Ann: Poll: Where?", "g1"},
        {"a group photo", with(group(""), [](auto& f) { f.mediaPath = "/m/p.jpg"; }), "Hikers", "Ann: Photo", "g1"},
        {"a room's sender", with(group("yo"), [](auto& f) { f.roomSender = true; }), "Hikers", "Someone: yo", "g1"},
        {"a protected group", with(group("yo"), [](auto& f) { f.hidden = true; }), "Zenfa", "New message",
         std::nullopt},
    };
    const NoticeWords words;
    for (const Case& c : cases) {
        const NoticeLine line = noticeLineOf(c.facts, words);
        EXPECT_EQ(line.title, c.title) << c.what;
        EXPECT_EQ(line.body, c.body) << c.what;
        EXPECT_EQ(line.openPeer, c.open) << c.what;
        EXPECT_EQ(line.request, c.request) << c.what;
    }
}

TEST(ArrivalNotice, MentionsOnlyTheExactOwnId) {
    EXPECT_TRUE(mentionsMe("see @ann-bee-cat today", "ann-bee-cat"));
    EXPECT_TRUE(mentionsMe("@bob-cat-dog and @ann-bee-cat", "ann-bee-cat"));
    EXPECT_FALSE(mentionsMe("see @ANN-BEE-CAT", "ann-bee-cat"));
    EXPECT_FALSE(mentionsMe("see @ann-bee", "ann-bee"));
    EXPECT_FALSE(mentionsMe("see @ann-bee-cats", "ann-bee-cat"));
    EXPECT_FALSE(mentionsMe("ann-bee-cat without the sign", "ann-bee-cat"));
    EXPECT_FALSE(mentionsMe("@a-b-c", ""));
}

TEST(ArrivalNotice, ChatIdsComeFromTheirTags) {
    EXPECT_EQ(ArrivalNotices::idOfTag("00000010ffffffff"), 1);
    EXPECT_EQ(ArrivalNotices::idOfTag("abcdef1234"), 0xabcdef1);
    EXPECT_EQ(ArrivalNotices::idOfTag("0000000"), 1);  // never 0
}

}  // namespace
}  // namespace zenfa
