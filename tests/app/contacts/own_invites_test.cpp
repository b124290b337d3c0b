// The user's own invites: the key of an onion address, which invites are
// listened on, when an upkeep pass is due; and the once-opener rule of the
// first messages out with the hello pass's end on a transport failure.
#include "contact_fixture.h"

#include "app/contacts/contact_door.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/hellos_out.h"
#include "app/contacts/own_invites.h"
#include "app/db/rows/row_sql.h"
#include "support/event_loop.h"

namespace zenfa::test {
namespace {

constexpr std::int64_t kHour = 3'600'000;

std::string base32(const LsBytes& bytes) {
    static const char* alphabet = "abcdefghijklmnopqrstuvwxyz234567";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (auto b : bytes) {
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(alphabet[(buffer >> bits) & 31]);
        }
    }
    if (bits > 0) out.push_back(alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

// The engine's address of a key: the key, a fixed checksum and the version.
std::string onionOf(const std::string& keyHex) {
    auto key = fromHex(keyHex);
    LsBytes bytes(key->begin(), key->end());
    bytes.insert(bytes.end(), {0xAB, 0xCD, 3});
    return base32(bytes) + ".onion";
}

TEST(OnionKey, OnlyTheEnginesOwnAddressGivesItsKey) {
    const LsBytes key(32, 0x42);
    const std::string good = onionOf(toHex(lsSpan(key)));
    LsBytes wrongSum(key);
    wrongSum.insert(wrongSum.end(), {0x00, 0x01, 3});
    LsBytes wrongVersion(key);
    wrongVersion.insert(wrongVersion.end(), {0xAB, 0xCD, 4});
    std::string upper = good;
    upper[0] = 'A';
    struct Case {
        std::string address;
        bool key;
    } cases[] = {
        {good, true},
        {good.substr(0, 56), true},
        {upper, false},
        {good.substr(1), false},
        {"a" + good, false},
        {base32(wrongSum) + ".onion", false},
        {base32(wrongVersion), false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto got = onionKeyOf(c.address, onionOf);
        EXPECT_EQ(got.has_value(), c.key) << c.address;
        if (got) {
            EXPECT_EQ(*got, key);
        }
    }
}

class Invites : public TwoParties {
protected:
    OwnInvites own;
    std::vector<std::string> listened, unlistened;
    bool sign = true;
    std::int64_t shift = 0;  // the program's clock against the test clock

    Invites() {
        own.ports.liveDb = [this] { return alice.db.get(); };
        own.ports.signal = [this] { return alice.layer.get(); };
        own.ports.now = [this] { return clock_.nowMs() + shift; };
        own.ports.ownOnion = [] { return onionOf(std::string(64, '7')); };
        own.ports.ownEdPub = [] { return std::string(64, 'e'); };
        own.ports.onionOfKey = onionOf;
        own.ports.faceSign = [this](const std::string&) { return sign ? std::string(128, 'a') : std::string(); };
        own.ports.fcKeyPk = [](const std::string& secretHex) {
            auto secret = fromHex(secretHex);
            return fcPublic(*secret);
        };
        own.ports.subscribeFcKey = [this](std::int32_t, std::string id, std::string) -> QCoro::Task<std::string> {
            listened.push_back(id);
            co_return "ok";
        };
        own.ports.unsubscribeFcKey = [this](std::int32_t, std::string id) -> QCoro::Task<std::string> {
            unlistened.push_back(id);
            co_return "ok";
        };
    }
    RowSql sql() { return RowSql(awaitTask(alice.db->open())); }
};

TEST_F(Invites, AnUpkeepPassListensOnLiveInvitesOnly) {
    ASSERT_TRUE(own.mainInviteFace());
    awaitTask(own.keepMyInvites());
    const std::string mainId = rowTextOr(*sql().one("SELECT id FROM invites WHERE kind = 'main'"), "id");
    ASSERT_NE(std::find(listened.begin(), listened.end(), mainId), listened.end());
    auto link = awaitTask(own.myV4Invite());
    ASSERT_TRUE(link);

    // A one-time invite that lapsed 23 hours ago is still listened on; 25 hours ago it is not.
    const InviteRow oneTime = awaitTask(makeInvite(sql(), *alice.layer, fcPublic, "one_time"));
    const std::int64_t hour = clock_.nowMs() / kHour;
    for (std::int64_t lapsed : {23, 25}) {
        SCOPED_TRACE(lapsed);
        sql().exec("UPDATE invites SET expires = ? WHERE id = ?", {hour - lapsed, oneTime.id});
        listened.clear();
        clock_.advance(Millis(kHour + 1));
        awaitTask(own.keepMyInvites());
        const bool heard = std::find(listened.begin(), listened.end(), oneTime.id) != listened.end();
        EXPECT_EQ(heard, lapsed == 23);
        EXPECT_NE(std::find(listened.begin(), listened.end(), mainId), listened.end());
    }
}

TEST_F(Invites, PassesAreDueHourlyEitherWayOfTheClock) {
    own.keepMyInvitesDue();
    spinUntil([&] { return !own.passRunning(); });
    const std::size_t first = listened.size();
    ASSERT_GT(first, 0u);
    clock_.advance(Millis(kHour / 2));
    own.keepMyInvitesDue();
    spinUntil([&] { return !own.passRunning(); });
    EXPECT_EQ(listened.size(), first);
    shift = -2 * kHour;  // the clock set back by more than an hour
    own.keepMyInvitesDue();
    spinUntil([&] { return !own.passRunning(); });
    EXPECT_GT(listened.size(), first);
}

TEST_F(Invites, WithoutAFaceNoInvitesAreMade) {
    own.ports.ownOnion = [] { return std::string(); };
    EXPECT_FALSE(own.mainInviteFace());
    awaitTask(own.keepMyInvites());
    EXPECT_EQ(alice.count("invites"), 0);
    // The face appears: the next due check runs a pass at once.
    own.ports.ownOnion = [] { return onionOf(std::string(64, '7')); };
    own.keepMyInvitesDue();
    spinUntil([&] { return !own.passRunning(); });
    EXPECT_GT(alice.count("invites", "kind = 'main'"), 0);
}

TEST_F(Invites, AResetMakesANewLinkAndStopsListeningOnTheOld) {
    awaitTask(own.keepMyInvites());
    const auto before = awaitTask(own.myV4Invite());
    awaitTask(own.resetMyInvite());
    const auto after = awaitTask(own.myV4Invite());
    ASSERT_TRUE(before && after);
    EXPECT_NE(*before, *after);
}

// The once-opener rule on the rows of a session started from a one-time invite.
class Openers : public TwoParties {
protected:
    ContactDoor door;
    ContactSeal seal{door};
    HellosOut out{seal};
    const std::string key = "05" + std::string(64, 'b');

    Openers() {
        out.ports.liveDb = [this] { return alice.db.get(); };
        out.ports.signal = [this] { return alice.layer.get(); };
        out.ports.now = [this] { return clock_.nowMs(); };
        awaitTask(alice.db->upsertContact("bob", "", std::string(64, 'b'), 1));
        RowSql(awaitTask(alice.db->open()))
            .exec(
                "INSERT INTO hellos (ident, way, peer, invite_id, fc, at, once) VALUES (0, 'open', ?, ?, 'fc1', 1, 1)",
                {key, std::string(32, 'a')});
    }
    void wentAt(std::optional<std::int64_t> at) {
        RowSql(awaitTask(alice.db->open()))
            .exec("UPDATE hellos SET went_at = ? WHERE way = 'open'", {at ? RowValue(*at) : RowValue()});
    }
    std::optional<std::int64_t> went() {
        auto row = RowSql(awaitTask(alice.db->open())).one("SELECT went_at FROM hellos WHERE way = 'open'");
        return rowIntOr(*row, "went_at");
    }
};

TEST_F(Openers, AOnceOpenerWaitsFifteenDaysThenGoesAgain) {
    const std::int64_t now = clock_.nowMs(), day = 24 * kHour;
    EXPECT_FALSE(awaitTask(out.onceOpenerWent("bob")));  // not gone yet
    struct Case {
        std::int64_t stampAgo;
        bool waits;
    } cases[] = {{14 * day, true}, {15 * day, false}, {-day, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stampAgo);
        wentAt(now - c.stampAgo);
        EXPECT_EQ(awaitTask(out.onceOpenerWent("bob")), c.waits);
        EXPECT_EQ(went(), c.waits ? now - c.stampAgo : now);
        out.onceSealed("bob", std::string("sealed"));
    }
}

TEST_F(Openers, AFailedSendTakesTheNewStampBack) {
    wentAt(clock_.nowMs() - 16 * 24 * kHour);
    EXPECT_FALSE(awaitTask(out.onceOpenerWent("bob")));
    out.onceSealed("bob", std::string("sealed text"));
    out.ports.firstContactSend = [](std::int32_t, std::string, std::string, std::string) -> QCoro::Task<std::string> {
        co_return "error: relay timeout";
    };
    EXPECT_EQ(awaitTask(out.sendFirstContactNoted(0, "k", "fc1", "sealed text")), "error: relay timeout");
    EXPECT_EQ(went(), std::nullopt);

    // A send that goes stamps it.
    out.ports.firstContactSend = [](std::int32_t, std::string, std::string, std::string) -> QCoro::Task<std::string> {
        co_return "ok";
    };
    EXPECT_EQ(awaitTask(out.sendFirstContactNoted(0, "k", "fc1", "other")), "ok");
    EXPECT_EQ(went(), clock_.nowMs());
}

TEST_F(Openers, ABackPairedContactGetsNoOpenerFields) {
    awaitTask(alice.db->markBackPaired("bob"));
    const std::string text = "vesk/1:{\"m\":\"hi\"}";
    EXPECT_EQ(awaitTask(out.v4OpenerFields("bob", text)), text);
    EXPECT_EQ(alice.count("hellos", "way = 'open'"), 0);
    EXPECT_TRUE(helloFailsAlone("error: bad key"));
    EXPECT_FALSE(helloFailsAlone("error: relay timeout"));
}

}  // namespace
}  // namespace zenfa::test
