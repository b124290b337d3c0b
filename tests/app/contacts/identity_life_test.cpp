// The identity lifecycle: one regeneration at a time, the moved marker and
// onboarding outside and inside the quiet container, and listening on a
// contact over a real database.
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>

#include "app/contacts/identity_life.h"
#include "app/db/vesk_db.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

using test::runTask;
using test::TempFolder;

struct Fake {
    bool quiet = false, fcLoaded = true;
    int generated = 0, listenedFc = 0;
    std::map<std::string, std::optional<std::string>> prefs;
    std::vector<std::string> notes;

    IdentityHooks hooks() {
        IdentityHooks h;
        h.quiet = [this] { return quiet; };
        h.now = [] { return std::int64_t(4242); };
        h.generateIdentity = [this]() -> QCoro::Task<std::string> {
            ++generated;
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(20);
            co_await timer;  // the engine takes a moment
            co_return std::string("new-own-id");
        };
        h.engineKeys = [] { return MainKeys{"ed", "x"}; };
        h.engineXPub = [] { return std::string(64, 'a'); };
        h.saveIdentity = [](std::string, MainKeys) -> QCoro::Task<> { co_return; };
        h.signalBootstrapped = [] { return true; };
        h.rekeySignal = [](MainKeys, std::string) -> QCoro::Task<> {
            throw std::runtime_error("no store");
            co_return;
        };
        h.firstContactLoaded = [this] { return fcLoaded; };
        h.listenFirstContact = [this] { ++listenedFc; };
        h.setPreference = [this](const std::string& k, std::optional<std::string> v) { prefs[k] = v; };
        h.note = [this](const std::string& t) { notes.push_back(t); };
        return h;
    }
};

TEST(IdentityLife, OneRegenerationAtATime) {
    Fake fake;
    IdentityLife life(fake.hooks());
    auto both = [&]() -> QCoro::Task<> {
        auto first = life.regenerateIdentity();
        auto second = life.regenerateIdentity();
        co_await std::move(first);
        co_await std::move(second);
    };
    runTask(both());
    EXPECT_EQ(fake.generated, 1);
    EXPECT_FALSE(life.regenerating());
    EXPECT_EQ(life.mainKeysForBackup().xPriv, "x");
    EXPECT_EQ(fake.listenedFc, 1);
    EXPECT_EQ(fake.notes, std::vector<std::string>{"signal rekey failed (runtime_error)"});  // and it went on

    Fake early;
    early.fcLoaded = false;
    IdentityLife before(early.hooks());
    runTask(before.regenerateIdentity());
    EXPECT_EQ(early.listenedFc, 0);
}

TEST(IdentityLife, QuietContainerChangesNothing) {
    Fake fake;
    fake.quiet = true;
    IdentityLife life(fake.hooks());
    runTask(life.regenerateIdentity());
    EXPECT_EQ(fake.generated, 0);
    EXPECT_THROW(life.mainKeysForBackup(), IdentityStateError);
    life.markMoved();
    EXPECT_TRUE(fake.prefs.empty());
    EXPECT_FALSE(life.movedAway());
    life.keepMovedToRead();
    EXPECT_TRUE(life.movedReadable());
}

TEST(IdentityLife, MovedMarkerAndOnboarding) {
    Fake fake;
    IdentityLife life(fake.hooks());
    life.markMoved();
    EXPECT_EQ(fake.prefs["moved.at"], "4242");
    EXPECT_TRUE(life.movedAway());
    life.keepMovedToRead();
    life.unmarkMoved();
    EXPECT_FALSE(fake.prefs["moved.at"]);
    EXPECT_FALSE(life.movedAway() || life.movedReadable());
    life.markOnboardingComplete();
    EXPECT_TRUE(life.onboardingDone());
    EXPECT_EQ(fake.prefs["gpush_offer"], "said");
    life.setMainKeys(MainKeys{"e", "x"});
    life.mainKeysReplaced();
    EXPECT_THROW(life.mainKeysForBackup(), IdentityStateError);
}

TEST(IdentityLife, ListeningOnAContact) {
    TempFolder folder;
    TestClock clock;
    ScopedClock scoped(clock);
    auto db = VeskDb::withKey(VeskContainer::everydayVault, folder.path(), std::string(64, '5'));
    DbHandle conn = runTask(db->open());
    auto add = [&](const std::string& id, const std::string& xpub, int blocked) {
        conn->execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted, blocked) "
                      "VALUES (?, '', ?, 0, 0, 1, ?)",
                      {id, xpub, blocked});
    };
    add("blk-no-listen", std::string(64, 'b'), 1);
    add("no-key-yet", "", 0);
    Fake fake;
    auto hooks = fake.hooks();
    hooks.now = [&] { return clock.nowMs(); };
    hooks.dbOf = [&](const std::string&) -> VeskDb& { return *db; };
    hooks.peerXPubOf = [](std::string) -> QCoro::Task<std::optional<std::string>> {
        co_return std::optional<std::string>(std::string(64, 'c'));
    };
    std::vector<std::string> listened;
    hooks.listen = [&](std::int64_t, const std::string& key, bool) { listened.push_back(key); };
    IdentityLife life(hooks);
    runTask(life.subscribePeer("blk-no-listen"));
    EXPECT_TRUE(listened.empty());
    runTask(life.subscribePeer("no-key-yet", true));
    EXPECT_EQ(listened, std::vector<std::string>{std::string(64, 'c')});
    EXPECT_EQ(conn->scalar("SELECT xpub FROM contacts WHERE vesk_id = 'no-key-yet'").asText(), std::string(64, 'c'));
    EXPECT_EQ(life.listeningKeys().at(std::string(64, 'c')), "no-key-yet");
    db->close();
}

}  // namespace
}  // namespace zenfa
