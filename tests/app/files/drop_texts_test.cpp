// The drop texts: day budget, the engine's send answer, the retry rule, the
// folders and the kinds that pick automatic downloads.
#include <gtest/gtest.h>

#include "app/files/drop_texts.h"
#include "core/util/json.h"

namespace zenfa::test {

namespace {

const std::int64_t kNoon = 1'800'000'000'000;  // 2027-01-15 08:00 UTC
const std::string kHexA(64, 'a'), kHexB(64, 'b'), kId(32, 'c');

std::string answerWith(const std::function<void(Json&)>& change = {}) {
    Json a{{"id", kId},   {"key", kHexA}, {"size", 70'000}, {"chunks", 2},
           {"sum", kHexB}, {"tokens", {{"bob", std::string(64, '1')}, {"carol", std::string(64, '2')}}}};
    if (change) change(a);
    return dumpJson(a);
}

}  // namespace

TEST(DropDay, ReadsOnlyTodaysWellFormedTally) {
    const std::string today = utcDayOf(kNoon);
    EXPECT_EQ(today, "2027-01-15");
    EXPECT_EQ(utcDayOf(kNoon - 8 * 3'600'000 - 1), "2027-01-14");  // one ms before midnight UTC
    struct Case {
        std::optional<std::string> text;
        std::int64_t bytes, count;
    };
    for (const auto& c : std::vector<Case>{
             {std::nullopt, 0, 0},
             {today + " 500 3", 500, 3},
             {"2027-01-14 500 3", 0, 0},        // yesterday
             {today + " 500", 0, 0},            // two parts
             {today + " 500 3 1", 0, 0},        // four parts
             {today + "  500 3", 0, 0},         // a double blank makes four parts
             {today + " x 3", 0, 3},            // unreadable number reads as 0
             {"", 0, 0},
         }) {
        const DropDay day = dropDayOf(c.text, kNoon);
        EXPECT_EQ(day, (DropDay{c.bytes, today, c.count})) << c.text.value_or("(none)");
    }
    EXPECT_EQ(dropDayText({1024, today, 2}), today + " 1024 2");
}

TEST(DropDay, BudgetOfOneGibAnd300Drops) {
    const std::string day = utcDayOf(kNoon);
    EXPECT_TRUE(dropDayAllows({0, day, 299}, 1));
    EXPECT_FALSE(dropDayAllows({0, day, 300}, 1));
    EXPECT_TRUE(dropDayAllows({kDropDayBytes - 100, day, 0}, 100));
    EXPECT_FALSE(dropDayAllows({kDropDayBytes - 100, day, 0}, 101));
}

TEST(DropSentOf, ReadsGoodAnswersAndRefusesBadOnes) {
    const auto sent = dropSentOf(answerWith());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->frame.host, "f1");
    EXPECT_EQ(sent->frame.id, kId);
    EXPECT_EQ(sent->frame.size, 70'000);
    EXPECT_FALSE(sent->frame.token);
    EXPECT_TRUE(sent->sent);
    EXPECT_EQ(sent->tokens.size(), 2u);

    EXPECT_FALSE(dropSentOf(answerWith([](Json& a) { a["sent"] = false; }))->sent);
    EXPECT_TRUE(dropSentOf(answerWith([](Json& a) { a["sent"] = "no"; }))->sent);
    // A malformed token is left out, the others kept.
    const auto partly = dropSentOf(answerWith([](Json& a) { a["tokens"]["dave"] = std::string(64, 'G'); }));
    ASSERT_TRUE(partly);
    EXPECT_FALSE(partly->tokens.contains("dave"));

    for (const std::string& bad : {
             std::string("error: full"),
             std::string("errors {}"),
             std::string("[1, 2]"),
             std::string("not json"),
             answerWith([](Json& a) { a.erase("tokens"); }),
             answerWith([](Json& a) { a["tokens"] = Json::array(); }),
             answerWith([](Json& a) { a["chunks"] = 3; }),  // not the padded count of the size
             answerWith([](Json& a) { a["size"] = kDropFileMost + 1; }),
             answerWith([](Json& a) { a["id"] = "C" + std::string(31, 'c'); }),
             answerWith([](Json& a) { a.erase("sum"); }),
         })
        EXPECT_FALSE(dropSentOf(bad)) << bad;
}

TEST(DropSentOf, FrameForCarriesThatMembersToken) {
    const auto sent = dropSentOf(answerWith());
    ASSERT_TRUE(sent);
    const auto bob = sent->frameFor("bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->token, std::string(64, '1'));
    EXPECT_EQ(bob->withToken("x").id, kId);
    EXPECT_EQ(sent->frameFor("carol")->token, std::string(64, '2'));
    EXPECT_FALSE(sent->frameFor("dave"));
    // The frame with a token reads back as a strict drop frame.
    EXPECT_EQ(wire::DropFrame::fromWire(bob->toWire()), bob);
}

TEST(DropJobs, SendTakeBackAndValuesTexts) {
    EXPECT_EQ(dropSendJob({"a", "b"}, "/m/x", "u1"),
              R"({"path":"/m/x","uid":"u1","members":["a","b"],"host":"f1"})");
    EXPECT_EQ(dropSendJob({"-"}, "/m/x", "u1"), R"({"path":"/m/x","uid":"u1","members":["-"],"host":"f1"})");
    // The values answer's "id" and "own" are copied unread.
    EXPECT_EQ(dropTakeBackOf(Json::parse(R"({"own":{"k":[1]},"id":"d1","x":2})")),
              R"({"host":"f1","id":"d1","own":{"k":[1]}})");
}

TEST(DropResults, WordsThatFallBackOrWait) {
    for (const char* w : {"error: full", "error: busy", "error: limit", "error: net", "error: tor"})
        EXPECT_TRUE(dropFallsBack(w)) << w;
    for (const char* w : {"error: gone", "error: drop full", "ok", "error: read"}) EXPECT_FALSE(dropFallsBack(w)) << w;
    EXPECT_TRUE(dropTryLater("error: drop busy"));
    EXPECT_FALSE(dropTryLater("error: busy"));
    EXPECT_TRUE(dropDayDone("error: drop limit"));
    EXPECT_FALSE(dropDayDone("error: limit"));
}

TEST(FetchRetry, DoublesFromOneMinuteToAnHour) {
    struct Case {
        std::int64_t tries, delay;
    };
    for (auto c : std::vector<Case>{{1, 60'000}, {2, 120'000}, {5, 960'000}, {6, 1'920'000}, {7, 3'600'000},
                                    {20, 3'600'000}, {1'000, 3'600'000}})
        EXPECT_EQ(fetchRetryDelay(c.tries), c.delay) << c.tries;
}

TEST(DropFolders, GotPathKeepsTheLeafBesideFetch) {
    EXPECT_EQ(gotPathFor("/d/media/fetch/abc"), "/d/media/got/abc");
    EXPECT_TRUE(inFetchFolder("/d/media/fetch/abc"));
    EXPECT_FALSE(inFetchFolder("/d/media/got/abc"));
    EXPECT_FALSE(inFetchFolder("/d/fetch2/abc"));
}

TEST(DropKinds, KindAndAutomaticDownload) {
    struct Case {
        std::optional<std::string> name;
        bool album;
        DropKind kind;
    };
    for (const auto& c : std::vector<Case>{
             {"voice.ogg", false, DropKind::none},
             {"voice.wav", true, DropKind::none},
             {std::nullopt, false, DropKind::photo},
             {"video_0a1b2c3d.mp4", false, DropKind::video},
             {"video_0a1b2c3d.MOV", false, DropKind::video},
             {"video_0A1B2C3D.mp4", false, DropKind::file},  // upper-case hex is no camera name
             {"holiday.mp4", false, DropKind::file},
             {"video_0a1b2c3d.mp4", true, DropKind::file},
             {"video_0a1b2c3d.txt", false, DropKind::file},
         })
        EXPECT_EQ(dropKindOf(c.name, c.album), c.kind) << c.name.value_or("(none)");
    EXPECT_TRUE(fetchedByChoice(DropKind::none, "never", false));
    EXPECT_FALSE(fetchedByChoice(DropKind::file, "always", true));
    EXPECT_TRUE(fetchedByChoice(DropKind::photo, "always", false));
    EXPECT_FALSE(fetchedByChoice(DropKind::video, "wifi", false));
    EXPECT_TRUE(fetchedByChoice(DropKind::video, "wifi", true));
    EXPECT_FALSE(fetchedByChoice(DropKind::photo, "never", true));
}

TEST(DropKinds, AnyLinkButAMobileOneIsUnmetered) {
    for (const auto& [kinds, unmetered] : std::vector<std::pair<std::string, bool>>{
             {"wifi", true}, {"ethernet", true}, {"vpn", true}, {"other", true}, {"ethernet,wifi", true},
             {"mobile", false}, {"mobile,wifi", false}, {"ethernet,mobile", false}, {"none", false}, {"", false}})
        EXPECT_EQ(unmeteredKinds(kinds), unmetered) << kinds;
}

}  // namespace zenfa::test
