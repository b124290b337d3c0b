// Screenshot words on outgoing envelopes, the user's switch and the window
// flags, against a real contact row.
#include "app/send/app_state_screen.h"

#include <gtest/gtest.h>

#include "app/send/app_state_delivery.h"
#include "core/wire/typing_caps.h"
#include "send_fixture.h"

namespace zenfa::test {
namespace {

QCoro::Task<bool> notBlockedAnywhere(std::string) { co_return false; }

class ScreenTest : public SendTest {
protected:
    ScreenTest() {
        ScreenPorts& p = screen().ports;
        p.dbOf = [this](const std::string&) { return db_.get(); };
        p.desktop = [this] { return desktop_; };
        p.blockedAnywhere = [](std::string peer) { return notBlockedAnywhere(std::move(peer)); };
        p.frameNow = [this](std::string peer, std::string uid, std::string kind, std::string body) {
            sentNow_.push_back(peer + " " + uid + " " + kind + " " + body);
        };
        p.refreshContacts = [] { return nothing(); };
        p.lockNow = [this] { return lock_; };
        p.platform = [this](const std::string& method, bool on) {
            platformCalls_.push_back(method + "=" + (on ? "1" : "0"));
            if (platformFails_) throw std::runtime_error("window gone");
        };
        lock_.loaded = true;
    }
    AppStateScreen& screen() { return state_.delivery().screen(); }
    void setRule(const std::string& peer, int on, std::int64_t at, std::int64_t can) {
        db_->held()->execute("UPDATE contacts SET shots_on = ?, shots_at = ?, shots_can = ? WHERE vesk_id = ?",
                             {std::int64_t{on}, at, can, peer});
    }
    Json bodyOf(const std::string& text) { return Json::parse(text.substr(std::string("vesk/1:").size())); }
    std::string onWire(const std::string& peer, const std::string& text) {
        return runTask(screen().shotsOnWire(peer, text));
    }

    bool desktop_ = true;
    LockFacts lock_;
    bool platformFails_ = false;
    std::vector<std::string> platformCalls_;
    std::vector<std::string> sentNow_;
};

TEST_F(ScreenTest, EveryOneToOneEnvelopeCarriesTheCapabilitiesAndOnlyAPhoneTheWord) {
    addContact("peer-a");
    setRule("peer-a", 1, 1234, 5);
    const std::string envelope = R"(vesk/1:{"m":"hi","u":"u1"})";

    const Json computer = bodyOf(onWire("peer-a", envelope));
    EXPECT_FALSE(computer.contains("ss"));
    EXPECT_EQ(computer["cp"], Json(wire::myCaps(true)));
    EXPECT_EQ(computer["m"], "hi");
    EXPECT_EQ(screen().shotsWords().at("peer-a"), (wire::ShotsWord{true, 1234}));

    desktop_ = false;
    const Json phone = bodyOf(onWire("peer-a", envelope));
    EXPECT_EQ(phone["ss"], Json::parse(R"({"o":1,"a":"0000000001234"})"));
    EXPECT_EQ(phone["cp"], Json(wire::myCaps(false)));

    for (const std::string& unchanged : {std::string(R"(vesk/1:{"g":"grp","m":"x"})"), std::string("hello"),
                                        std::string("vesk/1:[1,2]")})
        EXPECT_EQ(onWire("peer-a", unchanged), unchanged);
}

TEST_F(ScreenTest, AChatWithoutARowTakesTheNewestWordKnown) {
    screen().ports.cardWord = [](const std::string&) { return std::optional<wire::ShotsWord>({false, 50}); };
    desktop_ = false;
    EXPECT_EQ(bodyOf(onWire("hidden", R"(vesk/1:{"m":"a"})"))["ss"]["o"], 0);
    screen()._shotsHeard("hidden", {true, 50});  // an equal counter that turns on wins
    EXPECT_EQ(bodyOf(onWire("hidden", R"(vesk/1:{"m":"a"})"))["ss"]["o"], 1);
}

TEST_F(ScreenTest, AHeardWordReplacesTheKeptOneOnlyWhenNewer) {
    struct Case {
        wire::ShotsWord heard;
        wire::ShotsWord kept;
    };
    const Case cases[] = {
        {{false, 10}, {true, 10}},  // equal counter never turns off
        {{true, 10}, {true, 10}},
        {{false, 11}, {false, 11}},
        {{true, 0}, {false, 11}},   // a counter of 0 is never taken over a kept word
        {{true, 9}, {false, 11}},
    };
    screen()._shotsHeard("p", {true, 10});
    for (const Case& c : cases) {
        screen()._shotsHeard("p", c.heard);
        EXPECT_EQ(screen().shotsWords().at("p"), c.kept) << c.heard.on << " " << c.heard.stamp;
    }
}

// (The fixture's database is a quiet container, where every peer counts as able.)
TEST_F(ScreenTest, TheSwitchTurnsARuleOnlyWhereItCanHold) {
    addContact("peer-a");
    addContact("peer-blocked", true, "", 1);
    setRule("peer-a", 0, 100, 7);
    setRule("peer-blocked", 0, 100, 7);

    runTask(screen().setChatShots("peer-a", true));  // a computer cannot block screenshots
    EXPECT_TRUE(sentNow_.empty());

    desktop_ = false;
    runTask(screen().setChatShots("peer-blocked", true));
    EXPECT_TRUE(sentNow_.empty());

    runTask(screen().setChatShots("peer-a", true));
    const std::string body = std::to_string(now());
    EXPECT_EQ(sentNow_, std::vector<std::string>{"peer-a shots:peer-a shots " + body});
    EXPECT_EQ(db_->held()->scalar("SELECT body FROM frames_out WHERE msg_uid = ? AND kind = 'shots'",
                                  {std::string("shots:peer-a")})
                  .asText(),
              body);
    EXPECT_TRUE(runTask(screen()._shotsBlock(db_.get(), "peer-a")));
}

TEST_F(ScreenTest, ForcedScreensKeepTheWindowSecureUntilTheLastOneCloses) {
    runTask(screen().loadScreenSecure());
    EXPECT_EQ(platformCalls_, (std::vector<std::string>{"setSecure=0", "setRecentsHidden=0"}));
    platformCalls_.clear();
    screen().forceSecure(true);
    screen().forceSecure(true);
    screen().forceSecure(false);
    EXPECT_TRUE(screen().windowSecure());
    screen().forceSecure(false);
    screen().forceSecure(false);  // never below none
    EXPECT_EQ(screen().forcedSecure(), 0);
    EXPECT_EQ(platformCalls_, (std::vector<std::string>{"setSecure=1", "setSecure=0"}));
}

TEST_F(ScreenTest, AWindowCallThatFailsTwiceIsTriedAgainAtTheNextApplication) {
    runTask(screen().loadScreenSecure());
    platformCalls_.clear();
    platformFails_ = true;
    screen().forceSecure(true);
    EXPECT_EQ(platformCalls_, (std::vector<std::string>{"setSecure=1", "setSecure=1"}));
    EXPECT_FALSE(screen().appliedSecure().has_value());
    platformFails_ = false;
    platformCalls_.clear();
    lock_.enabled = true;  // a lock change applies the flags again
    screen()._lockMoved();
    EXPECT_EQ(platformCalls_, (std::vector<std::string>{"setSecure=1", "setRecentsHidden=1"}));
    platformCalls_.clear();
    screen().windowAttached();
    EXPECT_EQ(platformCalls_, (std::vector<std::string>{"setSecure=1", "setRecentsHidden=1"}));
}

}  // namespace
}  // namespace zenfa::test
