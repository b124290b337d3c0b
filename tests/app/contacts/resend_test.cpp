// Sending again after a repair or a restore, over a real container database:
// the window of undelivered texts, the pacing per peer and per container and
// member, and the block and key-change stops.
#include <gtest/gtest.h>

#include "app/contacts/resend.h"
#include "app/db/vesk_db.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

using test::runTask;
using test::TempFolder;
constexpr std::int64_t kDay = 86'400'000;

TEST(ResendFrom, WeekAlwaysMonthAtMost) {
    const std::int64_t now = 100 * kDay;
    struct Case {
        std::optional<std::int64_t> since;
        std::int64_t from;
    } cases[] = {
        {std::nullopt, now - 7 * kDay},
        {now - 3 * kDay, now - 7 * kDay},
        {now - 20 * kDay, now - 20 * kDay},
        {now - 40 * kDay, now - 30 * kDay},
        {now + kDay, now - 7 * kDay},
    };
    for (const auto& c : cases) EXPECT_EQ(resendFrom(now, c.since), c.from) << c.since.value_or(-1);
}

TEST(ResendFrom, ContainerKeys) {
    EXPECT_EQ(resendFileKey(std::string(31, '0') + "2", "vesk_d.db"), "k2.db");
    EXPECT_EQ(resendFileKey(std::string(31, '0') + "4", "x"), "k4.db");
    EXPECT_EQ(resendFileKey(std::string(31, '0') + "1", "vesk.db"), "vesk.db");
}

class ResendTest : public ::testing::Test {
protected:
    ResendTest() {
        db_ = VeskDb::withKey(VeskContainer::everydayVault, folder_.path(), std::string(64, 'b'));
        conn_ = runTask(db_->open());
        hooks_.blockedAnywhere = [this](std::string peer) -> QCoro::Task<bool> { co_return blockedElsewhere_ == peer; };
        hooks_.bumpChatRev = [this](const std::string& peer) { bumped_.push_back(peer); };
        hooks_.drainOutbox = [this] { ++drains_; };
        hooks_.note = [this](const std::string& text) { notes_.push_back(text); };
    }
    ~ResendTest() override { db_->close(); }

    void contact(const std::string& id, int blocked = 0) {
        conn_->execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted, blocked) "
                       "VALUES (?, '', '', 0, 0, 1, ?)",
                       {id, blocked});
    }
    void sentText(const std::string& peer, const std::string& uid, std::int64_t sentAt, int delivered = 0) {
        conn_->execute("INSERT INTO messages (peer_id, direction, plaintext, sent_at, msg_uid, sent, delivered) "
                       "VALUES (?, 'out', 'hi', ?, ?, 1, ?)",
                       {peer, sentAt, uid, delivered});
    }
    std::int64_t waiting(const std::string& peer) {
        return conn_->scalar("SELECT COUNT(*) FROM messages WHERE peer_id = ? AND sent = 0", {peer}).asInt();
    }
    std::int64_t now() const { return clock_.nowMs(); }

    TempFolder folder_;
    TestClock clock_;
    ScopedClock scoped_{clock_};
    std::unique_ptr<VeskDb> db_;
    DbHandle conn_;
    ResendHooks hooks_;
    std::string blockedElsewhere_;
    std::vector<std::string> bumped_, notes_;
    int drains_ = 0;
};

TEST_F(ResendTest, UndeliveredOfTheWindowGoAgainOncePerTwoMinutes) {
    contact("ann-bee-cat");
    sentText("ann-bee-cat", "u-new", now() - 2 * kDay);
    sentText("ann-bee-cat", "u-old", now() - 8 * kDay);
    sentText("ann-bee-cat", "u-got", now() - kDay, 1);
    Resender resender(hooks_);
    runTask(resender.resendTo(*db_, "ann-bee-cat"));
    EXPECT_EQ(waiting("ann-bee-cat"), 1);  // only the undelivered text of the last week
    EXPECT_EQ(bumped_, std::vector<std::string>{"ann-bee-cat"});
    EXPECT_EQ(drains_, 1);

    // A second repair 90 s later finds the peer paced out, even with a wide since.
    sentText("ann-bee-cat", "u-more", now() - kDay);
    clock_.advance(Millis(90'000));
    runTask(resender.resendTo(*db_, "ann-bee-cat", std::nullopt, now() - 20 * kDay));
    EXPECT_EQ(waiting("ann-bee-cat"), 1);
    clock_.advance(Millis(30'001));
    runTask(resender.resendTo(*db_, "ann-bee-cat", std::nullopt, now() - 20 * kDay));
    EXPECT_EQ(waiting("ann-bee-cat"), 3);  // the since reached the 8-day-old text
    EXPECT_EQ(drains_, 2);
}

TEST_F(ResendTest, BlockedOrKeyChangedGetsNothingAndStaysUnpaced) {
    contact("blk-here-one", 1);
    contact("blk-else-two");
    contact("key-moved-three");
    conn_->execute("UPDATE contacts SET key_changed = 1 WHERE vesk_id = 'key-moved-three'");
    blockedElsewhere_ = "blk-else-two";
    for (const char* peer : {"blk-here-one", "blk-else-two", "key-moved-three"}) sentText(peer, peer, now() - kDay);
    Resender resender(hooks_);
    for (const char* peer : {"blk-here-one", "blk-else-two", "key-moved-three"}) {
        runTask(resender.resendTo(*db_, peer));
        EXPECT_EQ(waiting(peer), 0) << peer;
    }
    EXPECT_TRUE(resender.resentAt().empty());
    EXPECT_EQ(drains_, 0);
}

TEST_F(ResendTest, FloorOverridesTheWindowAndFutureSinceRequeuesNothing) {
    contact("pair-back-one");
    sentText("pair-back-one", "u-14", now() - 14 * kDay);
    Resender resender(hooks_);
    runTask(resender.resendTo(*db_, "pair-back-one", now() - 15 * kDay, now() + kDay));
    EXPECT_EQ(waiting("pair-back-one"), 1);
    for (const auto& n : notes_) EXPECT_EQ(n.find("unsends"), std::string::npos) << n;
}

TEST_F(ResendTest, GroupResendIsPacedPerContainerAndMember) {
    contact("mem-ber-one");
    hooks_.ownId = [] { return std::string("own-id-me"); };
    hooks_.openDbs = [this] { return std::vector<VeskDb*>{db_.get()}; };
    Resender resender(hooks_);
    runTask(resender.resendGroupsAfterRestore("mem-ber-one", true, now() - 40 * kDay));
    const std::string key = resendFileKey(db_->container().id(), db_->container().fileName()) + "|mem-ber-one";
    ASSERT_TRUE(resender.groupResentAt().contains(key));
    EXPECT_EQ(key.substr(0, 6), "k3.db|");
    // A since in the future does nothing at all.
    Resender other(hooks_);
    runTask(other.resendGroupTextsTo(*db_, "mem-ber-one", now() + 1));
    EXPECT_TRUE(other.groupResentAt().empty());
}

TEST_F(ResendTest, QuietContainerHasNoGroupResend) {
    TempFolder quietFolder;
    auto quiet = VeskDb::withKey(VeskContainer::decoyVault, quietFolder.path(), std::string(64, 'c'));
    runTask(quiet->open());
    Resender resender(hooks_);
    runTask(resender.resendGroupTextsTo(*quiet, "mem-ber-one", now() - kDay));
    EXPECT_TRUE(resender.groupResentAt().empty());
    quiet->close();
}

TEST_F(ResendTest, OwedNoteIsPacedOnlyWhenSealed) {
    int seals = 0;
    bool sealWorks = false;
    hooks_.sealResendNote = [&](std::string, std::optional<std::int64_t>) -> QCoro::Task<bool> {
        ++seals;
        co_return sealWorks;
    };
    hooks_.hiddenWhileShut = [](std::string) -> QCoro::Task<bool> { co_return true; };
    hooks_.openDbs = [] { return std::vector<VeskDb*>{}; };
    Resender resender(hooks_);
    runTask(resender.oweResend("hid-den-one", std::nullopt));
    EXPECT_TRUE(resender.resendOwedAt().empty());  // a failed seal does not pace
    sealWorks = true;
    runTask(resender.resendGroupsAfterRestore("hid-den-one", false, now() - kDay));
    EXPECT_EQ(resender.resendOwedAt().at("hid-den-one"), now());
    runTask(resender.oweResend("hid-den-one", std::nullopt));
    EXPECT_EQ(seals, 2);
    blockedElsewhere_ = "blk-else-two";
    runTask(resender.oweResend("blk-else-two", std::nullopt));
    EXPECT_EQ(seals, 2);
}

}  // namespace
}  // namespace zenfa
