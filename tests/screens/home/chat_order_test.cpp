// The order of the chats list (drafts lifting chats, the developer chat's
// slot), a group row's last line and the rows' relative times.
#include "screens/home/chat_order.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "l10n/dates.h"

namespace zenfa::home {
namespace {

ContactPreview line(const std::string& id, std::int64_t at, bool pinned = false, bool blocked = false) {
    ContactPreview c;
    c.id = id;
    c.lastAt = at;
    c.pinned = pinned;
    c.blocked = blocked;
    return c;
}

std::vector<std::string> ids(const std::vector<ContactPreview>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.id);
    return out;
}

std::vector<std::string> keys(const std::vector<ChatItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.key);
    return out;
}

using Ids = std::vector<std::string>;

TEST(DraftOrder, FreshDraftsLiftChatsAsIfTheyWereActiveThen) {
    // Input order: pinned first, then newest activity first.
    const std::vector<ContactPreview> in{line("pin", 50, true), line("a", 900), line("b", 700), line("c", 500),
                                         line("d", 300), line("blocked", 100, false, true)};
    struct Case {
        const char* name;
        std::map<std::string, std::int64_t> drafts;
        Ids want;
    };
    const Case cases[] = {
        {"no drafts", {}, {"pin", "a", "b", "c", "d", "blocked"}},
        {"a draft as old as the last message does not lift", {{"p:d", 300}}, {"pin", "a", "b", "c", "d", "blocked"}},
        {"a newer draft lifts below newer activity", {{"p:d", 800}}, {"pin", "a", "d", "b", "c", "blocked"}},
        {"never above a pinned line", {{"p:c", 5000}}, {"pin", "c", "a", "b", "d", "blocked"}},
        {"two drafts end newest first", {{"p:c", 950}, {"p:d", 990}}, {"pin", "d", "c", "a", "b", "blocked"}},
        {"a blocked chat's draft never lifts it", {{"p:blocked", 5000}}, {"pin", "a", "b", "c", "d", "blocked"}},
        {"a pinned chat's draft keeps it among the pinned", {{"p:pin", 5000}}, {"pin", "a", "b", "c", "d", "blocked"}},
        {"drafts of chats not listed are ignored", {{"p:gone", 5000}, {"g:x", 5000}}, {"pin", "a", "b", "c", "d", "blocked"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(draftOrder(in, c.drafts)), c.want) << c.name;
}

TEST(ChatRows, TheDeveloperChatSitsByItsOwnActivityAndPinnedItLeavesTheChats) {
    const std::vector<ContactPreview> in{line("pin", 50, true), line("a", 900), line("b", 500)};
    DevLine dev;
    dev.chatId = "dev:m1";
    dev.lastAt = 700;
    EXPECT_EQ(keys(chatRows(in, dev)), (Ids{"c-pin", "c-a", "dev-chat", "c-b"}));
    dev.lastAt.reset();
    EXPECT_EQ(keys(chatRows(in, dev)), (Ids{"c-pin", "c-a", "c-b", "dev-chat"}));
    dev.pinned = true;
    EXPECT_EQ(keys(chatRows(in, dev)), (Ids{"c-pin", "c-a", "c-b"}));
    EXPECT_EQ(itemOf(dev).key, "dev-top");
    EXPECT_EQ(itemOf(dev).pageId(), "dev:m1");
    GroupPreview g;
    g.groupId = "x1";
    EXPECT_EQ(itemOf(g).pageId(), "group:x1");
}

TEST(GroupRowLine, NamesTheSenderByNicknameRoomTagOrId) {
    const std::map<std::string, std::string> names{{"bob", "Bob"}};
    const std::string roomKey(64, 'a');
    EXPECT_EQ(groupRowLine(std::nullopt, "bob", names, false), std::nullopt);
    EXPECT_EQ(groupRowLine("hi", "bob", names, true), "You: hi");
    EXPECT_EQ(groupRowLine("hi", std::nullopt, names, false), "hi");
    EXPECT_EQ(groupRowLine("hi", "bob", names, false), "\u2068Bob\u2069: hi");
    EXPECT_EQ(groupRowLine("hi", roomKey, names, false), "\u2068aaaaaa\u2069: hi");
    EXPECT_EQ(groupRowLine("hi", "carol", names, false), "\u2068carol\u2069: hi");
}

TEST(RelTime, CountsWholeUnitsOfElapsedTime) {
    const std::int64_t now = 1'800'000'000'000;
    constexpr std::int64_t s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
    struct Case {
        std::optional<std::int64_t> ago;
        std::string want;
    };
    const Case cases[] = {
        {std::nullopt, ""},     {-5 * s, "Now"},        {59 * s, "Now"},   {m, "1m"},
        {59 * m + 59 * s, "59m"}, {60 * m, "1h"},        {23 * h + 59 * m, "23h"},
        {24 * h, "Yesterday"},  {47 * h, "Yesterday"}, {48 * h, "2d"},    {6 * d + 23 * h, "6d"},
    };
    for (const Case& c : cases) {
        const auto at = c.ago ? std::optional<std::int64_t>(now - *c.ago) : std::nullopt;
        EXPECT_EQ(relTime(at, now), c.want) << (c.ago ? *c.ago : -1);
    }
    // The key that tells a row to repaint changes exactly with the text.
    for (std::int64_t ago = 0; ago < 9 * d; ago += 7 * m + 13 * s) {
        const std::int64_t later = ago + 11 * m;
        EXPECT_EQ(relTime(now - ago, now) == relTime(now - ago, now + 11 * m),
                  relTimeKey(now - ago, now) == relTimeKey(now - ago, now + 11 * m))
            << ago << " " << later;
    }
    EXPECT_EQ(relTime(now - 7 * d, now), dayMonth(QDateTime::fromMSecsSinceEpoch(now - 7 * d)));
}

TEST(DevLineOf, ReadsTheStateRowAndNeedsAChatId) {
    EXPECT_FALSE(devLineOf(std::nullopt));
    EXPECT_FALSE(devLineOf(RowMap{{"unread", std::int64_t(2)}}));
    const auto d = devLineOf(RowMap{{"chat_id", std::string("dev:k1")}, {"unread", std::int64_t(2)},
                                    {"pinned", std::int64_t(1)}, {"last_at", std::int64_t(5)}});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->chatId, "dev:k1");
    EXPECT_EQ(d->unread, 2);
    EXPECT_TRUE(d->pinned);
    EXPECT_EQ(d->lastAt, 5);
}

}  // namespace
}  // namespace zenfa::home
