// The Opus word of arrivals: kept per contact and per group member, newer
// messages win, and only real messages count against a peer.
#include "core/util/json.h"
#include "receive_fixture.h"
#include "app/receive/app_state_voice.h"

namespace zenfa::test {
namespace {

TEST(OpusAfterTest, NewerMessagesWinAndOnlyRealOnesCountAgainst) {
    struct Case {
        std::int64_t old;
        bool word, real;
        std::optional<std::int64_t> written;
        std::optional<std::int64_t> want;
    };
    const std::vector<Case> cases = {
        {0, true, true, 1000, 1000},            // the first word
        {1000, false, true, 2000, -2000},       // a later real message without it: back to WAV
        {1000, false, false, 2000, std::nullopt},  // a reaction or receipt without it changes nothing
        {-2000, true, true, 1500, std::nullopt},   // an older word does not override a newer lack
        {-2000, true, false, 3000, 3000},       // a newer side frame with the word does
        {1000, true, true, 1000, std::nullopt},    // the same again
        {0, true, true, std::nullopt, 1},       // a word without a time
        {-5, true, true, std::nullopt, 1},
        {1000, true, true, std::nullopt, std::nullopt},
        {1000, false, true, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(opusAfter(c.old, c.word, c.real, c.written), c.want)
            << c.old << " " << c.word << " " << c.real << " " << c.written.value_or(0);
}

class VoiceFormatTest : public ReceiveTest {
protected:
    void SetUp() override { receive().peerOfKey["alicekey"] = "alice"; }
    void file(const std::string& envelope) {
        AppStateReceive::Msgs msgs{{alice.seal(bob, envelope), "alicekey"}};
        ASSERT_TRUE(awaitTask(receive().receiveRelay(std::move(msgs), nullptr, {}, {})).empty());
    }
    static std::string withoutWord(std::string envelope) {
        const auto body = envelope.find('{');
        Json json = Json::parse(envelope.substr(body));
        json.erase("op");
        return envelope.substr(0, body) + json.dump();
    }
    AppStateVoice& voice() { return receive().voice(); }
};

TEST_F(VoiceFormatTest, AContactGetsOpusAfterItsWordAndWavAgainAfterALaterMessageWithoutIt) {
    EXPECT_FALSE(awaitTask(voice().opusFor("alice")));
    wire::WrapOptions early;
    early.writtenAt = 1'000'000;
    file(envelope("with the word", "v1", early));
    EXPECT_TRUE(awaitTask(voice().opusFor("alice")));

    wire::WrapOptions later;
    later.writtenAt = 2'000'000;
    file(withoutWord(envelope("without it", "v2", later)));
    EXPECT_FALSE(awaitTask(voice().opusFor("alice")));
    EXPECT_EQ(bob.count("contacts", "vesk_id = 'alice' AND opus_can = -2000000"), 1);
}

TEST_F(VoiceFormatTest, AGroupTakesOpusOnlyWhenEveryOtherMemberPlaysIt) {
    receive().hooks.ownId = [] { return std::string("bob"); };
    auto& conn = bob.conn();
    conn.execute("INSERT INTO group_members (group_id, vesk_id, joined_at, opus_can) VALUES ('g', 'bob', 1, 0)");
    EXPECT_FALSE(awaitTask(voice().opusForGroup("g")));  // no other member
    conn.execute("INSERT INTO group_members (group_id, vesk_id, joined_at, opus_can) VALUES ('g', 'alice', 1, 5)");
    conn.execute("INSERT INTO group_members (group_id, vesk_id, joined_at, opus_can) VALUES ('g', 'carol', 1, 0)");
    EXPECT_FALSE(awaitTask(voice().opusForGroup("g")));  // carol never said
    wire::UnwrappedMessage word;
    word.groupId = "g";
    word.msgUid = "x";
    word.playsOpus = true;
    word.writtenAt = 7;
    awaitTask(voice().takeOpus("carol", word, bob.db.get()));
    EXPECT_TRUE(awaitTask(voice().opusForGroup("g")));
}

}  // namespace
}  // namespace zenfa::test
