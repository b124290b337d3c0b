// Introductions over a real database: the cards, what is never sent, and
// which arriving introductions are filed; and deleting a conversation.
#include <gtest/gtest.h>

#include "app/contacts/chat_upkeep.h"
#include "app/db/vesk_db.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

using test::runTask;
using test::TempFolder;

class ChatUpkeepTest : public ::testing::Test {
protected:
    ChatUpkeepTest() {
        everyday_ = std::shared_ptr<VeskDb>(VeskDb::withKey(VeskContainer::decoyVault, folderA_.path(), std::string(64, '3')));
        vault_ = std::shared_ptr<VeskDb>(VeskDb::withKey(VeskContainer::everydayVault, folderB_.path(), std::string(64, '4')));
        live_ = runTask(everyday_->open());
        vaultConn_ = runTask(vault_->open());
        hooks_.quiet = [] { return false; };
        hooks_.session = [this] { return std::make_shared<const Session>(everyday_); };
        hooks_.everyday = [this] { return everyday_.get(); };
        hooks_.blockedAnywhere = [this](std::string p) -> QCoro::Task<bool> { co_return blocked_.contains(p); };
        hooks_.keyHeld = [this](std::string p) -> QCoro::Task<bool> { co_return held_.contains(p); };
        hooks_.ownerOf = [this](const std::string&) -> VeskDb& { return *everyday_; };
        hooks_.peerFcFor = [](std::string) -> QCoro::Task<std::optional<std::string>> {
            co_return std::optional<std::string>(std::string(64, 'f'));
        };
        hooks_.sendIntro = [this](std::string peer, wire::IntroFrame card) -> QCoro::Task<bool> {
            sent_.emplace_back(peer, card);
            co_return true;
        };
        hooks_.ownId = [] { return std::string("own-id-me"); };
        hooks_.keyBlockedHere = [this](std::string key) -> QCoro::Task<bool> { co_return key == blockedKey_; };
        hooks_.isEveryday = [this](VeskDb& db) { return &db == everyday_.get(); };
        hooks_.sendBundleCtl = [this](std::string id, bool) -> QCoro::Task<bool> {
            asked_.push_back(id);
            co_return true;
        };
    }
    ~ChatUpkeepTest() override {
        everyday_->close();
        vault_->close();
    }
    static void contact(sql::Connection& c, const std::string& id, int accepted = 1, int blocked = 0,
                        const std::string& xpub = std::string(64, 'a'), int backPaired = 0) {
        c.execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted, blocked, back_paired) "
                  "VALUES (?, 'o.onion', ?, 0, 0, ?, ?, ?)",
                  {id, xpub, accepted, blocked, backPaired});
    }
    std::int64_t count(sql::Connection& c, const std::string& where) {
        return c.scalar("SELECT COUNT(*) FROM contacts WHERE " + where).asInt();
    }

    TempFolder folderA_, folderB_;
    TestClock clock_;
    ScopedClock scoped_{clock_};
    std::shared_ptr<VeskDb> everyday_, vault_;
    DbHandle live_, vaultConn_;
    ChatUpkeepHooks hooks_;
    std::set<std::string> blocked_, held_;
    std::string blockedKey_;
    std::vector<std::pair<std::string, wire::IntroFrame>> sent_;
    std::vector<std::string> asked_;
};

TEST(WireIds, Shapes) {
    for (const char* ok : {"ann-bee-cat", "a-b-c", "0123456789abcdef"}) EXPECT_TRUE(introIdShaped(ok)) << ok;
    for (const char* bad : {"ann-bee", "ann-bee-cat-dog", "Ann-bee-cat", "ann--bee--cat", "0123456789ABCDEF",
                            "0123456789abcde", "", "ann-bee-abcdefghijklmnopq"})
        EXPECT_FALSE(introIdShaped(bad)) << bad;
}

TEST_F(ChatUpkeepTest, IntroduceSendsEachTheOthersCard) {
    contact(*live_, "ann-bee-cat");
    contact(*live_, "bob-cat-dog", 1, 0, std::string(64, 'b'), 1);
    ChatUpkeep upkeep(hooks_);
    EXPECT_EQ(runTask(upkeep.introduce("ann-bee-cat", "bob-cat-dog", "  ")), (IntroSent{true, true}));
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].first, "ann-bee-cat");
    EXPECT_EQ(sent_[0].second.id, "bob-cat-dog");
    EXPECT_FALSE(sent_[0].second.firstContact);  // a back-paired contact's address stays home
    EXPECT_FALSE(sent_[0].second.name);          // an empty note is left out
    EXPECT_EQ(sent_[1].second.id, "ann-bee-cat");
    EXPECT_EQ(sent_[1].second.firstContact, std::string(64, 'f'));
}

TEST_F(ChatUpkeepTest, IntroduceRefusesWhatMustNotGo) {
    contact(*live_, "ann-bee-cat");
    contact(*live_, "req-not-yet", 0);
    contact(*live_, "key-held-one");
    contact(*live_, "blk-one-two");
    held_ = {"key-held-one"};
    blocked_ = {"blk-one-two"};
    ChatUpkeep upkeep(hooks_);
    for (const char* other : {"req-not-yet", "key-held-one", "blk-one-two", "dev:abc", "nobody-at-all"})
        EXPECT_EQ(runTask(upkeep.introduce("ann-bee-cat", other, "hi")), IntroSent{}) << other;
    EXPECT_TRUE(sent_.empty());
}

TEST_F(ChatUpkeepTest, ArrivingIntroductionsAreFiledOnlyWhenSound) {
    contact(*live_, "ann-bee-cat");
    contact(*live_, "old-friend-one");
    contact(*live_, "blk-every-day", 0, 1);
    contact(*vaultConn_, "ann-bee-cat");
    blockedKey_ = std::string(64, 'e');
    ChatUpkeep upkeep(hooks_);
    auto card = [](std::string id, std::string key = std::string(64, 'c')) {
        wire::IntroFrame f;
        f.id = std::move(id);
        f.xPub = std::move(key);
        f.name = "my friend";
        return f;
    };
    for (const auto& f : {card("own-id-me"), card("ann-bee-cat"), card("Not-A-Wire-Id"), card("old-friend-one"),
                          card("bad-key-one", std::string(64, 'e'))})
        runTask(upkeep.applyIntro("ann-bee-cat", f, *everyday_, 5));
    runTask(upkeep.applyIntro("stranger-one-two", card("new-per-son"), *everyday_, 5));  // not a contact
    EXPECT_EQ(count(*live_, "1"), 3);
    // Blocked in the everyday database also refuses it for the vault.
    runTask(upkeep.applyIntro("ann-bee-cat", card("blk-every-day"), *vault_, 5));
    EXPECT_EQ(count(*vaultConn_, "1"), 1);

    runTask(upkeep.applyIntro("ann-bee-cat", card("new-per-son"), *everyday_, 5));
    EXPECT_EQ(count(*live_, "vesk_id = 'new-per-son' AND accepted = 0"), 1);
    EXPECT_EQ(live_->scalar("SELECT COUNT(*) FROM vouches WHERE vesk_id = 'new-per-son'").asInt(), 1);
    EXPECT_EQ(asked_, std::vector<std::string>{"new-per-son"});
}

TEST_F(ChatUpkeepTest, NotThemNeedsTheKeyTheChatHolds) {
    contact(*live_, "not-them-one");
    ChatUpkeep upkeep(hooks_);
    EXPECT_FALSE(runTask(upkeep.notThem("not-them-one", std::string(64, 'b'))));
    EXPECT_FALSE(runTask(upkeep.notThem("dev:abc", std::string(64, 'a'))));
    EXPECT_FALSE(runTask(upkeep.notThem("not-them-one", "  ")));
    EXPECT_EQ(count(*live_, "vesk_id = 'not-them-one'"), 1);
    EXPECT_EQ(live_->scalar("SELECT COUNT(*) FROM blocked_keys").asInt(), 0);
}

TEST_F(ChatUpkeepTest, NotThemRemovesBlocksAndTombs) {
    contact(*live_, "not-them-one");
    std::vector<std::string> unsubscribed, seats;
    auto hooks = hooks_;
    hooks.unsubscribe = [&](std::int64_t, const std::string& key) { unsubscribed.push_back(key); };
    hooks.seatsGoElsewhere = [&](const Session&, std::string peer, std::string, bool hidden) -> QCoro::Task<> {
        seats.push_back(peer + (hidden ? ":hidden" : ":everyday"));
        co_return;
    };
    ChatUpkeep upkeep(hooks);
    EXPECT_TRUE(runTask(upkeep.notThem("not-them-one", "  " + std::string(64, 'A'))));
    EXPECT_EQ(count(*live_, "vesk_id = 'not-them-one'"), 0);
    EXPECT_EQ(live_->scalar("SELECT x FROM blocked_keys").asText(), std::string(64, 'a'));
    EXPECT_EQ(live_->scalar("SELECT name FROM name_tombs").asText(), "not-them-one");
    EXPECT_EQ(unsubscribed, std::vector<std::string>{std::string(64, 'a')});  // the row's and the chat's key, once
    EXPECT_EQ(seats, std::vector<std::string>{"not-them-one:everyday"});
    EXPECT_TRUE(upkeep.notThemRunning().empty());
}

}  // namespace
}  // namespace zenfa
