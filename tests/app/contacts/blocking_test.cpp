// Blocks, tombs, seats and held names over a real everyday database and a
// real vault database, with a small stand-in for the vault router's marks.
#include <gtest/gtest.h>

#include "app/contacts/blocking.h"
#include "app/db/vesk_db.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

using test::runTask;
using test::TempFolder;

struct Router {
    std::set<std::string> keys, tombs, liveTombs, tombsGone, keeps;
    std::vector<std::pair<std::string, std::string>> seatsGone;
    bool exists = true;

    RouterMarks marks() {
        RouterMarks m;
        m.blocks = [](const std::string&) { return false; };
        m.keeps = [this](const std::string& id) { return keeps.contains(id); };
        m.keyBlocked = [this](const std::string& k) { return keys.contains(k); };
        m.tombed = [this](const std::string& id) { return tombs.contains(id); };
        m.tombedLive = [this](const std::string& id) { return liveTombs.contains(id); };
        m.vaultExists = [this] { return exists; };
        m.markTomb = [this](std::string id, bool on) -> QCoro::Task<> {
            if (!on) tombs.erase(id), liveTombs.erase(id);
            co_return;
        };
        m.queueTombGone = [this](std::string id) -> QCoro::Task<> {
            tombsGone.insert(id);
            co_return;
        };
        m.tombsGone = [this]() -> QCoro::Task<std::vector<std::string>> {
            co_return std::vector<std::string>(tombsGone.begin(), tombsGone.end());
        };
        m.clearTombsGone = [this]() -> QCoro::Task<> {
            tombsGone.clear();
            co_return;
        };
        m.queueSeatGone = [this](std::string id, std::string key) -> QCoro::Task<> {
            const std::pair pair{id, key};
            if (std::find(seatsGone.begin(), seatsGone.end(), pair) == seatsGone.end()) seatsGone.push_back(pair);
            co_return;
        };
        m.seatsGone = [this]() -> QCoro::Task<std::vector<std::pair<std::string, std::string>>> {
            co_return std::vector<std::pair<std::string, std::string>>(seatsGone);
        };
        m.clearSeatsGone = [this]() -> QCoro::Task<> {
            seatsGone.clear();
            co_return;
        };
        m.remark = [this](std::vector<std::string> k, std::vector<std::string> t) -> QCoro::Task<> {
            keys = {k.begin(), k.end()};
            tombs = liveTombs = {t.begin(), t.end()};
            co_return;
        };
        return m;
    }
};

class BlockingTest : public ::testing::Test {
protected:
    BlockingTest() {
        everyday_ = std::shared_ptr<VeskDb>(
            VeskDb::withKey(VeskContainer::everydayVault, everydayFolder_.path(), std::string(64, '1')));
        vault_ = std::shared_ptr<VeskDb>(VeskDb::withKey(VeskContainer::everydayVault, vaultFolder_.path(), std::string(64, '2')));
        liveConn_ = runTask(everyday_->open());
        vaultConn_ = runTask(vault_->open());
        hooks_.quiet = [] { return false; };
        hooks_.everyday = [this] { return everyday_.get(); };
        hooks_.openVault = [this] { return vaultOpen_ ? vault_.get() : nullptr; };
        hooks_.session = [this] { return std::make_shared<const Session>(everyday_); };
        hooks_.router = router_.marks();
    }
    ~BlockingTest() override {
        everyday_->close();
        vault_->close();
    }
    static void contact(sql::Connection& c, const std::string& id, int accepted, int blocked,
                        std::optional<std::string> nickname = std::nullopt, std::int64_t seen = 0) {
        c.execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted, blocked, nickname) "
                  "VALUES (?, '', '', 0, ?, ?, ?, ?)",
                  {id, seen, accepted, blocked, nickname ? sql::Value(*nickname) : sql::Value()});
    }

    TempFolder everydayFolder_, vaultFolder_;
    TestClock clock_;
    ScopedClock scoped_{clock_};
    std::shared_ptr<VeskDb> everyday_, vault_;
    DbHandle liveConn_, vaultConn_;
    Router router_;
    BlockingHooks hooks_;
    bool vaultOpen_ = false;
};

TEST_F(BlockingTest, KeysMatchTrimmedAndLowerCased) {
    liveConn_->execute("INSERT INTO blocked_keys (x, at) VALUES (?, 1)", {std::string(64, 'a')});
    Blocking blocking(hooks_);
    EXPECT_FALSE(runTask(blocking.keyBlockedHere("   ")));
    EXPECT_TRUE(runTask(blocking.keyBlockedHere("  " + std::string(64, 'A') + "\n")));
    EXPECT_FALSE(runTask(blocking.keyBlockedHere(std::string(64, 'b'))));
    router_.keys.insert(std::string(64, 'b'));  // blocked inside the shut vault
    EXPECT_TRUE(runTask(blocking.keyBlockedHere(std::string(64, 'B'))));
}

TEST_F(BlockingTest, ShutVaultTombsCountForArrivalsOnly) {
    router_.tombs = router_.liveTombs = {"tom-bed-one"};
    Blocking blocking(hooks_);
    EXPECT_FALSE(runTask(blocking.tombed("tom-bed-one")));
    EXPECT_TRUE(runTask(blocking.tombedArriving("tom-bed-one")));
    vaultOpen_ = true;
    EXPECT_TRUE(runTask(blocking.tombed("tom-bed-one")));
}

TEST_F(BlockingTest, TakingATombedNameWhileShutIsAppliedAtTheNextOpening) {
    vaultConn_->execute("INSERT INTO name_tombs (name, at) VALUES ('tom-bed-one', 1)");
    vaultConn_->execute("INSERT INTO blocked_keys (x, at) VALUES (?, 1)", {std::string(64, 'c')});
    router_.tombs = router_.liveTombs = {"tom-bed-one"};
    Blocking blocking(hooks_);
    runTask(blocking.untombShut("tom-bed-one"));
    EXPECT_FALSE(router_.tombs.contains("tom-bed-one"));
    EXPECT_EQ(router_.tombsGone, std::set<std::string>{"tom-bed-one"});

    runTask(blocking.marksAtOpen(*vault_));
    EXPECT_EQ(vaultConn_->scalar("SELECT COUNT(*) FROM name_tombs").asInt(), 0);
    EXPECT_TRUE(router_.tombsGone.empty());
    EXPECT_EQ(router_.keys, std::set<std::string>{std::string(64, 'c')});  // marks follow the vault
}

TEST_F(BlockingTest, SeatsOfAnEverydayChatWaitForTheShutVaultOnce) {
    Blocking blocking(hooks_);
    Session session(everyday_);
    runTask(blocking.seatsGoElsewhere(session, "not-them-one", "k", false));
    runTask(blocking.seatsGoElsewhere(session, "not-them-one", "k", false));
    EXPECT_EQ(router_.seatsGone.size(), 1u);
    router_.exists = false;
    runTask(blocking.seatsGoElsewhere(session, "not-them-two", "k", false));
    EXPECT_EQ(router_.seatsGone.size(), 1u);  // no vault at all: nothing to let go
}

TEST_F(BlockingTest, BlockedAnywhereAndHeldNames) {
    contact(*vaultConn_, "vlt-blk-one", 1, 1);
    contact(*liveConn_, "ver-ifi-ed", 1, 0);
    liveConn_->execute("UPDATE contacts SET verified = 1 WHERE vesk_id = 'ver-ifi-ed'");
    Blocking blocking(hooks_);
    EXPECT_FALSE(runTask(blocking.blockedAnywhere("vlt-blk-one")));  // the vault is shut
    vaultOpen_ = true;
    EXPECT_TRUE(runTask(blocking.blockedAnywhere("vlt-blk-one")));
    // A block that cannot be read counts as blocked.
    vault_->retire();
    EXPECT_TRUE(runTask(blocking.blockedAnywhere("anyone-at-all")));

    vaultOpen_ = false;
    router_.keeps = {"kept-by-vault"};
    EXPECT_EQ(runTask(blocking.nameHold("kept-by-vault", RowMap{{"accepted", std::int64_t(0)}})), NameHold::kept);
    EXPECT_FALSE(runTask(blocking.nameFree("kept-by-vault", std::nullopt)));
    // Releasing a name with no row does nothing.
    int forgot = 0;
    auto hooks = hooks_;
    hooks.forgetSignal = [&](std::string) -> QCoro::Task<> {
        ++forgot;
        co_return;
    };
    Blocking releasing(hooks);
    runTask(releasing.releaseName("nobody-here-yet"));
    EXPECT_EQ(forgot, 0);
}

TEST_F(BlockingTest, BlockedContactsListAcceptedFirstThenTheRest) {
    contact(*liveConn_, "zz-late-seen", 1, 1, "Zed", 10);
    contact(*liveConn_, "aa-soon-seen", 1, 1, "Ann", 20);
    contact(*liveConn_, "mm-req-uest", 0, 1, "Req");
    contact(*liveConn_, "bb-not-blocked", 1, 0, "Bob", 30);
    contact(*liveConn_, "cc-req-two", 0, 1);
    Blocking blocking(hooks_);
    const auto list = runTask(blocking.blockedContacts());
    const std::vector<std::pair<std::string, std::optional<std::string>>> want = {
        {"aa-soon-seen", "Ann"}, {"zz-late-seen", "Zed"}, {"cc-req-two", std::nullopt}, {"mm-req-uest", "Req"}};
    EXPECT_EQ(list, want);
}

}  // namespace
}  // namespace zenfa
