// Media chunk rows with their caps, and notification tags and rings.
#include <gtest/gtest.h>

#include "app/db/rows/media_rows.h"
#include "app/db/rows/notif_rows.h"
#include "rows_fixture.h"

namespace zenfa::test {
namespace {

class MediaRowsTest : public RowsTest {};
class NotifRowsTest : public RowsTest {};

TEST_F(MediaRowsTest, ANewSlicingReplacesTheOldAndWeightsFollowReplacedSlices) {
    run(db().putMediaChunk("m", 0, "aaaa", 10, std::nullopt, "p", std::nullopt));
    EXPECT_EQ(run(db().putMediaChunk("m", 3, "bb", 10, 30, "p", std::nullopt)), 2);
    EXPECT_EQ(run(db().unfinishedFiles())["m"].bytes, 4 + 2 + 2 * 256);
    EXPECT_EQ(run(db().putMediaChunk("m", 3, "bbbbbb", 10, 30, "p", std::nullopt)), 2);
    EXPECT_EQ(run(db().unfinishedFiles())["m"].bytes, 4 + 6 + 2 * 256);
    EXPECT_EQ(run(db().putMediaChunk("m", 3, "c", 12, std::nullopt, "p", std::nullopt)), 1);
    EXPECT_EQ(run(db().unfinishedFiles())["m"].bytes, 1 + 256);
    EXPECT_EQ(run(db().heldSlices("m")), (std::set<std::int64_t>{3}));
    EXPECT_EQ(run(db().mediaChunkSender("m")), std::optional<std::string>("p"));
    EXPECT_FALSE(run(db().mediaChunkBurn("m")).has_value());
    EXPECT_EQ(run(db().dropMediaChunks("m", std::string("q"))), 0);
    EXPECT_EQ(run(db().dropMediaChunks("m")), 1);
    EXPECT_TRUE(run(db().unfinishedFiles()).empty());
}

TEST(MediaCaps, DropOldestFirstButOversizedFilesBeforeAll) {
    MediaWeights many;
    for (int i = 0; i < 501; ++i) many["f" + std::to_string(1000 + i)] = {1000 + i, 1024};
    EXPECT_EQ(unfinishedPastCap(many, {}), std::vector<std::string>{"f1000"});
    EXPECT_EQ(unfinishedPastCap(many, {"f1000"}), std::vector<std::string>{"f1001"});

    MediaWeights big{{"old", {1, 50 << 20}}, {"huge", {9, 250 << 20}}};
    EXPECT_EQ(unfinishedPastCap(big, {}), std::vector<std::string>{"huge"});
    EXPECT_TRUE(unfinishedPastCap({{"huge", {9, 250 << 20}}}, {"huge"}).empty());
}

TEST_F(MediaRowsTest, AsksCountSinceTheLastNewSlice) {
    run(db().noteMediaWant("m", "p", 4, true));
    run(db().noteMediaWant("m", "p", 4, false));
    EXPECT_EQ(run(db().mediaWants()).size(), 1u);  // once able to resend, always
    run(db().markMediaAsked("m", now() + 1));
    run(db().markMediaAsked("m", now() + 2));
    EXPECT_EQ(value("SELECT asks FROM media_wants").asInt(), 2);
    advance(10);
    run(db().noteMediaWant("m", "p", 4, false));
    run(db().markMediaAsked("m", now() + 1));
    EXPECT_EQ(value("SELECT asks FROM media_wants").asInt(), 1);
}

TEST_F(MediaRowsTest, SweepDropsStaleSlicesOfStrangers) {
    addContact("friend");
    run(db().putMediaChunk("a", 0, "x", 2, std::nullopt, "friend", std::nullopt));
    run(db().putMediaChunk("b", 0, "x", 2, std::nullopt, "stranger", std::nullopt));
    run(db().noteMediaWant("b", "stranger", 2, true));
    advance(kDayMs + 1);
    run(db().sweepMediaChunks());
    EXPECT_EQ(count("media_chunks"), 1);
    EXPECT_EQ(count("media_wants"), 0);
    advance(7 * kDayMs);
    run(db().sweepMediaChunks());
    EXPECT_EQ(count("media_chunks"), 0);
}

TEST_F(MediaRowsTest, AFileThatNeverCameKeepsItsTextAndTheNote) {
    SaveMessage m{.peerId = "p", .direction = "in", .text = "", .uid = std::string("u")};
    m.filePath = "/f/x";
    run(db().saveMessage(m));
    EXPECT_EQ(run(db().incomingFilePath("u")), std::optional<std::string>("/f/x"));
    EXPECT_TRUE(run(db().fileNeverCame("u", "cannot be shown")));
    EXPECT_EQ(value("SELECT plaintext FROM messages").asText(), "cannot be shown");
    EXPECT_TRUE(value("SELECT file_path FROM messages").isNull());
    EXPECT_FALSE(run(db().fileNeverCame("missing", "n")));
}

TEST_F(NotifRowsTest, TagsAreMadeOnceAndLeadBack) {
    EXPECT_FALSE(run(db().notifTagOf("p")).has_value());
    EXPECT_EQ(count("notif_tags"), 0);
    std::string tag = run(db().notifTag("p"));
    EXPECT_EQ(tag.size(), 32u);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(run(db().notifTag("p")), tag);
    EXPECT_NE(run(db().notifTag("group:g")), tag);
    EXPECT_EQ(run(db().notifChatOf(tag)), std::optional<std::string>("p"));
    EXPECT_FALSE(run(db().notifChatOf("nope")).has_value());
}

TEST_F(NotifRowsTest, RingsLastAWeekAndNeedTheirMessage) {
    addMessage("p", "in", "hi", "u");
    run(db().noteRing(1, "p", "gone"));
    run(db().noteRing(1, "p", "u"));
    EXPECT_EQ(run(db().ringOf(1, "p")), std::optional<std::string>("u"));
    EXPECT_FALSE(run(db().ringOf(1, "q")).has_value());
    run(db().noteRing(2, "p", "u"));
    advance(604'800'001);
    run(db().noteRing(3, "q", "u"));
    EXPECT_EQ(count("notif_rings"), 1);
    run(db().deleteMessage("u"));
    EXPECT_FALSE(run(db().ringOf(3, "q")).has_value());

    db().close();
    db().forgetRings(std::string("q"), std::nullopt);  // does not open a closed database
    EXPECT_FALSE(db().held());
}

TEST(NotifMediaLine, NamesTheKindOfMedia) {
    EXPECT_EQ(notifMediaLine(std::string("voice.ogg"), std::nullopt), "Voice message");
    EXPECT_EQ(notifMediaLine(std::string("clip.MOV"), std::nullopt), "Video");
    EXPECT_EQ(notifMediaLine(std::string("plan.pdf"), std::string("/m")), "plan.pdf");
    EXPECT_EQ(notifMediaLine(std::nullopt, std::string("/m/p.jpg")), "Photo");
    EXPECT_EQ(notifMediaLine(std::nullopt, std::nullopt), "");
}

}  // namespace
}  // namespace zenfa::test
