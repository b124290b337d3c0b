// The envelope both ways: exact texts from the writer, every key read back,
// and the reader's fallbacks on malformed input.
#include "core/wire/envelope.h"

#include <gtest/gtest.h>

#include "core/runtime/clock.h"

namespace zenfa::wire {
namespace {

const std::string kRlo = "\xE2\x80\xAE";  // U+202E
const std::string kLrm = "\xE2\x80\x8E";  // U+200E

std::string body(const std::string& envelope) { return envelope.substr(kEnvelopePrefix.size()); }

TEST(EnvelopeWriter, BareTextHasTextTimeAndOpusInOrder) {
    TestClock clock(1'700'000'000'123);
    ScopedClock scoped(clock);
    EXPECT_EQ(wrapMessage(""), R"(vesk/1:{"m":"","w":1700000000123,"op":1})");
    EXPECT_EQ(wrapMessage("hé \"q\"\n", {.writtenAt = 5}), "vesk/1:{\"m\":\"hé \\\"q\\\"\\n\",\"w\":5,\"op\":1}");
}

// Options with every side key set.
WrapOptions everySideKey() {
    WrapOptions o;
    o.album = AlbumTag{"0123456789abcdef", 3, 1, false};
    o.burnSeconds = 30;
    o.canResend = true;
    o.chunkIndex = 0;
    o.chunkTotal = 4;
    o.deliveredUid = "d1";
    o.drop = DropFrame{"f1", std::string(32, 'a'), std::string(64, 'b'), 10, 1, std::string(64, 'c'), std::nullopt};
    o.edit = EditFrame{"e1", "new"};
    o.endNotice = true;
    o.fileB64 = "Zg==";
    o.fileName = "a.txt";
    o.gif = true;
    o.groupControl = GroupControl{.type = "rename", .name = "Tea"};
    o.groupId = "g1";
    o.groupShots = GroupShotsWord{true, false, 5};
    o.imageB64 = "aQ==";
    o.intro = IntroFrame{"h1", "o1", "x1", "e1", 3, "", "Ann"};
    o.mediaId = "m1";
    o.msgUid = "u1";
    o.need = NeedFrame{"m1", {1, 2}};
    o.pin = PinFrame{"p1", false};
    o.poll = Json{{"o", {"a", "b"}}};
    o.pollClose = PollCloseFrame{"pl1", Json{{"v", {0}}}};
    o.powBitsUsed = 20;
    o.powNonce = 77;
    o.preview = TextMap{{"t", "title"}};
    o.reaction = ReactionFrame{"r1", "+"};
    o.replyTo = "q1";
    o.roster = Json::array({"a", "b"});
    o.rosterParticipants = Json::array({Json{{"h", "a"}}});
    o.secure = true;
    o.sender = SenderInfo{"me", "ed", "on", "xp", 7};
    o.shotsNudge = true;
    o.silent = true;
    o.spoiler = true;
    o.sticker = "cats:3:1";
    o.supporterBadge = "gold";
    o.unsend = "un1";
    o.voice = true;
    o.voiceDisguised = true;
    o.vote = VoteFrame{"pl1", Json::array({1}), 2};
    o.writtenAt = 9;
    o.zipGlance = ZipGlance{2, 10, {{"a", 1}}, false};
    return o;
}

TEST(EnvelopeWriter, KeysComeInTheFixedOrder) {
    WrapOptions o = everySideKey();
    std::vector<std::string> keys;
    Json written = *parseJsonObject(body(wrapMessage("hi", o)));
    for (auto& [k, v] : written.items()) keys.push_back(k);
    std::vector<std::string> expected = {"m",  "w",  "op", "bl", "st", "ge", "gu", "pl", "vt", "pc", "u",
                                         "r",  "pn", "ed", "in", "q",  "i",  "un", "dr", "nd", "cr", "f",
                                         "fn", "vo", "vd", "pv", "mid", "ci", "ct", "rs", "rp", "gs", "pw",
                                         "pb", "bg", "sc", "al", "sv", "zg", "gf", "sl", "h",  "av", "e",
                                         "o",  "x",  "b",  "g",  "cp", "gc"};
    EXPECT_EQ(keys, expected);
    auto text = wrapMessage("hi", o);
    EXPECT_NE(text.find(R"("pn":{"u":"p1","p":0})"), std::string::npos);
    EXPECT_NE(text.find(R"("in":{"h":"h1","o":"o1","x":"x1","e":"e1","av":3,"n":"Ann"})"), std::string::npos);
    EXPECT_NE(text.find(R"("gs":{"o":1,"e":0,"a":"0000000000005"})"), std::string::npos);
    EXPECT_NE(text.find(R"("g":"g1","cp":["ty","fb","pp","pq","sv"])"), std::string::npos);
}

TEST(EnvelopeWriter, LeavesOutWhatIsNotSet) {
    WrapOptions o;
    o.writtenAt = 1;
    o.burnSeconds = 0;
    o.preview = TextMap{};
    o.album = AlbumTag{"0123456789abcdef", 2, 0, true};
    o.sender = SenderInfo{"me", "ed", "on", "xp", std::nullopt};
    EXPECT_EQ(wrapMessage("", o),
              R"(vesk/1:{"m":"","w":1,"op":1,"fa":{"id":"0123456789abcdef","n":2,"i":0},"h":"me","e":"ed","o":"on","x":"xp"})");
    o.groupId = "g";
    o.desktop = false;
    EXPECT_NE(wrapMessage("", o).find(R"("g":"g","cp":["gs","ty")"), std::string::npos);
}

TEST(EnvelopeReader, EverySideKeyComesBack) {
    WrapOptions o = everySideKey();
    o.album = AlbumTag{"0123456789abcdef0123", 3, 2, false};
    o.chunkIndex = 1;
    o.drop->token = std::string(64, 'd');
    o.groupControl = GroupControl{.type = "add", .members = std::vector<std::string>{"a"}};
    o.groupShots = GroupShotsWord{true, true, 1'700'000'000'000};
    o.intro->firstContact = "fc1";
    o.pin->pinned = true;
    o.roster = Json::array({"a", 5});
    o.rosterParticipants = Json::array({Json{{"h", "a"}, {"n", 2}}});
    o.zipGlance->flagged = true;
    auto m = unwrapMessage(wrapMessage("hi", o));
    EXPECT_EQ(m.text, "hi");
    EXPECT_EQ(m.rawText, "hi");
    EXPECT_EQ(m.album, o.album);
    EXPECT_EQ(m.burnSeconds, 30);
    EXPECT_TRUE(m.canResend && m.endNotice && m.gif && m.secure && m.shotsNudge && m.silent && m.spoiler &&
                m.voice && m.voiceDisguised && m.playsOpus);
    EXPECT_FALSE(m.typing || m.pvImg);
    EXPECT_EQ(m.chunkIndex, 1);
    EXPECT_EQ(m.chunkTotal, 4);
    EXPECT_EQ(m.deliveredUid, "d1");
    EXPECT_EQ(m.drop, o.drop);
    EXPECT_EQ(m.edit, o.edit);
    EXPECT_EQ(m.fileB64, "Zg==");
    EXPECT_EQ(m.fileName, "a.txt");
    EXPECT_EQ(m.groupControl, o.groupControl);
    EXPECT_EQ(m.groupId, "g1");
    EXPECT_EQ(m.caps, (std::vector<std::string>{"ty", "fb", "pp", "pq", "sv"}));
    EXPECT_EQ(m.groupShots, o.groupShots);
    EXPECT_EQ(m.imageB64, "aQ==");
    EXPECT_EQ(m.intro, o.intro);
    EXPECT_EQ(m.mediaId, "m1");
    EXPECT_EQ(m.msgUid, "u1");
    EXPECT_EQ(m.need, o.need);
    EXPECT_EQ(m.pin, o.pin);
    EXPECT_EQ(m.poll, o.poll);
    EXPECT_EQ(m.pollClose, o.pollClose);
    EXPECT_EQ(m.powBitsUsed, 20);
    EXPECT_EQ(m.powNonce, 77);
    EXPECT_EQ(m.preview, o.preview);
    EXPECT_EQ(m.reaction, o.reaction);
    EXPECT_EQ(m.replyTo, "q1");
    EXPECT_EQ(m.roster, (std::vector<std::string>{"a", "5"}));
    EXPECT_EQ(m.rosterParticipants, (std::vector<TextMap>{{{"h", "a"}, {"n", "2"}}}));
    EXPECT_EQ(m.senderVeskId, "me");
    EXPECT_EQ(m.senderEdPub, "ed");
    EXPECT_EQ(m.senderOnion, "on");
    EXPECT_EQ(m.senderXPub, "xp");
    EXPECT_EQ(m.senderAvatar, 7);
    EXPECT_EQ(m.sticker, "cats:3:1");
    EXPECT_EQ(m.supporterBadge, "gold");
    EXPECT_EQ(m.unsend, "un1");
    EXPECT_EQ(m.vote, o.vote);
    EXPECT_EQ(m.writtenAt, 9);
    EXPECT_EQ(m.zipGlance, o.zipGlance);
}

TEST(EnvelopeReader, KeysOfOtherWritersAndTheirLimits) {
    std::string rq(kMaxRestartText, 'A');
    auto m = unwrapMessage(R"(vesk/1:{"pz":"000","m":"x","ty":1,"sp":3.7,"pg":4,"as":"seed","fs":"sig","rq":")" + rq +
                           R"(","ss":{"o":1,"a":"1700000000000"},"pp":{"v":3,"x":1},"pi":1,"zz":[1]})");
    EXPECT_EQ(m.text, "x");
    EXPECT_TRUE(m.typing);
    EXPECT_TRUE(m.pvImg);
    EXPECT_EQ(m.supportMarker, 3);
    EXPECT_EQ(m.protoGen, 4);
    EXPECT_EQ(m.addrSeed, "seed");
    EXPECT_EQ(m.faceSig, "sig");
    EXPECT_EQ(m.pqRestart, rq);
    EXPECT_EQ(m.shots, (ShotsWord{true, 1'700'000'000'000}));
    ASSERT_TRUE(m.photo);
    EXPECT_TRUE(m.photo->removed);
    EXPECT_EQ(m.photo->version, 3);
    EXPECT_FALSE(m.playsOpus);

    // Lenient keys of the wrong type are only absent.
    auto lenient = unwrapMessage(R"(vesk/1:{"m":"x","sp":"3","pg":4.5,"as":1,"fs":[],"rq":")" + rq + R"(A","pv":[1],"cp":[1]})");
    EXPECT_EQ(lenient.text, "x");
    EXPECT_FALSE(lenient.supportMarker || lenient.protoGen || lenient.addrSeed || lenient.faceSig ||
                 lenient.pqRestart || lenient.preview || lenient.caps);
    EXPECT_FALSE(lenient.rawText->starts_with("vesk/1:"));
}

TEST(EnvelopeReader, FlagsAreSetOnlyByTheInteger1) {
    struct Case {
        const char* value;
        bool set;
    };
    for (auto [value, set] : std::initializer_list<Case>{{"1", true}, {"2", false}, {"true", false}, {"\"1\"", false},
                                                         {"0", false}, {"null", false}, {"1.5", false}}) {
        auto m = unwrapMessage(std::string(R"(vesk/1:{"m":"","ge":)") + value + "}");
        EXPECT_EQ(m.endNotice, set) << value;
        EXPECT_EQ(m.rawText, "") << value;  // still read as an envelope
    }
}

TEST(EnvelopeReader, WrittenTimeIsAPositiveFiniteNumber) {
    struct Case {
        const char* value;
        std::optional<std::int64_t> at;
    };
    for (auto [value, at] : std::initializer_list<Case>{{"12.9", 12},
                                                        {"0", std::nullopt},
                                                        {"-5", std::nullopt},
                                                        {"\"5\"", std::nullopt},
                                                        {"1e300", std::nullopt},
                                                        {"18446744073709551615", std::nullopt},
                                                        {"9223372036854775807", INT64_MAX}}) {
        auto m = unwrapMessage(std::string(R"(vesk/1:{"m":"a","w":)") + value + "}");
        EXPECT_EQ(m.text, "a") << value;
        EXPECT_EQ(m.writtenAt, at) << value;
    }
}

TEST(EnvelopeReader, MalformedEnvelopesBecomePlainMessages) {
    const std::string deep = std::string(R"(vesk/1:{"m":"a","pl":)") + std::string(100, '[') + std::string(100, ']') + "}";
    for (const std::string& text : {
             std::string("vesk/1:not json"),
             std::string("vesk/1:[1,2]"),
             std::string("vesk/1:{\"m\":5}"),
             std::string("vesk/1:{\"m\":\"a\",\"u\":[]}"),
             std::string("vesk/1:{\"m\":\"a\",\"q\":{}}"),
             std::string("vesk/1:{\"m\":\"a\",\"rs\":\"a\"}"),
             std::string("vesk/1:{\"m\":\"a\",\"rp\":[{},1]}"),
             std::string("vesk/1:{\"m\":\"a\",\"ci\":\"1\"}"),
             std::string("vesk/1:{\"m\":\"a\",\"b\":1e400}"),
             std::string("vesk/1:{\"m\":\"a\",\"av\":-1e300}"),
             std::string("vesk/1:{\"m\":\"a\",\"r\":{\"u\":1}}"),
             std::string("vesk/1:{\"m\":\"a\",\"ed\":{\"m\":[]}}"),
             std::string("vesk/1:{\"m\":\"a\",\"pn\":{\"p\":\"1\"}}"),
             std::string("vesk/1:{\"m\":\"a\",\"in\":{\"h\":1}}"),
             std::string("vesk/1:{\"m\":\"a\",\"in\":{\"h\":\"h\",\"o\":\"o\",\"x\":\"x\",\"n\":5}}"),
             std::string("vesk/1:{\"m\":\"a\",\"gc\":{\"t\":1}}"),
             std::string("vesk/1:{\"m\":\"a\",\"gc\":{\"t\":\"add\",\"n\":{}}}"),
             std::string("vesk/1:{\"m\":\"a\" \"u\":\"b\"}"),
             std::string("vesk/1:{\"m\":\"\xff\"}"),
             std::string("vesk/1:{\"m\":\"a\"") + kRlo,
             deep,
         }) {
        auto m = unwrapMessage(text);
        EXPECT_EQ(m.rawText, text) << text;
        EXPECT_TRUE(m.text.starts_with("vesk/1:")) << text;
        EXPECT_FALSE(m.msgUid || m.playsOpus || m.writtenAt) << text;
    }
}

TEST(EnvelopeReader, BadSideFramesAreAbsentWithoutSpoilingTheRest) {
    auto m = unwrapMessage(
        R"(vesk/1:{"m":"a","u":"u1","vt":{"u":"p","c":1,"s":1},"pc":{"f":{}},"nd":{"u":"m","i":[]},"gs":{"o":2,"e":0,"a":"0000000000001"},)"
        R"("bl":{"h":"f2"},"pp":{"v":0},"al":{"id":"xyz","n":2,"i":0},"zg":{"n":-1},"st":"Cats:1:1","in":{"h":"","o":"o","x":"x"},"cp":["ty",1]})");
    EXPECT_EQ(m.text, "a");
    EXPECT_EQ(m.msgUid, "u1");
    EXPECT_FALSE(m.vote || m.pollClose || m.need || m.groupShots || m.drop || m.photo || m.album || m.zipGlance ||
                 m.sticker || m.intro || m.caps);
}

TEST(EnvelopeReader, EmptyInlineFramesReadAsEmptyTexts) {
    auto m = unwrapMessage(R"(vesk/1:{"ed":{},"r":{"u":"x"},"pn":{"u":"y","p":0},"gc":{}})");
    EXPECT_EQ(m.text, "");
    EXPECT_EQ(m.edit, (EditFrame{"", ""}));
    EXPECT_EQ(m.reaction, (ReactionFrame{"x", ""}));
    EXPECT_EQ(m.pin, (PinFrame{"y", false}));
    ASSERT_TRUE(m.groupControl);
    EXPECT_EQ(m.groupControl->type, "");
}

TEST(EnvelopeReader, AlbumOfPicturesWinsOverAlbumOfFiles) {
    const std::string fa = R"("fa":{"id":"bbbbbbbbbbbbbbbb","n":2,"i":1})";
    auto both = unwrapMessage(R"(vesk/1:{"al":{"id":"aaaaaaaaaaaaaaaa","n":2,"i":0},)" + fa + "}");
    EXPECT_EQ(both.album, (AlbumTag{"aaaaaaaaaaaaaaaa", 2, 0, false}));
    auto badAl = unwrapMessage(R"(vesk/1:{"al":{"id":"aaaaaaaaaaaaaaaa","n":2,"i":2},)" + fa + "}");
    EXPECT_EQ(badAl.album, (AlbumTag{"bbbbbbbbbbbbbbbb", 2, 1, true}));
}

TEST(EnvelopeReader, DirectionMarksGoExceptFromPictureAndFileBytes) {
    const std::string m = "a" + kRlo + "b";
    auto read = unwrapMessage(wrapMessage(m, {.fileB64 = "f" + kRlo, .fileName = "n" + kLrm, .imageB64 = "i" + kRlo,
                                              .msgUid = "u" + kRlo, .preview = TextMap{{"t", "p" + kRlo}},
                                              .sticker = "cats:1:1", .writtenAt = 1}));
    EXPECT_EQ(read.text, "ab");
    EXPECT_EQ(read.rawText, m);
    EXPECT_EQ(read.fileB64, "f" + kRlo);
    EXPECT_EQ(read.imageB64, "i" + kRlo);
    EXPECT_EQ(read.fileName, "n");
    EXPECT_EQ(read.msgUid, "u");
    EXPECT_EQ(read.preview, (TextMap{{"t", "p"}}));

    // "i" and "f" keep their marks at any depth, other nested texts lose them.
    auto nested = unwrapMessage("vesk/1:{\"pl\":{\"o\":[\"x" + kRlo + "\"],\"i\":\"y" + kRlo + "\"}}");
    EXPECT_EQ(nested.poll, (Json{{"o", {"x"}}, {"i", "y" + kRlo}}));

    // Every mark of the set goes; U+FEFF is no direction mark.
    const std::string all = "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
                            "\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9";
    auto marks = unwrapMessage(wrapMessage("<" + all + "\xEF\xBB\xBF>", {.writtenAt = 1}));
    EXPECT_EQ(marks.text, "<\xEF\xBB\xBF>");

    // Broken UTF-8 around a mark cannot join into a new mark once it is removed.
    auto joined = unwrapMessage("\xE2\x81" "\xE2\x81\xA6" "\xA6" "x");
    EXPECT_EQ(joined.text, "x");
}

TEST(EnvelopeReader, PlainTextsArriveAsTheyAre) {
    auto m = unwrapMessage("hello " + kRlo + "there");
    EXPECT_EQ(m.text, "hello there");
    EXPECT_EQ(m.rawText, "hello " + kRlo + "there");
    EXPECT_FALSE(m.playsOpus || m.typing || m.msgUid || m.writtenAt);
    EXPECT_EQ(unwrapMessage("vesk/2:{}").rawText, "vesk/2:{}");
}

}  // namespace
}  // namespace zenfa::wire
