// PIN-session switches, the vault session and lock-up, the decoy container
// and the session's own identity, and the chat list lines, over real
// databases with the lock state, clipboard and lists behind recording hooks.
#include <map>
#include <string>
#include <vector>

#include "app/db/rows/identity_rows.h"
#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "session_fixture.h"

namespace zenfa::test {
namespace {

class SessionSwitch : public SessionFixture {
protected:
    SessionSwitch() : side(state.session()) {
        auto& h = side.hooks;
        h = {};
        h.setLockDecoy = [this](bool on) { lockDecoy.push_back(on); };
        h.setLockVault = [this](bool on) { lockVault.push_back(on); };
        h.lockInDecoy = [] { return false; };
        h.dropOpenCopies = [this](bool all) -> QCoro::Task<void> {
            copiesDropped.push_back(all);
            co_return;
        };
        h.refreshContacts = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        h.openVault = [this](const VeskContainer& c, std::string key) -> QCoro::Task<std::shared_ptr<VeskDb>> {
            if (key != "good" || !(c == VeskContainer::everydayVault)) throw DbStateError("refused");
            co_return std::shared_ptr<VeskDb>(vault);
        };
        h.listedContainers = [this]() -> QCoro::Task<std::set<std::string>> { co_return std::set<std::string>(listed); };
        h.listContainer = [this](bool on) -> QCoro::Task<void> {
            if (on) listed.insert(VeskContainer::decoy.id());
            else listed.erase(VeskContainer::decoy.id());
            co_return;
        };
        h.quietDescribe = [](const std::string&, const std::string& x, const std::string& onion) -> std::optional<Json> {
            if (x.empty()) return std::nullopt;
            return Json{{"id", "quiet-id"}, {"ed_pub", "ed"}, {"x_pub", "xp"}, {"onion", onion + ".onion"}};
        };
        side.myId = "everyday-id";
        side.onion = "everyday.onion";
    }
    ~SessionSwitch() override {
        // Let the delayed list refreshes run to their end.
        clock.advance(Millis(1000));
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    void switchTo(PinResult result, std::optional<std::string> key = std::nullopt) {
        run(side.sessionFor(result, std::move(key)));
    }
    void afterReveal() {
        clock.advance(Millis(1000));
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    void makeDecoy() {
        run(decoy->saveIdentity("quiet-id", "edpriv", "xpriv"));
        RowSql rows(run(decoy->open()));
        putSignalMeta(rows, "onion_key", "abcd");
        side.decoyDb = decoy;
        side.decoyQuiet = run(side.quietOf(decoy));
    }

    AppState state{nullptr};
    AppStateSession& side;
    std::vector<bool> lockDecoy, lockVault, copiesDropped;
    std::set<std::string> listed;
    int refreshes = 0;
};

TEST_F(SessionSwitch, EverydayToDecoyAndBackBuildsNewViewsAndKeepsBothSides) {
    addContact(*live, "friend");
    addMessage(*live, "friend", "m1");
    addContact(*decoy, "cover");
    makeDecoy();
    side.lists.contactPreviews = {ContactPreview{.id = "friend"}};
    side.lists.requestCount = 2;

    const auto first = currentSession();
    switchTo(PinResult::decoy);
    const auto inDecoy = currentSession();
    EXPECT_NE(inDecoy, first);
    EXPECT_EQ(&inDecoy->live(), decoy.get());
    EXPECT_EQ(side.sessionEpoch, 1);
    EXPECT_EQ(lockDecoy, (std::vector<bool>{true}));
    ASSERT_TRUE(side.otherShown);
    EXPECT_EQ(side.otherShown->contactLines.at(0).id, "friend");
    EXPECT_EQ(side.sessionId(), "quiet-id");
    EXPECT_TRUE(side.inDecoyView());

    side.lists.contactPreviews = {ContactPreview{.id = "cover"}};
    side.lists.requestCount = 0;
    switchTo(PinResult::normal);
    EXPECT_EQ(&currentSession()->live(), live.get());
    EXPECT_EQ(side.sessionEpoch, 2);
    // The everyday lists are back at once, before the delayed refresh.
    ASSERT_EQ(side.lists.contactPreviews.size(), 1u);
    EXPECT_EQ(side.lists.contactPreviews[0].id, "friend");
    EXPECT_EQ(side.lists.requestCount, 2);
    EXPECT_EQ(refreshes, 0);
    afterReveal();
    EXPECT_GE(refreshes, 1);

    // Every row stays where it was, and reads through the new views.
    EXPECT_EQ(run(currentSession()->messagesFor("friend")).size(), 1u);
    EXPECT_EQ(run(Session(decoy).contacts()).size(), 1u);
    EXPECT_EQ(side.sessionId(), "everyday-id");
}

TEST_F(SessionSwitch, UnlockingIntoTheSameSessionRebuildsNothing) {
    const auto before = currentSession();
    side.lockingUp();
    switchTo(PinResult::normal);
    EXPECT_EQ(currentSession(), before);
    EXPECT_EQ(side.sessionEpoch, 0);
    EXPECT_EQ(copiesDropped, (std::vector<bool>{false, false}));
}

TEST_F(SessionSwitch, ADecoyResultWithoutADecoyKeepsTheViewButShutsTheVault) {
    addContact(*vault, "hidden");
    switchTo(PinResult::vault, std::string("good"));
    ASSERT_EQ(currentSession()->vault(), vault.get());
    lockDecoy.clear();
    switchTo(PinResult::decoy);
    EXPECT_EQ(currentSession()->vault(), nullptr);
    EXPECT_EQ(&currentSession()->live(), live.get());
    EXPECT_TRUE(lockDecoy.empty());
}

TEST_F(SessionSwitch, ChangingContainerDropsEveryOpenCopy) {
    makeDecoy();
    side.lockingUp();  // locked in the everyday session
    copiesDropped.clear();
    switchTo(PinResult::decoy);
    EXPECT_EQ(copiesDropped, (std::vector<bool>{true}));
    side.lockingUp();
    copiesDropped.clear();
    switchTo(PinResult::decoy);
    EXPECT_EQ(copiesDropped, (std::vector<bool>{false}));
}

TEST_F(SessionSwitch, TheVaultSessionRoutesHiddenChatsAndLockUpShutsIt) {
    addContact(*vault, "hidden");
    addMessage(*vault, "hidden", "h1");
    addContact(*live, "open");
    side.vaultNotifTags = {"hidden"};
    std::vector<std::string> shaded;
    side.hooks.clearNotificationsFor = [&](std::string chat, std::string reason) -> QCoro::Task<void> {
        shaded.push_back(chat + ":" + reason);
        co_return;
    };

    switchTo(PinResult::vault, std::string("good"));
    auto view = currentSession();
    ASSERT_EQ(view->vault(), vault.get());
    EXPECT_TRUE(view->isHidden("hidden"));
    EXPECT_EQ(lockVault, (std::vector<bool>{true}));
    EXPECT_EQ(side.sessionEpoch, 1);
    EXPECT_EQ(side.pairBox(), VeskContainer::everydayVault.id());
    ASSERT_EQ(side.lists.contactPreviews.size(), 2u);

    side.lockingUp();
    EXPECT_EQ(currentSession()->vault(), nullptr);
    EXPECT_EQ(side.sessionEpoch, 2);
    EXPECT_EQ(lockVault, (std::vector<bool>{true, false}));
    ASSERT_EQ(side.lists.contactPreviews.size(), 1u);
    EXPECT_EQ(side.lists.contactPreviews[0].id, "open");
    ASSERT_TRUE(spinUntil([&] { return !side.vaultClosing && vault->held() == nullptr; }));
    EXPECT_EQ(shaded, (std::vector<std::string>{"hidden:vault shade"}));
    EXPECT_EQ(side.containerAtLock, &VeskContainer::everydayVault);

    // The vault's rows are all still there for the next opening.
    auto again = VeskDb::withKey(VeskContainer::everydayVault, fx.docs, std::string(64, 'b'));
    EXPECT_EQ(count(*again, "messages", "msg_uid = 'h1'"), 1);
    again->close();
}

TEST_F(SessionSwitch, ARefusedVaultKeyFailsAndLeavesThePlainView) {
    EXPECT_THROW(switchTo(PinResult::vault, std::string("bad")), DbStateError);
    EXPECT_EQ(currentSession()->vault(), nullptr);
    switchTo(PinResult::vault, std::string());  // an empty key counts as none
    EXPECT_EQ(&currentSession()->live(), live.get());
    EXPECT_EQ(currentSession()->vault(), nullptr);
}

// ---- The decoy ----

TEST_F(SessionSwitch, ARefusedDecoyPinLeavesNoDecoyBehind) {
    int unparked = 0;
    side.hooks.quietNew = [] {
        return std::optional<Json>(Json{{"id", "q"}, {"ed_priv", "e"}, {"x_priv", "x"}, {"onion_key", "k"}});
    };
    side.hooks.setupDecoyPin = [](std::string) -> QCoro::Task<bool> { co_return false; };
    side.hooks.unparkFinger = [&] { ++unparked; };
    side.hooks.wipeFiles = [](const VeskContainer& c) { return c.wipeFiles(); };
    EXPECT_FALSE(run(side.setDecoyPin("2468")));
    EXPECT_FALSE(side.hasDecoy());
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(unparked, 1);
    EXPECT_FALSE(LockFixture::there(VeskContainer::decoy.dbPathIn(fx.docs)));

    side.hooks.setupDecoyPin = [](std::string) -> QCoro::Task<bool> { co_return true; };
    EXPECT_TRUE(run(side.setDecoyPin("2468")));
    EXPECT_TRUE(side.hasDecoy());
    EXPECT_TRUE(listed.count(VeskContainer::decoy.id()));
    ASSERT_TRUE(side.decoyQuiet);
    EXPECT_EQ(side.decoyQuiet->onion, "k.onion");

    // Inside the decoy no decoy can be made.
    switchTo(PinResult::decoy);
    EXPECT_FALSE(run(side.setDecoyPin("1357")));
    EXPECT_FALSE(side.hasDecoy());
    EXPECT_FALSE(side.movedAway());
}

TEST_F(SessionSwitch, AtStartADecoyWhoseIdentityCannotBeReadCountsAsAbsent) {
    listed = {VeskContainer::decoy.id()};
    run(decoy->saveIdentity("quiet-id", "edpriv", "xpriv"));
    decoy->close();
    run(side.openContainers());
    EXPECT_TRUE(side.containersOpened.isCompleted());
    EXPECT_FALSE(side.hasDecoy());
    EXPECT_FALSE(side.decoyReady);

    // The key an older build kept in a file is taken into the database.
    LockFixture::put(fx.doc("onion_k2.key"), "\x01\x02");
    run(side.openContainers());
    EXPECT_TRUE(side.hasDecoy());
    EXPECT_TRUE(side.decoyReady);
    EXPECT_EQ(side.decoyQuiet->onion, "0102.onion");
    EXPECT_FALSE(LockFixture::there(fx.doc("onion_k2.key")));
}

TEST_F(SessionSwitch, TheDecoyBirthTimeLiesBetweenBothCreationsAndIsKept) {
    run(live->saveIdentity("everyday-id", "e", "x"));
    exec(*live, "UPDATE identity SET created_at = 1000");
    run(decoy->saveIdentity("quiet-id", "e2", "x2"));
    exec(*decoy, "UPDATE identity SET created_at = 9000");
    addMessage(*decoy, "cover", "c1", std::nullopt, 5000);
    const std::int64_t born = run(side.decoyBorn(decoy, [] { return 0.5; }));
    EXPECT_EQ(born, 3000);
    EXPECT_EQ(count(*decoy, "identity", "created_at = 3000"), 1);
    EXPECT_EQ(run(side.decoyBorn(decoy, [] { return 0.9; })), 3000);
}

TEST_F(SessionSwitch, TheSessionPresentsTheIdentityOfItsSide) {
    makeDecoy();
    side.hooks.olderInviteLink = [](const std::string& id, const std::string& onion, std::optional<std::int64_t> fc) {
        return id + "@" + onion + (fc ? "#" + std::to_string(*fc) : "");
    };
    side.messaging.fcCounter = 7;
    side.moved = true;
    EXPECT_EQ(side.sessionInvite(), "everyday-id@everyday.onion#7");
    side.messaging.fcUnreadable = true;
    EXPECT_EQ(side.sessionInvite(), "everyday-id@everyday.onion");
    EXPECT_TRUE(side.movedAway());

    side.decoyQuiet->shareLink = "quiet-link";
    switchTo(PinResult::decoy);
    EXPECT_EQ(side.sessionInvite(), "quiet-link");
    EXPECT_EQ(side.sessionInviteQr(), "quiet-link");
    EXPECT_EQ(side.sessionOnion(), "abcd.onion");
    EXPECT_FALSE(side.movedAway());
    side.currentQuiet.reset();
    EXPECT_EQ(side.sessionId(), "");
}

TEST(QuietInviteUri, TheFirstContactKeyPicksTheVersion) {
    EXPECT_EQ(quietInviteUri("id", "o.onion", "a+b/c=", "error: no key"),
              "zenfa://share?id=id&onion=o.onion&v=2&bundle=a%2Bb%2Fc%3D");
    EXPECT_EQ(quietInviteUri("id", "o.onion", "ab", "f00d"), "zenfa://share?id=id&onion=o.onion&v=3&bundle=ab&fc=f00d");
}

// ---- Chat list lines ----

TEST_F(SessionSwitch, ChatLinesComeFromTheRowsOfBothDatabases) {
    addContact(*live, "quiet-one", 1, 777);
    addContact(*live, "talker", 1, 100);
    addMessage(*live, "talker", "t1", std::nullopt, 900);
    addContact(*vault, "hidden", 1, 50);
    addGroup(*live, "ended");
    exec(*live, "UPDATE groups SET ended_at = 5, ended_by = 'talker' WHERE group_id = 'ended'");
    exec(*live, "INSERT INTO group_members (group_id, vesk_id, joined_at) VALUES ('ended', 'talker', 1)");
    addGroup(*vault, "room");
    exec(*vault, "UPDATE groups SET room_pub = 'rp', unread = 0 WHERE group_id = 'room'");
    addMessage(*vault, "someone", "r1", std::string("room"), 40);
    const auto view = vaultView();

    LineContext context;
    context.myId = "me";
    context.nameOf = [](const std::string& peer) { return "Name of " + peer; };
    const auto contacts = run(contactLinesOf(view, context));
    ASSERT_EQ(contacts.size(), 3u);
    std::map<std::string, ContactPreview> byId;
    for (const auto& line : contacts) byId[line.id] = line;
    EXPECT_EQ(byId["quiet-one"].lastAt, 777);
    EXPECT_FALSE(byId["quiet-one"].lastLine);
    EXPECT_EQ(byId["talker"].lastAt, 900);
    EXPECT_EQ(byId["talker"].lastLine, "text t1");
    EXPECT_TRUE(byId["hidden"].hidden);
    EXPECT_FALSE(byId["talker"].hidden);

    const auto groups = run(groupLinesOf(view, context));
    ASSERT_EQ(groups.size(), 2u);
    std::map<std::string, GroupPreview> groupById;
    for (const auto& line : groups) groupById[line.groupId] = line;
    EXPECT_EQ(groupById["ended"].memberCount, 0);
    EXPECT_EQ(groupById["ended"].endLine, "Name of talker ended this group");
    EXPECT_TRUE(groupById["room"].hidden);
    EXPECT_TRUE(groupById["room"].contentsHidden);
    EXPECT_EQ(groupById["room"].lastLine, context.words.groupShotsLine);
    EXPECT_FALSE(groupById["room"].lastSender);

    // With the vault shut no line is hidden.
    const auto plain = std::make_shared<const Session>(live);
    for (const auto& line : run(contactLinesOf(plain, context))) EXPECT_FALSE(line.hidden);
}

}  // namespace
}  // namespace zenfa::test
