// The checks of the frames that have their own readers.
#include "core/wire/side_frames.h"

#include <gtest/gtest.h>

#include "core/wire/carried_forms.h"

namespace zenfa::wire {
namespace {

Json parsed(const std::string& text) { return *parseJson(text); }

TEST(PhotoFrame, SlicesWithinTheirLimits) {
    PhotoFrame slice{false, 2, 1, 3, Bytes(12'288, 7)};
    EXPECT_EQ(PhotoFrame::fromWire(slice.toWire()), slice);
    EXPECT_EQ(PhotoFrame::fromWire(parsed(R"({"v":3,"x":1})")), (PhotoFrame{true, 3, 0, 0, {}}));
    EXPECT_EQ(dumpJson(PhotoFrame{true, 3, 0, 0, {}}.toWire()), R"({"v":3,"x":1})");
    for (const char* bad : {
             R"({"v":1,"i":0,"n":9,"d":"AA=="})",  // more than 8 slices
             R"({"v":1,"i":2,"n":2,"d":"AA=="})",  // index not below count
             R"({"v":0,"x":1})",                   // version from 1
             R"({"v":1.5,"x":1})",
             R"({"v":1,"i":0,"n":1,"d":""})",      // no bytes
             R"({"v":1,"i":0,"n":1,"d":"A"})",     // not Base64
             R"({"v":1,"i":0,"n":1,"d":5})",
             R"([])",
         }) {
        EXPECT_FALSE(PhotoFrame::fromWire(parsed(bad))) << bad;
    }
    Json tooLong = slice.toWire();
    tooLong["d"] = std::string(16'385, 'A');
    EXPECT_FALSE(PhotoFrame::fromWire(tooLong));
    Json tooMany = PhotoFrame{false, 1, 0, 1, Bytes(12'289, 1)}.toWire();
    EXPECT_FALSE(PhotoFrame::fromWire(tooMany));
}

TEST(DropFrame, StrictAndLenientForms) {
    DropFrame drop{"f1", std::string(32, 'a'), std::string(64, 'b'), 65'537, 2, std::string(64, 'c'), std::string(64, 'd')};
    EXPECT_EQ(DropFrame::fromWire(drop.toWire()), drop);
    auto variant = [&](const char* key, const Json& value) {
        Json wire = drop.toWire();
        wire[key] = value;
        return wire;
    };
    EXPECT_FALSE(DropFrame::fromWire(variant("h", "f2")));
    EXPECT_FALSE(DropFrame::fromWire(variant("i", std::string(32, 'A'))));
    EXPECT_FALSE(DropFrame::fromWire(variant("k", std::string(63, 'b'))));
    EXPECT_FALSE(DropFrame::fromWire(variant("s", 52'428'801)));
    EXPECT_FALSE(DropFrame::fromWire(variant("c", 3)));
    EXPECT_FALSE(DropFrame::fromWire(variant("c", 1)));
    Json largest = variant("s", 52'428'800);
    largest["c"] = 832;
    EXPECT_TRUE(DropFrame::fromWire(largest));

    Json noToken = drop.toWire();
    noToken.erase("t");
    EXPECT_FALSE(DropFrame::fromWire(noToken));
    DropFrame untokened = drop;
    untokened.token.reset();
    EXPECT_EQ(DropFrame::parse(variant("t", "bad"), false), untokened);
    EXPECT_FALSE(DropFrame::fromWire(variant("t", "bad")));
}

TEST(DropFrame, PaddedChunkCounts) {
    struct Case {
        std::int64_t n, padded;
    };
    for (auto [n, padded] : std::initializer_list<Case>{{1, 1}, {16, 16}, {17, 18}, {32, 32}, {100, 104}, {800, 832}, {801, 832}, {832, 832}}) {
        EXPECT_EQ(dropPadChunks(n), padded) << n;
    }
}

TEST(DropFrame, FetchJobs) {
    DropFrame drop{"f1", "i", "k", 5, 1, "s", std::nullopt};
    EXPECT_EQ(drop.fetchJob("/p"),
              R"({"host":"f1","id":"i","key":"k","size":5,"chunks":1,"path":"/p","token":"","sum":"s","blind":false})");
    EXPECT_EQ(drop.withToken("t").fetchJob("/p", true),
              R"({"host":"f1","id":"i","size":5,"chunks":1,"path":"/p","token":"t","blind":true})");
}

TEST(GroupShotsWord, StampsTravelAsThirteenDigits) {
    EXPECT_EQ(dumpJson((GroupShotsWord{true, false, 5}).toWire()), R"({"o":1,"e":0,"a":"0000000000005"})");
    EXPECT_EQ((GroupShotsWord{false, true, 99'999'999'999'999}).toWire()["a"], "9999999999999");
    EXPECT_EQ((GroupShotsWord{false, true, -3}).toWire()["a"], "0000000000000");
    EXPECT_EQ(GroupShotsWord::fromWire(parsed(R"({"o":0,"e":1,"a":"1700000000000"})")),
              (GroupShotsWord{false, true, 1'700'000'000'000}));
    for (const char* bad : {R"({"o":0,"e":1,"a":"170000000000"})", R"({"o":0,"e":1,"a":"17000000000000"})",
                                  R"({"o":2,"e":1,"a":"1700000000000"})", R"({"o":0,"e":true,"a":"1700000000000"})",
                                  R"({"o":0,"e":1,"a":1700000000000})"}) {
        EXPECT_FALSE(GroupShotsWord::fromWire(parsed(bad))) << bad;
    }
    EXPECT_EQ(std::hash<GroupShotsWord>{}({true, false, 5}), std::hash<GroupShotsWord>{}({true, false, 5}));
}

TEST(NeedFrame, DistinctSortedSlicesWithinLimits) {
    EXPECT_EQ(NeedFrame::fromJson(parsed(R"({"u":"m","i":[5,3,5]})")), (NeedFrame{"m", {3, 5}}));
    Json many = Json{{"u", "m"}, {"i", Json::array()}};
    for (int k = 0; k < 201; ++k) many["i"].push_back(k);
    EXPECT_FALSE(NeedFrame::fromJson(many));
    many["i"].erase(200);
    EXPECT_TRUE(NeedFrame::fromJson(many));
    for (const char* bad : {R"({"u":"m","i":[]})", R"({"u":"m","i":[100000]})", R"({"u":"m","i":[1,"2"]})",
                                  R"({"u":"","i":[1]})", R"({"u":"m","i":[-1]})"}) {
        EXPECT_FALSE(NeedFrame::fromJson(parsed(bad))) << bad;
    }
    EXPECT_FALSE(NeedFrame::fromJson(Json{{"u", std::string(129, 'm')}, {"i", {1}}}));
}

TEST(GroupControl, ReadsWhatIsWellFormed) {
    Json lu = Json::object();
    for (int k = 0; k < 40; ++k) lu["a"].push_back(std::string(31, 'a') + "0123456789abcdef"[k % 16]);
    lu["b"] = Json::array({"NOTHEX", 5});
    lu["c"] = "not a list";
    auto control = GroupControl::fromWire(Json{{"m", {"a", 1}}, {"p", {Json{{"h", "x"}}, 5}}, {"v", 0}, {"lu", lu},
                                               {"ss", Json{{"o", 1}, {"e", 1}, {"a", "0000000000001"}}}});
    ASSERT_TRUE(control);
    EXPECT_EQ(control->type, "");
    EXPECT_EQ(control->members, (std::vector<std::string>{"a", "1"}));
    EXPECT_EQ(control->participants, (std::vector<TextMap>{{{"h", "x"}}}));
    EXPECT_FALSE(control->rosterStamp);
    ASSERT_TRUE(control->lateHashes);
    ASSERT_EQ(control->lateHashes->size(), 1u);
    EXPECT_EQ(control->lateHashes->front().second.size(), 32u);
    EXPECT_EQ(control->shots, (GroupShotsWord{true, true, 1}));

    Json wide = Json::object();
    for (int k = 0; k < 65; ++k) wide["m" + std::to_string(k)] = Json::array({std::string(32, 'a')});
    EXPECT_FALSE(GroupControl::fromWire(Json{{"t", "add"}, {"lu", wide}})->lateHashes);

    GroupControl full{"roster", "n", std::vector<std::string>{"a"}, std::vector<TextMap>{{{"h", "a"}}}, 3, "fc",
                      std::vector<std::pair<std::string, std::vector<std::string>>>{{"a", {std::string(32, 'b')}}},
                      GroupShotsWord{true, false, 2}, "ri"};
    EXPECT_EQ(GroupControl::fromWire(full.toWire()), full);
    std::vector<std::string> keys;
    Json wire = full.toWire();
    for (auto& [k, v] : wire.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"t", "n", "m", "p", "v", "fc", "lu", "ss", "ri"}));
}

TEST(CarriedForms, StickerAndZipGlance) {
    EXPECT_EQ(StickerWire::parse(std::string_view("cats2:12:3")), (StickerWire{"cats2", 12, 3}));
    for (const char* bad : {"Cats:1:1", "cats:0:1", "cats:01:1", "cats:1:1000", "cats:12345:1", "2cats:1:1",
                            "abcdefghijklmnopq:1:1", "cats:1", "cats:1:1:1", ""}) {
        EXPECT_FALSE(StickerWire::parse(std::string_view(bad))) << bad;
    }
    ZipGlance glance{3, std::nullopt, {{"a", 2}, {"b", 1}}, true};
    EXPECT_EQ(dumpJson(glance.toWire()), R"({"n":3,"t":[["a",2],["b",1]],"p":1})");
    EXPECT_EQ(ZipGlance::fromWire(glance.toWire()), glance);
    EXPECT_FALSE(ZipGlance::fromWire(parsed(R"({"n":1,"t":[["a"]]})")));
    EXPECT_FALSE(ZipGlance::fromWire(parsed(R"({"n":1,"t":[["a",1],["b",1],["c",1],["d",1],["e",1]]})")));
}

}  // namespace
}  // namespace zenfa::wire
