// Chat and appearance preferences over a real database and a memory key store.
#include "app/receive/app_state_prefs.h"
#include "app/session/session.h"
#include "core/store/key_store.h"
#include "receive_fixture.h"

namespace zenfa::test {
namespace {

class PrefsTest : public ReceiveTest {
protected:
    PrefsTest() {
        previous = installKeyStore(store);
        view = std::make_shared<Session>(std::shared_ptr<VeskDb>(bob.db.get(), [](VeskDb*) {}));
        prefs().session = [this] { return std::shared_ptr<const Session>(view); };
    }
    ~PrefsTest() override {
        ThemeChoice::setLight(false);
        ThemeChoice::setAccent(VeskAccent::yellow);
        installKeyStore(previous);
    }
    AppStatePrefs& prefs() { return receive().prefs(); }
    std::string key(const std::string& name) { return bob.db->container().key(name); }

    std::shared_ptr<KeyStore> store = std::make_shared<MemoryKeyStore>(), previous;
    std::shared_ptr<Session> view;
};

TEST_F(PrefsTest, AChatTimerFallsBackToTheContainerDefault) {
    using Burn = std::pair<bool, std::int64_t>;
    EXPECT_EQ(awaitTask(prefs().loadChatBurn("alice")), Burn(false, 300));
    store->write(key("ghost_on"), "1");
    store->write(key("ghost_secs"), "not a number");
    EXPECT_EQ(awaitTask(prefs().loadChatBurn("alice")), Burn(true, 300));
    store->write(key("ghost_secs"), "60");
    EXPECT_EQ(awaitTask(prefs().loadChatBurn("alice")), Burn(true, 60));
    awaitTask(prefs().saveChatBurn("alice", true, 30));
    EXPECT_EQ(awaitTask(prefs().loadChatBurn("alice")), Burn(true, 30));
    // Off for this chat: the default's seconds, the chat's own "off".
    awaitTask(prefs().saveChatBurn("alice", false, 30));
    EXPECT_EQ(awaitTask(prefs().loadChatBurn("alice")), Burn(false, 60));
    awaitTask(prefs().saveChatBurn("alice", true, -5));
    EXPECT_EQ(bob.count("contacts", "vesk_id = 'alice' AND chat_burn = 0"), 1);
}

TEST_F(PrefsTest, ADisguiseIsTheChatsOwnElseOnInARoomElseTheDefault) {
    EXPECT_FALSE(awaitTask(prefs().loadChatDisguise("alice")));
    EXPECT_TRUE(awaitTask(prefs().loadChatDisguise("alice", true)));
    awaitTask(prefs().saveDisguisePref(true));
    EXPECT_EQ(store->read(key("disguise_on")), "1");
    EXPECT_TRUE(awaitTask(prefs().loadChatDisguise("alice")));
    awaitTask(prefs().saveChatDisguise("alice", false));
    EXPECT_FALSE(awaitTask(prefs().loadChatDisguise("alice", true)));
}

TEST_F(PrefsTest, AppearanceShowsAtOnceIsStoredAndComesBackAtStart) {
    awaitTask(prefs().setLight(true));
    awaitTask(prefs().setAccent(VeskAccent::lime));
    awaitTask(prefs().setAccent(VeskAccent::lime));  // unchanged: nothing happens
    EXPECT_EQ(prefs().themeRevision, 2);
    EXPECT_EQ(store->read("theme_light"), "true");
    EXPECT_EQ(store->read("theme_accent"), "lime");
    ThemeChoice::setLight(false);
    ThemeChoice::setAccent(VeskAccent::yellow);
    awaitTask(prefs().loadThemePref());
    EXPECT_TRUE(ThemeChoice::isLight());
    EXPECT_EQ(ThemeChoice::accent(), VeskAccent::lime);
    EXPECT_EQ(prefs().themeRevision, 2);
    store->write("theme_accent", "magenta");
    awaitTask(prefs().loadThemePref());
    EXPECT_EQ(ThemeChoice::accent(), VeskAccent::yellow);
}

}  // namespace
}  // namespace zenfa::test
