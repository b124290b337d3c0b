// Deleting messages and chats: gone marks, unread counters, what hangs on a
// message, and files shredded only after the rows are gone for good.
#include <gtest/gtest.h>

#include "app/db/rows/delete_rows.h"
#include "core/fs/file_system.h"
#include "rows_fixture.h"

namespace zenfa::test {
namespace {

class DeleteRowsTest : public RowsTest {
protected:
    std::string makeFile(const std::string& name) {
        std::string path = folder_.file(name);
        files().write(path, asBytes("picture"));
        return path;
    }
    std::int64_t incoming(const std::string& peer, const std::string& uid, std::int64_t sentAt,
                          std::optional<std::string> group = std::nullopt) {
        return addMessage(peer, "in", "x", uid, group, sentAt);
    }
};

TEST_F(DeleteRowsTest, ATakeBackRemovesOnlyTheSendersCopy) {
    addMessage("me", "out", "mine", "u");
    addMessage("p", "in", "theirs", "u");
    run(db().addReaction("u", "", "+"));
    addOwed("u", "g");
    run(db().deleteMessage("u", std::string("p")));
    EXPECT_EQ(count("messages"), 1);
    EXPECT_EQ(count("reactions"), 1);
    EXPECT_EQ(count("gone_in", "msg_uid = 'u' AND peer_id = 'p'"), 1);

    run(db().deleteMessage("u"));
    EXPECT_EQ(count("messages"), 0);
    EXPECT_EQ(count("reactions"), 0);
    EXPECT_EQ(count("group_media_owed"), 0);
    EXPECT_EQ(count("gone_in"), 1);  // an outgoing row never leaves a mark
}

TEST_F(DeleteRowsTest, GoneMarksRefuseAMessageForFifteenDays) {
    incoming("p", "old", now() - 17 * kDayMs);
    incoming("p", "recent", now() - 15 * kDayMs);
    incoming("m", "grp", now(), std::string("g"));
    incoming("m", "odd", now(), std::string("a:b"));
    for (auto uid : {"old", "recent", "grp", "odd"}) run(db().deleteMessage(uid));
    EXPECT_EQ(count("gone_in", "msg_uid = 'old'"), 0);
    EXPECT_EQ(count("gone_in", "msg_uid = 'odd'"), 0);
    EXPECT_TRUE(run(db().goneFrom(goneKey("m", std::string("g")), "grp")));
    EXPECT_TRUE(run(db().goneFrom("p", "recent")));
    advance(14 * kDayMs);
    EXPECT_TRUE(run(db().goneFrom("p", "recent")));
    advance(kDayMs);
    EXPECT_FALSE(run(db().goneFrom("p", "recent")));
    EXPECT_FALSE(run(db().goneFrom("q", "recent")));
}

TEST_F(DeleteRowsTest, UnreadFallsOnlyForTheNewestUnreadRows) {
    addContact("p");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(incoming("p", "u" + std::to_string(i), now()));
    exec("UPDATE contacts SET unread = 3");
    run(db().deleteMessage("u0"));  // older than the three unread ones
    EXPECT_EQ(value("SELECT unread FROM contacts").asInt(), 3);
    run(db().deleteMessage("u4"));
    run(db().deleteMessage("u3"));
    EXPECT_EQ(value("SELECT unread FROM contacts").asInt(), 1);

    addGroup("g");
    incoming("m", "g1", now(), std::string("g"));
    exec("UPDATE groups SET unread = 1, mentioned = 1");
    run(db().deleteMessage("g1"));
    EXPECT_EQ(value("SELECT unread FROM groups").asInt(), 0);
    EXPECT_EQ(value("SELECT mentioned FROM groups").asInt(), 0);
}

TEST_F(DeleteRowsTest, FilesAreShreddedAfterTheCommitAndNotWhenItFails) {
    std::string pic = makeFile("pic.jpg");
    std::string blur = makeFile("pic.jpg.blur");
    std::string doc = makeFile("doc.pdf");
    SaveMessage m{.peerId = "p", .direction = "in", .text = "", .uid = std::string("u")};
    m.mediaPath = pic;
    run(db().saveMessage(m));
    m.uid = "v";
    m.mediaPath = std::nullopt;
    m.filePath = doc;
    run(db().saveMessage(m));

    exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(run(db().clearConversation("p")), sql::SqlError);
    EXPECT_EQ(count("messages"), 2);
    EXPECT_EQ(count("gone_in"), 0);  // nothing half done
    EXPECT_TRUE(files().exists(pic));

    exec("DROP TRIGGER refuse");
    run(db().clearConversation("p"));
    EXPECT_EQ(count("messages"), 0);
    EXPECT_EQ(count("gone_in"), 2);
    EXPECT_FALSE(files().exists(pic));
    EXPECT_FALSE(files().exists(blur));
    EXPECT_FALSE(files().exists(doc));
}

TEST_F(DeleteRowsTest, ClearingAChatDropsItsIncomingFiles) {
    addMessage("p", "in", "a", "u");
    run(db().addReaction("u", "p", "!"));
    exec("INSERT INTO media_wants (media_id, peer_id, total, can_resend, last_at) VALUES ('m1', 'p', 2, 1, 0)");
    exec("INSERT INTO media_chunks (media_id, idx, slice, total, at, sender) VALUES ('m1', 0, 'x', 2, 0, 'p')");
    addFetch("f1", "p");
    EXPECT_EQ(run(db().deleteAllOf("p")), 1);
    EXPECT_EQ(count("media_chunks") + count("media_wants") + count("file_fetches") + count("reactions"), 0);
    EXPECT_EQ(count("gone_in", "msg_uid = 'f1' AND peer_id = 'p'"), 1);
}

TEST_F(DeleteRowsTest, ClearingAGroupDropsItsSlicesFromEveryLane) {
    addGroup("g");
    conn().transaction([&] {
        for (int i = 0; i < 1000; ++i) incoming("m", "g" + std::to_string(i), now(), std::string("g"));
    });
    exec("INSERT INTO media_chunks (media_id, idx, slice, total, at, sender) VALUES ('g999', 0, 'x', 2, 0, 'm')");
    exec("INSERT INTO media_chunks (media_id, idx, slice, total, at, sender, group_id) VALUES ('z', 0, 'x', 2, 0, 'm', 'g')");
    exec("INSERT INTO media_chunks (media_id, idx, slice, total, at, sender) VALUES ('other', 0, 'x', 2, 0, 'q')");
    addFetch("f", "m", std::string("g"));
    run(db().clearGroupConversation("g"));
    EXPECT_EQ(count("messages"), 0);
    EXPECT_EQ(count("media_chunks"), 1);
    EXPECT_EQ(count("gone_in", "peer_id = 'group:g:m'"), 1001);

    incoming("m", "quiet", now(), std::string("h"));
    run(db().clearGroupConversation("h", false));
    EXPECT_EQ(count("gone_in", "msg_uid = 'quiet'"), 0);
}

TEST_F(DeleteRowsTest, LeftoversOfEndedAndUnknownGroupsGo) {
    addGroup("live");
    addGroup("ended", true);
    addMessage("m", "in", "a", "1", std::string("live"));
    addMessage("m", "in", "b", "2", std::string("ended"));
    addMessage("m", "in", "c", "3", std::string("unknown"));
    addMessage("m", "in", "d", "4", std::string(""));
    exec("UPDATE messages SET media_path = '/m/' || msg_uid");
    EXPECT_EQ(run(db().dropGroupLeftovers()), (std::vector<std::string>{"/m/2", "/m/3"}));
    EXPECT_EQ(count("messages"), 2);
}

TEST_F(DeleteRowsTest, UnnamedMediaSkipsNamedFilesAndTheirBlur) {
    std::string dir = folder_.file("media");
    files().makeFolders(dir);
    std::string named = joinPath(dir, "a.jpg");
    for (auto name : {"a.jpg", "a.jpg.blur", "b.jpg"}) files().write(joinPath(dir, name), asBytes("x"));
    SaveMessage m{.peerId = "p", .direction = "in", .text = "", .uid = std::string("u")};
    m.mediaPath = named;
    run(db().saveMessage(m));
    std::int64_t later = SystemClock().nowMs() + 60'000;
    EXPECT_EQ(run(db().unnamedMedia(dir, later)), (std::vector<std::string>{joinPath(dir, "b.jpg")}));
    EXPECT_TRUE(run(db().unnamedMedia(dir, 0)).empty());
    exec("DELETE FROM messages");
    EXPECT_EQ(run(db().unnamedMedia(dir, later)).size(), 3u);

    dbBackupBusy() = [] { return true; };
    EXPECT_TRUE(run(db().sweepableMedia(dir, later)).empty());
    dbBackupBusy() = nullptr;
    EXPECT_EQ(run(db().sweepableMedia(dir, later)).size(), 3u);
}

}  // namespace
}  // namespace zenfa::test
