// Profile photo rows: slices joined into a photo under the version rule and
// the pause between photos, removals, picked photos, and the bookkeeping of
// owing the own photo to each contact.
#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/db/rows/photo_rows.h"
#include "rows_fixture.h"

namespace zenfa::test {
namespace {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

class PhotoRowsTest : public RowsTest {
protected:
    // A stand-in for the photo checks: pictures starting "ok" pass, cleaned
    // by dropping their last byte; anything else is not a photo.
    PhotoRowsTest() {
        receivedPhotoPreparer() = [](const Bytes& bytes) -> std::optional<Bytes> {
            if (bytes.size() < 3 || bytes[0] != 'o' || bytes[1] != 'k') return std::nullopt;
            return Bytes(bytes.begin(), bytes.end() - 1);
        };
    }
    ~PhotoRowsTest() override { receivedPhotoPreparer() = nullptr; }

    bool slice(const std::string& id, std::int64_t version, std::int64_t index, std::int64_t count,
               const std::string& text) {
        PhotoSlice frame{version, index, count, bytesOf(text)};
        return run(db().takePhotoSlice(id, std::move(frame)));
    }
    std::optional<Bytes> theirs(const std::string& id) { return run(db().photosOf(id)).theirs; }
    std::int64_t parts(const std::string& id) { return count("photo_parts", "vesk_id = ?", {id}); }
};

TEST_F(PhotoRowsTest, SlicesJoinIntoAPhotoUnderTheVersionRule) {
    addContact("p");
    std::int64_t v = now();
    EXPECT_FALSE(slice("p", v, 1, 2, "B!"));
    EXPECT_EQ(parts("p"), 1);
    EXPECT_TRUE(slice("p", v, 0, 2, "okA"));
    EXPECT_EQ(theirs("p"), bytesOf("okAB"));
    EXPECT_EQ(run(db().photosOf("p")).theirVer, v);
    EXPECT_EQ(parts("p"), 0);

    advance(700'000);
    EXPECT_FALSE(slice("p", v, 0, 1, "okC!"));                 // not above their_ver
    EXPECT_FALSE(slice("p", now() + 2 * 86'400'000, 0, 1, "okC!"));  // more than a day ahead
    EXPECT_EQ(parts("p"), 0);
    EXPECT_EQ(theirs("p"), bytesOf("okAB"));

    // An older version's slice is refused while a newer one is arriving; a
    // slice with another count discards the stored ones of that version.
    addContact("q");
    EXPECT_FALSE(slice("q", 7, 0, 4, "x"));
    EXPECT_FALSE(slice("q", 7, 1, 4, "x"));
    EXPECT_FALSE(slice("q", 5, 2, 4, "x"));
    EXPECT_EQ(count("photo_parts", "vesk_id = 'q' AND ver = 5"), 0);
    EXPECT_FALSE(slice("q", 7, 0, 3, "okx"));
    EXPECT_EQ(parts("q"), 1);
    EXPECT_EQ(value("SELECT total FROM photo_parts WHERE vesk_id = 'q'").asInt(), 3);
}

TEST_F(PhotoRowsTest, APhotoSoonAfterTheLastWaitsForTheSweep) {
    addContact("p");
    EXPECT_TRUE(slice("p", now(), 0, 1, "okA!"));
    advance(300'000);
    std::int64_t v2 = now();
    EXPECT_FALSE(slice("p", v2, 0, 1, "okB!"));
    EXPECT_EQ(parts("p"), 1);
    EXPECT_FALSE(run(db().takeWaitingPhotos()));
    EXPECT_EQ(theirs("p"), bytesOf("okA"));
    advance(301'000);
    EXPECT_TRUE(run(db().takeWaitingPhotos()));
    EXPECT_EQ(theirs("p"), bytesOf("okB"));
    EXPECT_EQ(parts("p"), 0);
    EXPECT_FALSE(run(db().takeWaitingPhotos()));  // taken once
}

TEST_F(PhotoRowsTest, CompletedPhotosThatMayNotBeKeptLoseTheirSlices) {
    struct Case {
        int accepted;
        int blocked;
        std::string bytes;
    };
    for (const Case& c : {Case{0, 0, "okA!"}, Case{1, 1, "okA!"}, Case{1, 0, "jpeg?"}}) {
        SCOPED_TRACE(c.bytes + std::to_string(c.accepted) + std::to_string(c.blocked));
        exec("DELETE FROM contacts");
        addContact("p", c.accepted, c.blocked);
        EXPECT_FALSE(slice("p", now(), 0, 1, c.bytes));
        EXPECT_EQ(parts("p"), 0);
        EXPECT_FALSE(theirs("p").has_value());
    }
    // Without the photo checks installed nothing is taken.
    receivedPhotoPreparer() = nullptr;
    EXPECT_FALSE(slice("p", now(), 0, 1, "okA!"));
    EXPECT_FALSE(theirs("p").has_value());
}

TEST_F(PhotoRowsTest, AFailedPreparationKeepsTheSlices) {
    addContact("p");
    receivedPhotoPreparer() = [](const Bytes&) -> std::optional<Bytes> { throw std::runtime_error("decoder"); };
    EXPECT_THROW(slice("p", now(), 0, 1, "okA!"), std::runtime_error);
    EXPECT_EQ(parts("p"), 1);
}

TEST_F(PhotoRowsTest, RemovalsFollowTheVersionRule) {
    addContact("p");
    std::int64_t v = now();
    EXPECT_TRUE(slice("p", v, 0, 1, "okA!"));
    EXPECT_FALSE(run(db().takePhotoDrop("p", v)));
    EXPECT_TRUE(theirs("p").has_value());
    EXPECT_TRUE(run(db().takePhotoDrop("p", v + 1)));
    EXPECT_FALSE(theirs("p").has_value());
    EXPECT_EQ(run(db().photosOf("p")).theirVer, v + 1);

    // A contact without a photo, even a request: false, the version is kept.
    addContact("r", 0);
    EXPECT_FALSE(run(db().takePhotoDrop("r", 40)));
    EXPECT_EQ(run(db().photosOf("r")).theirVer, 40);
    EXPECT_FALSE(slice("r", 30, 0, 1, "okA!"));
}

TEST_F(PhotoRowsTest, PickedPhotosWinAndPhotosShowPerContact) {
    EXPECT_FALSE(run(db().setMinePhoto("ghost", bytesOf("m"))));
    EXPECT_EQ(count("contact_photos"), 0);
    addContact("p");
    addContact("q");
    addContact("n");
    EXPECT_TRUE(slice("p", now(), 0, 1, "okP!"));
    EXPECT_TRUE(slice("q", now(), 0, 1, "okQ!"));
    EXPECT_TRUE(run(db().setMinePhoto("p", bytesOf("mine"))));
    EXPECT_TRUE(run(db().setMinePhoto("n", std::nullopt)));
    EXPECT_EQ(count("contact_photos", "vesk_id = 'n'"), 0);
    exec("UPDATE contacts SET shots_on = 1, shots_can = 1");  // no rule holds on the computer build

    auto shown = run(db().contactPhotos());
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown["p"], bytesOf("mine"));
    EXPECT_EQ(shown["q"], bytesOf("okQ"));

    run(db().dropPhotosOf("q"));
    EXPECT_FALSE(theirs("q").has_value());
    EXPECT_EQ(run(db().contactPhotos()).count("q"), 0u);

    EXPECT_FALSE(run(db().myPhoto()).has_value());
    run(db().putMyPhoto(12, bytesOf("me")));
    EXPECT_EQ(run(db().myPhoto())->photo, bytesOf("me"));
    run(db().putMyPhoto(13, std::nullopt));
    auto own = run(db().myPhoto());
    EXPECT_EQ(own->ver, 13);
    EXPECT_FALSE(own->photo.has_value());
}

TEST_F(PhotoRowsTest, StaleSlicesAreSweptAfterFourteenDays) {
    addContact("p");
    EXPECT_FALSE(slice("p", now(), 0, 2, "okA"));
    run(db().dropStalePhotoParts(now() + 1'209'600'000));
    EXPECT_EQ(parts("p"), 1);
    run(db().dropStalePhotoParts(now() + 1'209'600'001));
    EXPECT_EQ(parts("p"), 0);
}

TEST_F(PhotoRowsTest, OwingStampsRiseAndANewVersionWaitsTwelveMinutes) {
    addContact("p");
    // The clock stands 30 s into a minute so that the minute's value is known.
    advance(60'000 - now() % 60'000 + 30'000);
    std::int64_t minute = now() - 30'000;
    run(db().owePhoto("p", 5, 0));
    EXPECT_EQ(value("SELECT stamp FROM photo_peers").asInt(), minute);
    run(db().owePhoto("p", 6, 0));
    EXPECT_EQ(value("SELECT stamp FROM photo_peers").asInt(), minute + 1);
    run(db().owePhoto("p", std::nullopt, 0));
    EXPECT_EQ(value("SELECT stamp FROM photo_peers").asInt(), minute + 1);
    EXPECT_TRUE(value("SELECT want FROM photo_peers").isNull());

    // Given version 6 five minutes ago: version 7 waits at least 7 more minutes, no photo does not.
    run(db().owePhoto("p", 6, 0));
    std::int64_t stamp = value("SELECT stamp FROM photo_peers").asInt();
    run(db().photoSent("p", 6, stamp));
    EXPECT_EQ(value("SELECT held FROM photo_peers").asInt(), 6);
    advance(300'000);
    run(db().owePhoto("p", 7, now() + 30'000));
    EXPECT_GE(value("SELECT next_at FROM photo_peers").asInt(), now() + 420'000);
    run(db().owePhoto("p", 0, now() + 30'000));
    EXPECT_EQ(value("SELECT next_at FROM photo_peers").asInt(), now() + 30'000);
}

TEST_F(PhotoRowsTest, SendResultsApplyOnlyToTheStateTheyBeganFrom) {
    addContact("p");
    run(db().owePhoto("p", 5, 0));
    std::int64_t begun = value("SELECT stamp FROM photo_peers").asInt();
    run(db().photoLater("p", begun, 1'000));
    EXPECT_EQ(value("SELECT tries FROM photo_peers").asInt(), 1);
    run(db().owePhoto("p", 6, 0));  // changed during the send
    run(db().photoSent("p", 5, begun));
    run(db().photoLater("p", begun, 99));
    auto due = run(db().duePhotoPeers(now()));
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].want, std::optional<std::int64_t>(6));
    EXPECT_EQ(due[0].held, 0);
    EXPECT_EQ(due[0].tries, 0);
    run(db().photoSent("p", 6, due[0].stamp));
    EXPECT_TRUE(run(db().duePhotoPeers(now())).empty());
    EXPECT_EQ(value("SELECT sent_at FROM photo_peers").asInt(), now());
}

TEST_F(PhotoRowsTest, OnlyTheNewsOfNoPhotoGoesOffTheMainIdentityOrToSupportChats) {
    exec("CREATE TABLE IF NOT EXISTS support_chats (vesk_id TEXT PRIMARY KEY, first_at INTEGER NOT NULL, "
         "state TEXT NOT NULL DEFAULT 'open', alerted_at INTEGER)");
    addContact("main");
    addContact("other");
    addContact("help");
    exec("UPDATE contacts SET ident = 2 WHERE vesk_id = 'other'");
    exec("INSERT INTO support_chats (vesk_id, first_at) VALUES ('help', 0)");
    for (const char* id : {"main", "other", "help", "gone"}) run(db().owePhoto(id, 9, 500));
    run(db().owePhoto("main", 9, 300));
    auto ids = [&](std::int64_t at) {
        std::vector<std::string> out;
        for (const auto& p : run(db().duePhotoPeers(at))) out.push_back(p.id);
        return out;
    };
    EXPECT_EQ(ids(1'000), std::vector<std::string>{"main"});
    EXPECT_EQ(run(db().nextPhotoDue()), std::optional<std::int64_t>(300));
    for (const char* id : {"other", "help", "gone"}) run(db().owePhoto(id, 0, 200));
    auto due = ids(250);
    std::sort(due.begin(), due.end());
    EXPECT_EQ(due, (std::vector<std::string>{"gone", "help", "other"}));
    EXPECT_EQ(ids(1'000).back(), "main");  // earliest first
    EXPECT_EQ(run(db().nextPhotoDue()), std::optional<std::int64_t>(200));
}

TEST_F(PhotoRowsTest, PeopleCarryTheirFactsAndPeerRows) {
    addContact(" DEV:team ");
    addContact("p");
    addContact("r", 0, 1);
    exec("UPDATE contacts SET back_paired = 1, caps = 'ty,pp' WHERE vesk_id = 'p'");
    exec("UPDATE contacts SET caps = 'ppx' WHERE vesk_id = 'r'");
    run(db().owePhoto("p", 4, 77));
    std::map<std::string, PhotoPerson> byId;
    for (auto& person : run(db().photoPeople())) byId[person.peer.id] = person;
    ASSERT_EQ(byId.size(), 3u);
    EXPECT_TRUE(byId[" DEV:team "].facts.devChat);
    const auto& p = byId["p"];
    EXPECT_TRUE(p.facts.accepted && p.facts.backPaired && p.facts.takesPhotos && p.facts.mainIdentity);
    EXPECT_FALSE(p.facts.devChat || p.facts.blocked || p.facts.supportChat);
    EXPECT_EQ(p.peer.want, std::optional<std::int64_t>(4));
    EXPECT_EQ(p.peer.nextAt, 77);
    const auto& r = byId["r"];
    EXPECT_TRUE(r.facts.blocked);
    EXPECT_FALSE(r.facts.accepted || r.facts.takesPhotos);
    EXPECT_FALSE(r.peer.want.has_value());
}

TEST_F(PhotoRowsTest, AStagedCopyOwesNothingAndHoldsNoVersion) {
    addContact("p");
    run(db().owePhoto("p", 4, 0));
    run(db().photoLater("p", value("SELECT stamp FROM photo_peers").asInt(), 0));
    RowSql rows(db().held());
    photosUnsentInCopy(rows);
    auto row = conn().query("SELECT held, want, tries FROM photo_peers").at(0);
    EXPECT_EQ(row.at("held").asInt(), -1);
    EXPECT_TRUE(row.at("want").isNull());
    EXPECT_EQ(row.at("tries").asInt(), 0);

    exec("DROP TABLE photo_peers");
    EXPECT_NO_THROW(photosUnsentInCopy(rows));
}

}  // namespace
}  // namespace zenfa::test
