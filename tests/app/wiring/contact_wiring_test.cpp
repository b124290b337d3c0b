// The contact upkeep joined to the running program: the chats list's row
// menus act on the database of the current data view (the everyday one, or
// the vault once the chat is hidden there), deleting a conversation takes its
// messages, and a block made through the wired object holds arrivals back.
#include <algorithm>

#include "app/contacts/blocking.h"
#include "app/contacts/heal_frames.h"
#include "app/wiring/app_state_upkeep.h"
#include "screens/home/row_menus.h"
#include "screens/root/root_wiring.h"
#include "wiring_fixture.h"

namespace zenfa {
namespace {

class ContactWiringTest : public WiringTest {
protected:
    ContactWiringTest() { wireRowMenus(*state, *wiring); }
    ~ContactWiringTest() override { home::rowMenuActions() = {}; }

    // The contact's flag as stored, read on the open connection; -1 without a row.
    static std::int64_t flagOf(VeskDb& db, const std::string& column, const std::string& peer) {
        auto conn = db.held();
        if (!conn) return -2;
        const std::string where = " FROM contacts WHERE vesk_id = ?";
        if (conn->scalar("SELECT COUNT(*)" + where, {peer}).asInt() == 0) return -1;
        return conn->scalar("SELECT COALESCE(" + column + ", 0)" + where, {peer}).asInt();
    }
    bool lineShows(const std::function<bool(const ContactPreview&)>& holds) const {
        const auto& lines = state->session().lists.contactPreviews;
        return std::any_of(lines.begin(), lines.end(),
                           [&](const ContactPreview& c) { return c.id == "alice" && holds(c); });
    }
    std::vector<std::string> arrived(VeskDb& db) {
        std::vector<std::string> out;
        for (const auto& row : awaitTask(db.messagesFor("alice")))
            if (rowTextOr(row, "direction") == "in") out.push_back(rowTextOr(row, "plaintext"));
        return out;
    }
};

TEST_F(ContactWiringTest, TheRowMenuMutesAndArchivesInTheDatabaseOfTheCurrentView) {
    boot();
    meetAlice();
    VeskDb& everyday = *everydayDb();
    home::RowMenuActions& menu = home::rowMenuActions();
    ASSERT_TRUE(menu.context);
    EXPECT_FALSE(menu.context().vaultOpen);

    menu.mutePeer("alice", true);
    ASSERT_TRUE(drive([&] { return flagOf(everyday, "muted", "alice") == 1; }));
    // The lines are read again with the change.
    ASSERT_TRUE(drive([&] { return lineShows([](const ContactPreview& c) { return c.muted; }); }));
    menu.archivePeer("alice");
    ASSERT_TRUE(drive([&] { return flagOf(everyday, "archived", "alice") == 1; }));
    menu.unarchivePeer("alice");
    ASSERT_TRUE(drive([&] { return flagOf(everyday, "archived", "alice") == 0; }));
    EXPECT_EQ(flagOf(everyday, "muted", "alice"), 1);

    // Hidden through the menu, the chat is the vault's: the next change goes there.
    VeskDb& vaultDb = openVault();
    EXPECT_TRUE(menu.context().vaultOpen);
    menu.moveHidden("alice", false, true);
    ASSERT_TRUE(drive([&] { return currentSession()->isHidden("alice"); }));
    ASSERT_TRUE(drive([&] { return flagOf(vaultDb, "muted", "alice") == 1; }));
    menu.mutePeer("alice", false);
    menu.archivePeer("alice");
    ASSERT_TRUE(
        drive([&] { return flagOf(vaultDb, "muted", "alice") == 0 && flagOf(vaultDb, "archived", "alice") == 1; }));
    EXPECT_NE(flagOf(everyday, "archived", "alice"), 1);

    menu.moveHidden("alice", false, false);
    ASSERT_TRUE(drive([&] { return !currentSession()->isHidden("alice"); }));
    EXPECT_EQ(flagOf(everyday, "archived", "alice"), 1);
}

TEST_F(ContactWiringTest, DeletingAConversationFromTheMenuTakesItsMessages) {
    boot();
    meetAlice();
    awaitTask(state->boot().steps().receiveOnion({fromAlice("came in", "in-1")}));
    queueText("out-1", "went out");
    VeskDb& everyday = *everydayDb();
    ASSERT_EQ(awaitTask(everyday.messagesFor("alice")).size(), 2u);
    awaitTask(state->boot().steps().refreshContacts());
    ASSERT_TRUE(lineShows([](const ContactPreview&) { return true; }));

    home::rowMenuActions().deleteConversation("alice");
    ASSERT_TRUE(drive([&] { return !lineShows([](const ContactPreview&) { return true; }); }));
    EXPECT_TRUE(awaitTask(everyday.messagesFor("alice")).empty());
    EXPECT_TRUE(awaitTask(currentSession()->messagesFor("alice")).empty());
}

TEST_F(ContactWiringTest, ABlockThroughTheWiredObjectHoldsArrivalsBack) {
    boot();
    meetAlice();
    Blocking* blocking = state->upkeep().blocking();
    ASSERT_NE(blocking, nullptr);
    VeskDb& everyday = *everydayDb();

    awaitTask(blocking->block("alice"));
    EXPECT_TRUE(awaitTask(blocking->blockedAnywhere("alice")));
    EXPECT_EQ(flagOf(everyday, "blocked", "alice"), 1);
    awaitTask(state->boot().steps().receiveOnion({fromAlice("held back", "in-b")}));
    EXPECT_TRUE(arrived(everyday).empty());

    awaitTask(blocking->unblock("alice"));
    EXPECT_FALSE(awaitTask(blocking->blockedAnywhere("alice")));
    awaitTask(state->boot().steps().receiveOnion({fromAlice("let in", "in-u")}));
    EXPECT_EQ(arrived(everyday), std::vector<std::string>{"let in"});
}

TEST_F(ContactWiringTest, AHealGoesOutThroughTheDoorAndTheRelayRoute) {
    boot();
    meetAlice();
    HealDesk* heals = state->upkeep().heals();
    ASSERT_NE(heals, nullptr);
    EXPECT_TRUE(awaitTask(heals->sendHeal("alice", 0, clock.nowMs(), std::nullopt)));
    EXPECT_EQ(routes, std::vector<std::string>{"relay"});
    // A second heal within the pace is not sent.
    EXPECT_FALSE(awaitTask(heals->sendHeal("alice", 0, clock.nowMs(), std::nullopt)));
    EXPECT_EQ(routes.size(), 1u);
}

}  // namespace
}  // namespace zenfa
