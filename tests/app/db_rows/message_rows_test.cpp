// Message rows: saving, chat order, look-ups by uid, seen marks, edits,
// reactions, pins and lists.
#include <gtest/gtest.h>

#include "rows_fixture.h"

namespace zenfa::test {
namespace {

class MessageRowsTest : public RowsTest {};

std::vector<std::int64_t> idsOf(const RowList& rows) {
    std::vector<std::int64_t> ids;
    for (const auto& r : rows) ids.push_back(rowInt(r, "id"));
    return ids;
}

TEST_F(MessageRowsTest, PagesRunOldestFirstByWrittenTimeThenId) {
    addContact("p");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(addMessage("p", "in", "m" + std::to_string(i), {}, {}, 1000));
    std::int64_t later = addMessage("p", "out", "later", {}, {}, 500);  // saved last, written earlier
    exec("UPDATE messages SET written_at = 500 WHERE id = ?", {later});
    addMessage("q", "in", "other chat");

    auto newest = run(db().messagesPage("p", std::nullopt, std::nullopt, 3));
    EXPECT_EQ(idsOf(newest), (std::vector<std::int64_t>{ids[2], ids[3], ids[4]}));
    auto older = run(db().messagesPage("p", ids[2], std::nullopt, 10));
    EXPECT_EQ(idsOf(older), (std::vector<std::int64_t>{later, ids[0], ids[1]}));
    EXPECT_EQ(rowInt(older[0], "rowid"), later);

    // A page before a row that is gone (and no time given) is empty, not the newest page.
    exec("DELETE FROM messages WHERE id = ?", {ids[3]});
    EXPECT_TRUE(run(db().messagesPage("p", ids[3])).empty());

    auto from = run(db().messagesFrom("p", 1000, ids[1]));
    EXPECT_EQ(idsOf(from), (std::vector<std::int64_t>{ids[1], ids[2], ids[4]}));
    auto between = run(db().messagesBetween("p", 500, later, 1000, ids[1]));
    EXPECT_EQ(idsOf(between), (std::vector<std::int64_t>{later, ids[0], ids[1]}));
    auto after = run(db().messagesAfterAt("p", 1000, ids[1], 1));
    EXPECT_EQ(idsOf(after), (std::vector<std::int64_t>{ids[2]}));
}

TEST_F(MessageRowsTest, GroupRowsAfterComeInSentOrder) {
    addGroup("g");
    std::int64_t a = addMessage("x", "in", "a", "u1", std::string("g"), 3000);
    std::int64_t b = addMessage("y", "in", "b", "u2", std::string("g"), 2000);
    EXPECT_EQ(idsOf(run(db().groupMessagesAfter("g", 0))), (std::vector<std::int64_t>{b, a}));
    EXPECT_EQ(idsOf(run(db().messagesAfter("x", 0))), std::vector<std::int64_t>{});
    auto last = run(db().lastGroupMessages());
    ASSERT_EQ(last.count("g"), 1u);
    EXPECT_EQ(rowTextOr(last["g"], "plaintext"), "a");
}

TEST_F(MessageRowsTest, SavingStripsDirectionMarksAndSetsContactMarks) {
    addContact("p");
    exec("UPDATE contacts SET ack_owed = 2");
    addMessage("p", "out", "a\u200Fb\u2066c");
    EXPECT_EQ(value("SELECT plaintext FROM messages").asText(), "abc");
    EXPECT_EQ(value("SELECT ack_owed FROM contacts").asInt(), 0);
    EXPECT_EQ(value("SELECT back_paired FROM contacts").asInt(), 0);

    exec("UPDATE contacts SET ack_owed = 2");
    addMessage("p", "in", "in a group", "g1", std::string("g"));
    EXPECT_EQ(value("SELECT back_paired FROM contacts").asInt(), 1);
    EXPECT_EQ(value("SELECT ack_owed FROM contacts").asInt(), 2);  // a group row leaves it alone

    exec("UPDATE contacts SET ack_owed = 1");
    addMessage("p", "in", "x");
    EXPECT_EQ(value("SELECT ack_owed FROM contacts").asInt(), 1);
}

TEST_F(MessageRowsTest, BurnUnseenOnlyWhenTheClockCameRunning) {
    SaveMessage m{.peerId = "p", .direction = "in", .text = "t", .uid = std::string("u1")};
    m.burnSecs = 60;
    run(db().saveMessage(m));
    m.uid = "u2";
    m.burnAt = now() + 1000;
    run(db().saveMessage(m));
    EXPECT_EQ(value("SELECT burn_unseen FROM messages WHERE msg_uid = 'u1'").asInt(), 0);
    EXPECT_EQ(value("SELECT burn_unseen FROM messages WHERE msg_uid = 'u2'").asInt(), 1);
}

TEST_F(MessageRowsTest, CheckedSavesRefuseWhatTheChatNoLongerAllows) {
    EXPECT_FALSE(run(db().saveInChat({.peerId = "nobody"})));
    addContact("parked", 0);
    exec("UPDATE contacts SET archived = 1 WHERE vesk_id = 'parked'");
    EXPECT_FALSE(run(db().saveInChat({.peerId = "parked"})));
    addContact("req", 0);
    EXPECT_FALSE(run(db().saveInChat({.peerId = "req", .wasAccepted = true})));
    EXPECT_TRUE(run(db().saveInChat({.peerId = "req", .fileName = std::string("voice.ogg")})));
    EXPECT_EQ(value("SELECT sent FROM messages WHERE peer_id = 'req'").asInt(), 0);

    addGroup("ended", true);
    addGroup("live");
    EXPECT_FALSE(run(db().saveInGroup({.ownId = "me", .text = "hi", .groupId = "ended"})));
    EXPECT_FALSE(run(db().saveInGroup({.ownId = "me", .text = "hi", .groupId = "missing"})));
    EXPECT_TRUE(run(db().saveInGroup({.ownId = "me", .text = "hi", .groupId = "live"})));
    EXPECT_EQ(count("messages"), 2);
}

TEST_F(MessageRowsTest, LookUpsByUidHideBurntRowsButStillKnowThem) {
    addMessage("p", "in", "one", "u1");
    exec("UPDATE messages SET burn_at = ? WHERE msg_uid = 'u1'", {now() - 1});
    EXPECT_FALSE(run(db().messageIn("p", "u1")).has_value());
    EXPECT_TRUE(run(db().messageExists("u1")));
    addMessage("p", "in", "two", "u2", std::string("g"));
    EXPECT_FALSE(run(db().messageIn("p", "u2")).has_value());
    EXPECT_TRUE(run(db().groupMessageIn("g", "u2")).has_value());
    EXPECT_TRUE(run(db().isTheirs("u2", "p")));
    EXPECT_FALSE(run(db().isTheirs("u2", "q")));
    EXPECT_TRUE(run(db().messageFrom("u2", "p", std::string("g"))));
    EXPECT_FALSE(run(db().messageFrom("u2", "p", std::nullopt)));
    EXPECT_FALSE(run(db().firstMessageAt("none")).has_value());
    EXPECT_FALSE(run(db().lastHeardAt("none")).has_value());
}

TEST_F(MessageRowsTest, SeenMarksLastADayOrAMonth) {
    run(db().markSeen("short"));
    run(db().markSeen("long"));
    run(db().markSeenLong("long"));
    run(db().markSeen("long"));  // the long mark stays
    advance(kDayMs + 1);
    run(db().markSeen("other"));
    EXPECT_FALSE(run(db().alreadySeen("short")));
    EXPECT_TRUE(run(db().alreadySeen("long")));
    advance(31 * kDayMs);
    run(db().markSeen("other2"));
    EXPECT_FALSE(run(db().alreadySeen("long")));
}

TEST_F(MessageRowsTest, EditsFromAPeerTouchOnlyThatPeersCopy) {
    addMessage("me", "out", "see https://a.example/x", "u");
    addMessage("p", "in", "see https://a.example/x", "u");
    addMessage("q", "in", "see https://a.example/x", "u");
    exec("UPDATE messages SET preview = '{}'");
    run(db().editMessage("u", "still https://a.example/x here", std::string("p")));
    EXPECT_EQ(count("messages", "edited = 1"), 1);
    EXPECT_EQ(value("SELECT plaintext FROM messages WHERE peer_id = 'p'").asText(), "still https://a.example/x here");
    EXPECT_EQ(count("messages", "preview IS NOT NULL"), 3);  // same first address keeps the preview
    run(db().editMessage("u", "now https://b.example", std::string("q")));
    EXPECT_TRUE(value("SELECT preview FROM messages WHERE peer_id = 'q'").isNull());
    EXPECT_EQ(value("SELECT plaintext FROM messages WHERE peer_id = 'me'").asText(), "see https://a.example/x");

    SaveMessage sticker{.peerId = "p", .direction = "in", .text = "", .uid = std::string("s")};
    sticker.sticker = "pack:1:1";
    run(db().saveMessage(sticker));
    run(db().editMessage("s", "changed"));
    EXPECT_EQ(value("SELECT edited FROM messages WHERE msg_uid = 's'").asInt(), 0);
}

TEST_F(MessageRowsTest, ReactionsReplacePerReactorAndLoadInChunks) {
    run(db().addReaction("u", "", "a"));
    run(db().addReaction("u", "", "b"));
    run(db().addReaction("u", "p", "c"));
    run(db().removeReaction("u", "p"));
    std::vector<std::string> uids;
    for (int i = 0; i < 1001; ++i) {
        uids.push_back("m" + std::to_string(i));
        run(db().addReaction(uids.back(), "p", "x"));
    }
    uids.push_back("u");
    auto map = run(db().loadReactionsFor(uids));
    EXPECT_EQ(map.size(), 1002u);
    ASSERT_EQ(map["u"].size(), 1u);
    EXPECT_EQ(map["u"][0], std::make_pair(std::string(""), std::string("b")));
    EXPECT_TRUE(run(db().loadReactionsFor({})).empty());
}

TEST_F(MessageRowsTest, PinsSavedAndMediaListsLeaveOutUnopenedBurns) {
    addMessage("p", "in", "pinned", "u1");
    exec("INSERT INTO messages (peer_id, direction, plaintext, sent_at, group_id, pinned, msg_uid) "
         "VALUES ('p', 'in', 'empty group', 1, '', 1, 'u2')");
    exec("INSERT INTO messages (peer_id, direction, plaintext, sent_at, pinned) VALUES ('p', 'in', 'no uid', 1, 1)");
    run(db().setPinned("u1", true, 50));
    EXPECT_EQ(run(db().pinnedIn(std::nullopt, "p")).size(), 2u);
    run(db().setPinned("u1", false));
    EXPECT_TRUE(value("SELECT pinned_at FROM messages WHERE msg_uid = 'u1'").isNull());

    SaveMessage burn{.peerId = "p", .direction = "in", .text = "x", .uid = std::string("b")};
    burn.burnSecs = 30;
    burn.mediaPath = "/m/pic.jpg";
    run(db().saveMessage(burn));
    run(db().setSaved("b", true));
    run(db().setSaved("u1", true));
    auto saved = run(db().savedMessages());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(rowTextOr(saved[0], "msg_uid"), "u1");
    EXPECT_TRUE(run(db().mediaFor("p")).empty());
}

TEST_F(MessageRowsTest, AlbumHeldAndDroppedDownloads) {
    exec("INSERT INTO messages (peer_id, direction, plaintext, sent_at, written_at, album_id, album_n, msg_uid, "
         "file_path) VALUES ('p', 'in', '', 20, 10, 'f:0123456789abcdef', 3, 'a', '/f/a')");
    auto held = run(db().albumHeld("f:0123456789abcdef", "p", std::nullopt));
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->taken, (std::set<std::int64_t>{-1}));
    EXPECT_EQ(held->n, 3);
    EXPECT_EQ(held->first, 10);
    EXPECT_EQ(held->came, 20);
    EXPECT_FALSE(run(db().albumHeld("f:0123456789abcdef", "p", std::string("g"))).has_value());

    addMessage("me", "out", "", "o");
    exec("UPDATE messages SET file_path = '/f/o' WHERE msg_uid = 'o'");
    EXPECT_FALSE(run(db().dropDownload("o")).has_value());
    EXPECT_EQ(run(db().dropDownload("a")), std::optional<std::string>("/f/a"));
    EXPECT_TRUE(value("SELECT file_path FROM messages WHERE msg_uid = 'a'").isNull());
}

}  // namespace
}  // namespace zenfa::test
