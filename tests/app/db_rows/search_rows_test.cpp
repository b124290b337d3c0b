// The search index: what gets an entry, what the searches find and leave
// out, and the landing window around a found message.
#include <gtest/gtest.h>

#include "app/db/rows/search_rows.h"
#include "rows_fixture.h"

namespace zenfa::test {
namespace {

class SearchRowsTest : public RowsTest {
protected:
    std::vector<std::string> found(const std::string& typed) {
        std::vector<std::string> texts;
        for (const auto& row : run(db().searchMessages(ftsMatch(typed), SearchKind::all)))
            texts.push_back(rowTextOr(row, "plaintext"));
        return texts;
    }
};

TEST_F(SearchRowsTest, FindsAcrossDiacriticsCaseAndScripts) {
    addContact("p");
    addMessage("p", "in", "Crème BRÛLÉE à Paris");
    addMessage("p", "in", "Straße und Größe");
    addMessage("p", "in", "東京で会いましょう");
    addMessage("p", "in", "Встреча в Москве tomorrow");
    addMessage("p", "in", "한국어 메시지");
    struct Case {
        std::string typed;
        std::size_t hits;
    };
    const Case cases[] = {
        {"creme brulee", 1}, {"CRÈME", 1},    {"bru", 1},  {"grosse", 0}, {"größe", 1}, {"東京", 1},
        {"会", 1},           {"москве", 1},   {"Москве TOMORROW", 1}, {"한", 1}, {"paris tokyo", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.typed).size(), c.hits) << c.typed;
}

TEST_F(SearchRowsTest, WhateverIsTypedStaysText) {
    addContact("p");
    addMessage("p", "in", "say \"hi\" OR NOT; DROP TABLE messages");
    for (std::string typed : {"\"hi\"", "OR", "NOT", "'; DROP TABLE messages; --", "hi*", "(say", "NEAR(", "^hi",
                              "body:hi", "-", "\""}) {
        EXPECT_NO_THROW(run(db().searchMessages(ftsMatch(typed), SearchKind::all))) << typed;
    }
    EXPECT_EQ(found("drop table").size(), 1u);
    EXPECT_EQ(count("messages"), 1);
}

TEST_F(SearchRowsTest, LeavesOutStickersVoiceNamesStrangersAndUnknownGroups) {
    addContact("friend");
    addContact("stranger", 0);
    addContact("blocked", 1, 1);
    addGroup("g");
    SaveMessage sticker{.peerId = "friend", .direction = "in", .text = "apple"};
    sticker.sticker = "pack:1:1";
    run(db().saveMessage(sticker));
    SaveMessage voice{.peerId = "friend", .direction = "in", .text = ""};
    voice.fileName = "voice.ogg";
    std::int64_t voiceId = run(db().saveMessage(voice));
    addMessage("stranger", "in", "apple from a stranger");
    addMessage("stranger", "out", "apple to a stranger");
    addMessage("blocked", "in", "apple blocked");
    addMessage("x", "in", "apple in a known group", {}, std::string("g"));
    addMessage("x", "in", "apple in a gone group", {}, std::string("gone"));
    addMessage("x", "in", "apple in an empty group id", {}, std::string(""));
    EXPECT_EQ(count("msg_fts"), 6);
    EXPECT_EQ(count("msg_fts", "rowid = ?", {voiceId}), 0);
    EXPECT_EQ(found("apple"), (std::vector<std::string>{"apple in a known group", "apple to a stranger"}));

    // Without words the kinds list without any full-text work; `all` lists nothing.
    SaveMessage photo{.peerId = "friend", .direction = "in", .text = ""};
    photo.mediaPath = "/m/p.jpg";
    run(db().saveMessage(photo));
    EXPECT_EQ(run(db().searchMessages(std::nullopt, SearchKind::photos)).size(), 1u);
    EXPECT_TRUE(run(db().searchMessages(std::nullopt, SearchKind::all)).empty());
}

TEST_F(SearchRowsTest, BackFillRunsInBatchesUpToTheMark) {
    addContact("p");
    conn().transaction([&] {
        for (int i = 0; i < 650; ++i) addMessage("p", "in", "old " + std::to_string(i));
    });
    exec("DELETE FROM msg_fts");
    exec("UPDATE search_meta SET v = (SELECT MAX(id) FROM messages) WHERE k = 'fill_to'");
    auto first = run(db().fillSearchIndex());
    EXPECT_EQ(first.at, 300);
    EXPECT_EQ(count("msg_fts"), 300);
    run(db().fillSearchIndex());
    auto last = run(db().fillSearchIndex());
    EXPECT_EQ(last.at, last.to);
    EXPECT_EQ(count("msg_fts"), 650);
    EXPECT_EQ(run(db().fillSearchIndex()).at, 650);
}

TEST_F(SearchRowsTest, ChatHitsSkipBurntRowsAndLandingWindowsHaveTheirBounds) {
    addContact("p");
    std::vector<std::int64_t> ids;
    conn().transaction([&] {
        for (int i = 0; i < 100; ++i) ids.push_back(addMessage("p", "in", "word " + std::to_string(i), {}, {}, 1000 + i));
    });
    exec("UPDATE messages SET burn_at = ? WHERE id = ?", {now() - 1, ids[5]});
    auto hits = run(db().chatHits(ftsMatch("word"), std::nullopt, "p", false));
    EXPECT_EQ(hits.size(), 99u);
    EXPECT_EQ(hits.front().id, ids[0]);  // oldest first
    EXPECT_FALSE(run(db().chatStartAbove(ids[5], std::nullopt, "p")).has_value());
    EXPECT_TRUE(run(db().chatEndBelow(ids[5], std::nullopt, "p")).has_value());

    EXPECT_EQ(run(db().chatStartAbove(ids[10], std::nullopt, "p"))->id, ids[0]);
    EXPECT_EQ(run(db().chatStartAbove(ids[0], std::nullopt, "p"))->id, ids[0]);
    EXPECT_EQ(run(db().chatStartAbove(ids[50], std::nullopt, "p"))->id, ids[20]);
    EXPECT_FALSE(run(db().chatEndBelow(ids[39], std::nullopt, "p")).has_value());  // exactly 60 newer
    EXPECT_EQ(run(db().chatEndBelow(ids[38], std::nullopt, "p"))->id, ids[98]);     // 61 newer
    EXPECT_FALSE(run(db().chatStartAbove(ids[10], std::nullopt, "q")).has_value());
}

}  // namespace
}  // namespace zenfa::test
