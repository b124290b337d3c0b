// The exchange of profile photos with contacts: who is owed the own photo or
// its removal, the frames of a send and the back-off of failed ones, the send
// timer, and contacts' slices and removals taken in (or left alone).
#include <algorithm>
#include <memory>

#include "app/db/rows/row_sql.h"
#include "app/receive/photo_book.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "receive_fixture.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa::test {
namespace {

Bytes filled(std::size_t n, std::uint8_t b = 7) { return Bytes(n, b); }

TEST(PhotoSlices, CutIntoAtMostEightSlicesOfTwelveKilobytes) {
    struct Case {
        std::size_t size;
        std::size_t slices;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{12'288, 1}, Case{12'289, 2}, Case{98'304, 8},
                         Case{98'305, 0}}) {
        Bytes photo(c.size);
        for (std::size_t i = 0; i < c.size; ++i) photo[i] = std::uint8_t(i * 31);
        const auto frames = photoSlicesOf(photo, 42);
        ASSERT_EQ(frames.size(), c.slices) << c.size;
        Bytes joined;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].version, 42);
            EXPECT_EQ(frames[i].index, std::int64_t(i));
            EXPECT_EQ(frames[i].count, std::int64_t(c.slices));
            // Each slice passes the reader's own rules.
            EXPECT_EQ(wire::PhotoFrame::fromWire(frames[i].toWire()), frames[i]) << c.size;
            joined.insert(joined.end(), frames[i].bytes.begin(), frames[i].bytes.end());
        }
        if (c.slices) {
            EXPECT_EQ(joined, photo);
        }
    }
}

// What a contact row says that decides whether it gets the own photo.
struct Facts {
    int accepted = 1, backPaired = 1, blocked = 0, ident = 0;
    std::string caps = "ty,pp";
    bool support = false;
};

// One everyday-like database (not quiet) as the everyday database and the
// session, an application state over it, and the test clock.
class PhotoExchangeTest : public ::testing::Test {
protected:
    PhotoExchangeTest() {
        db = VeskDb::withKey(VeskContainer::everydayVault, folder.path(), std::string(64, 'd'));
        setEverydayDb(db);
        setCurrentSession(std::make_shared<const Session>(db));
        photos().photoRandom = [this](std::int64_t bound) { return std::min(bound - 1, random); };
        photos().photoWire = [this](std::string peer, std::string envelope, SendOneOptions how) -> QCoro::Task<bool> {
            sent.push_back({peer, wire::unwrapMessage(std::string_view(envelope).substr(0)), how.takeBack});
            co_return wireAnswers;
        };
        photos().photoFit = [](const Bytes& b) -> std::optional<Bytes> {
            if (b.empty()) return std::nullopt;
            return b;
        };
        // Received pictures starting with 'J' pass the checks unchanged.
        receivedPhotoPreparer() = [](const Bytes& b) -> std::optional<Bytes> {
            if (b.empty() || b[0] != 'J') return std::nullopt;
            return b;
        };
    }
    ~PhotoExchangeTest() override {
        photos().stopPhotos();
        receivedPhotoPreparer() = nullptr;
        setCurrentSession(nullptr);
        setEverydayDb(nullptr);
        db->close();
    }

    AppStatePhotos& photos() { return state.receive().photos(); }
    sql::Connection& conn() { return *runTask(db->open()); }
    void exec(const std::string& text, const sql::Params& params = {}) { conn().execute(text, params); }
    sql::Value value(const std::string& text, const sql::Params& params = {}) { return conn().scalar(text, params); }
    std::int64_t now() const { return clock.nowMs(); }

    void contact(const std::string& id, Facts f = {}) {
        exec("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted, back_paired, blocked, "
             "ident, caps) VALUES (?, '', '', 1, 1, ?, ?, ?, ?, ?)",
             {id, f.accepted, f.backPaired, f.blocked, f.ident, f.caps});
        if (f.support) exec("INSERT INTO support_chats (vesk_id, first_at) VALUES (?, 1)", {id});
    }
    void own(std::int64_t ver, std::optional<Bytes> photo) { runTask(db->putMyPhoto(ver, std::move(photo))); }
    void sweep() { runTask(photos()._photoSweepNow()); }
    void sendDue() { runTask(photos().photoSendDue()); }

    // The photo_peers row of a contact: none when it has none.
    struct Row {
        std::int64_t held = 0;
        std::optional<std::int64_t> want;
        std::int64_t stamp = 0, nextAt = 0, tries = 0, sentAt = 0;
    };
    std::optional<Row> row(const std::string& id) {
        auto r = RowSql(runTask(db->open())).one("SELECT * FROM photo_peers WHERE vesk_id = ?", {id});
        if (!r) return std::nullopt;
        return Row{rowInt(*r, "held"), rowIntOr(*r, "want"), rowInt(*r, "stamp"), rowInt(*r, "next_at"),
                   rowInt(*r, "tries"), rowInt(*r, "sent_at")};
    }
    std::optional<std::int64_t> want(const std::string& id) {
        auto r = row(id);
        return r ? r->want : std::nullopt;
    }

    // The frame as a contact's envelope brings it.
    static wire::UnwrappedMessage frameOf(wire::PhotoFrame frame, std::optional<std::string> group = std::nullopt) {
        Json object = Json::object();
        object["pp"] = frame.toWire();
        if (group) object["g"] = *group;
        return wire::unwrapMessage(std::string(wire::kEnvelopePrefix) + dumpJson(object));
    }
    void take(const std::string& id, const wire::PhotoFrame& frame, VeskDb* into = nullptr,
              std::optional<std::string> group = std::nullopt) {
        runTask(photos()._takePhoto(id, frameOf(frame, group), into ? into : db.get()));
    }
    std::optional<Bytes> theirs(const std::string& id, VeskDb* in = nullptr) {
        return runTask((in ? in : db.get())->photosOf(id)).theirs;
    }

    struct Sent {
        std::string peer;
        wire::UnwrappedMessage message;
        bool takeBack = false;
    };

    TempFolder folder;
    TestClock clock;
    ScopedClock scoped{clock};
    std::shared_ptr<VeskDb> db;
    AppState state{&realEngine()};
    std::int64_t random = 0;
    bool wireAnswers = true;
    std::vector<Sent> sent;
};

TEST_F(PhotoExchangeTest, OwesThePhotoOnlyToEligibleContactsAndARemovalToOthersHoldingIt) {
    struct Case {
        const char* id;
        Facts facts;
        bool gets;
    };
    const std::vector<Case> cases = {
        {"ok", {}, true},
        {"unaccepted", {.accepted = 0}, false},
        {"notBack", {.backPaired = 0}, false},
        {"blocked", {.blocked = 1}, false},
        {"otherIdent", {.ident = 1}, false},
        {"noCaps", {.caps = "ty,gs"}, false},
        {"support", {.support = true}, false},
        {"dev:x", {}, false},
    };
    for (const auto& c : cases) contact(c.id, c.facts);
    const std::int64_t ver = now();
    own(ver, filled(100));
    random = 269'999;
    sweep();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        if (!c.gets) {
            EXPECT_EQ(want(c.id), std::nullopt);
            continue;
        }
        EXPECT_EQ(want(c.id), ver);
        EXPECT_EQ(row(c.id)->nextAt, now() + 30'000 + 269'999);  // at most 5 min away
        EXPECT_EQ(row(c.id)->tries, 0);
    }
    EXPECT_TRUE(photos().photoSendArmed());

    // Every contact held the photo already: only those that may not see it
    // are owed its removal.
    exec("INSERT OR REPLACE INTO photo_peers (vesk_id, held, stamp) SELECT vesk_id, ?, 1 FROM contacts", {ver});
    sweep();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(want(c.id), c.gets ? std::nullopt : std::optional<std::int64_t>(0));
    }
}

TEST_F(PhotoExchangeTest, TheTimerSendsOwedSlicesAndMarksThemHeld) {
    contact("ok");
    contact("x", {.blocked = 1});
    exec("INSERT INTO photo_peers (vesk_id, held, stamp) VALUES ('x', 5, 1)");
    Bytes photo(20'000);
    for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = std::uint8_t(i);
    const std::int64_t ver = now();
    own(ver, photo);
    random = 0;
    sweep();
    ASSERT_TRUE(photos().photoSendArmed());
    const std::int64_t stamp = row("ok")->stamp;
    EXPECT_EQ(stamp, now() - now() % 60'000);

    clock.advance(Millis(29'000));
    EXPECT_TRUE(sent.empty());
    clock.advance(Millis(1'000));
    ASSERT_TRUE(spinUntil([&] { return !want("ok") && !want("x"); }));

    // Two slices for the contact, then a removal to the blocked one.
    ASSERT_EQ(sent.size(), 3u);
    Bytes joined;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i].peer, "ok");
        EXPECT_FALSE(sent[i].takeBack);
        ASSERT_TRUE(sent[i].message.photo);
        EXPECT_EQ(sent[i].message.photo->version, stamp);
        EXPECT_EQ(sent[i].message.photo->index, i);
        EXPECT_EQ(sent[i].message.writtenAt, sent[0].message.writtenAt);
        joined.insert(joined.end(), sent[i].message.photo->bytes.begin(), sent[i].message.photo->bytes.end());
    }
    EXPECT_EQ(joined, photo);
    EXPECT_EQ(sent[2].peer, "x");
    EXPECT_TRUE(sent[2].takeBack);
    ASSERT_TRUE(sent[2].message.photo);
    EXPECT_TRUE(sent[2].message.photo->removed);
    EXPECT_EQ(row("ok")->held, ver);
    EXPECT_EQ(row("ok")->sentAt, now());
    EXPECT_EQ(row("x")->held, 0);
    EXPECT_FALSE(photos().photoSendArmed());

    // A new photo soon after waits until 12 minutes after the last send.
    clock.advance(Millis(60'000));
    own(now(), filled(10));
    sweep();
    EXPECT_EQ(row("ok")->nextAt, row("ok")->sentAt + 720'000);
}

TEST_F(PhotoExchangeTest, FailedSendsBackOffAndAnOversizedPhotoNeverLeaves) {
    contact("ok");
    own(now(), filled(98'305));  // one byte more than 8 slices
    sweep();
    const std::int64_t stamp = row("ok")->stamp;
    // The wait after each failure, at the low end of its +-10 %.
    const std::int64_t waits[] = {108'000, 540'000, 1'620'000, 6'480'000, 19'440'000, 19'440'000};
    for (std::int64_t tries = 0; tries < 6; ++tries) {
        SCOPED_TRACE(tries);
        clock.advance(Millis(std::max<std::int64_t>(0, row("ok")->nextAt - now())));
        sendDue();
        EXPECT_EQ(row("ok")->tries, tries + 1);
        EXPECT_EQ(row("ok")->nextAt, now() + waits[tries]);
        EXPECT_EQ(row("ok")->stamp, stamp);
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(photos().photoSendArmed());  // armed for the next try

    // A send that fails partway: the high end of the spread.
    own(now(), filled(30'000));
    sweep();
    EXPECT_EQ(row("ok")->tries, 0);
    wireAnswers = false;
    random = 1'000'000;
    clock.advance(Millis(row("ok")->nextAt - now()));
    sendDue();
    EXPECT_EQ(sent.size(), 1u);  // stops at the first refused frame
    EXPECT_EQ(row("ok")->nextAt, now() + 132'000);
    EXPECT_TRUE(want("ok").has_value());
}

TEST_F(PhotoExchangeTest, APhotoReplacedBeforeItWentIsNotSentAndTheNewOneIsOwed) {
    contact("ok");
    ASSERT_TRUE(runTask(photos().setMyPhoto(filled(50, 1))));
    ASSERT_TRUE(spinUntil([&] { return want("ok").has_value(); }));
    const std::int64_t first = *want("ok");
    EXPECT_FALSE(runTask(photos().setMyPhoto(Bytes{})));  // not a picture

    // Set again (a new version) without a sweep: the owed one is stale.
    clock.advance(Millis(1'000));
    own(now(), filled(50, 2));
    EXPECT_FALSE(runTask(photos()._sendPhotoTo("ok", first, row("ok")->stamp)));
    EXPECT_TRUE(sent.empty());
    ASSERT_TRUE(spinUntil([&] { return want("ok") == now(); }));

    // Removing it owes nothing to a contact that holds none yet, and setting
    // it again owes the newest.
    runTask(photos().removeMyPhoto());
    ASSERT_TRUE(spinUntil([&] { return !want("ok").has_value(); }));
    clock.advance(Millis(1'000));
    ASSERT_TRUE(runTask(photos().setMyPhoto(filled(50, 3))));
    ASSERT_TRUE(spinUntil([&] { return want("ok") == now(); }));
}

TEST_F(PhotoExchangeTest, NothingIsSweptOrSentWhileSendingIsHeld) {
    contact("ok");
    own(now(), filled(10));
    state.outbox().decoyHold = true;
    sweep();
    EXPECT_FALSE(row("ok"));
    EXPECT_FALSE(photos().photoSendArmed());
    state.outbox().decoyHold = false;
    sweep();
    ASSERT_TRUE(photos().photoSendArmed());

    state.wipeBegun = true;
    runTask(photos()._photoArm());
    EXPECT_FALSE(photos().photoSendArmed());
    EXPECT_FALSE(runTask(photos()._sendPhotoTo("ok", *want("ok"), row("ok")->stamp)));
    EXPECT_FALSE(runTask(photos()._sendPhotoTo("dev:x", 0, 1)));
    EXPECT_TRUE(sent.empty());
}

wire::PhotoFrame slice(std::int64_t v, std::int64_t i, std::int64_t n, Bytes bytes) {
    wire::PhotoFrame f;
    f.version = v;
    f.index = i;
    f.count = n;
    f.bytes = std::move(bytes);
    return f;
}
wire::PhotoFrame removal(std::int64_t v) {
    wire::PhotoFrame f;
    f.removed = true;
    f.version = v;
    return f;
}

TEST_F(PhotoExchangeTest, SlicesAreTakenIntoTheBookAndARemovalClearsIt) {
    contact("pal");
    const Bytes a = {'J', 'a'}, b = {'b', 'b'};
    const std::int64_t v = now();
    take("pal", slice(v, 1, 2, b));
    EXPECT_FALSE(theirs("pal"));
    take("pal", slice(v, 0, 2, a));
    EXPECT_EQ(theirs("pal"), (Bytes{'J', 'a', 'b', 'b'}));
    ASSERT_TRUE(photoBook().has("pal"));
    EXPECT_EQ(*photoBook().of("pal"), (Bytes{'J', 'a', 'b', 'b'}));

    take("pal", removal(v));  // not newer
    EXPECT_TRUE(theirs("pal"));
    take("pal", removal(v + 1));
    EXPECT_FALSE(theirs("pal"));
    EXPECT_FALSE(photoBook().has("pal"));
}

TEST_F(PhotoExchangeTest, AnArrivalWithAPhotoObjectIsTakenAndFilesNoMessage) {
    contact("pal");
    Json object = Json::object();
    object["pp"] = slice(now(), 0, 1, {'J', 'w'}).toWire();
    object["w"] = now();
    const std::string text = std::string(wire::kEnvelopePrefix) + dumpJson(object);
    ArrivalOptions options;
    options.into = db.get();
    runTask(state.receive().arrivals().applyIncomingPayload("pal", wire::unwrapMessage(text), text, options));
    EXPECT_EQ(theirs("pal"), (Bytes{'J', 'w'}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM messages").asInt(), 0);
}

// A peer's first frame since the user added it pairs it back once: that is
// when the own photo and the waiting outbox go to it. A delivery receipt is
// not such a frame.
TEST_F(PhotoExchangeTest, APeersFirstFramePairsItBackOnce) {
    contact("pal", {.backPaired = 0});
    std::vector<std::string> added;
    state.receive().hooks.addedBack = [&](const std::string& peer, VeskDb& into, bool oneToOne) {
        added.push_back(peer + (&into == db.get() ? "" : " elsewhere") + (oneToOne ? "" : " in a group"));
    };
    const auto arrive = [&](Json object) {
        const std::string text = std::string(wire::kEnvelopePrefix) + dumpJson(object);
        ArrivalOptions options;
        options.into = db.get();
        runTask(state.receive().arrivals().applyIncomingPayload("pal", wire::unwrapMessage(text), text, options));
    };
    arrive(Json{{"dr", "uid1"}});
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(value("SELECT back_paired FROM contacts WHERE vesk_id = 'pal'").asInt(), 0);

    for (int i = 0; i < 2; ++i) arrive(Json{{"pp", slice(now() + i, 0, 1, {'J', 'w'}).toWire()}, {"w", now()}});
    EXPECT_EQ(added, (std::vector<std::string>{"pal"}));
    EXPECT_EQ(value("SELECT back_paired FROM contacts WHERE vesk_id = 'pal'").asInt(), 1);
}

TEST_F(PhotoExchangeTest, FramesFromGroupsDevelopersStrangersOrIntoQuietContainersAreIgnored) {
    contact("pal");
    contact("stranger", {.accepted = 0});
    contact("dev:x");
    const auto whole = slice(now(), 0, 1, {'J', 'x'});
    take("pal", whole, nullptr, std::string("g1"));
    take("stranger", whole);
    take("dev:x", whole);
    for (const char* id : {"pal", "stranger", "dev:x"}) EXPECT_FALSE(theirs(id)) << id;
    EXPECT_EQ(value("SELECT COUNT(*) FROM photo_parts").asInt(), 0);

    TempFolder other;
    auto quiet = VeskDb::withKey(VeskContainer::decoyVault, other.path(), std::string(64, 'c'));
    runTask(quiet->upsertContact("pal", "", "pp", 1));
    take("pal", whole, quiet.get());
    EXPECT_FALSE(theirs("pal", quiet.get()));
    quiet->close();

    take("pal", whole);  // the same frame, filed where it may be taken
    EXPECT_TRUE(theirs("pal"));
}

TEST_F(PhotoExchangeTest, ASecondPhotoWithinTenMinutesWaitsForTheWaitTimer) {
    contact("pal");
    take("pal", slice(now(), 0, 1, {'J', '1'}));
    ASSERT_EQ(theirs("pal"), (Bytes{'J', '1'}));
    clock.advance(Millis(60'000));
    take("pal", slice(now(), 0, 1, {'J', '2'}));
    EXPECT_EQ(theirs("pal"), (Bytes{'J', '1'}));
    ASSERT_TRUE(photos().photoWaitArmed());

    clock.advance(Millis(604'000));
    EXPECT_EQ(theirs("pal"), (Bytes{'J', '1'}));
    clock.advance(Millis(1'000));
    ASSERT_TRUE(spinUntil([&] { return theirs("pal") == Bytes{'J', '2'}; }));
    ASSERT_TRUE(spinUntil([&] { return photoBook().has("pal") && *photoBook().of("pal") == Bytes{'J', '2'}; }));
    EXPECT_FALSE(photos().photoWaitArmed());
}

}  // namespace
}  // namespace zenfa::test
