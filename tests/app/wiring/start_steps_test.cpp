// The boot's own-house steps over a real data folder: drafts an earlier run
// kept in the key store come back as draft rows (the copy is read once),
// spent timed drafts go at boot, and the 5 s sweep burns what is due in the
// everyday database and in the open vault, timed drafts with it.
#include "app/db/rows/draft_rows.h"
#include "core/store/key_store.h"
#include "l10n/app_locale.h"
#include "app/wiring/start_joins.h"
#include "wiring_fixture.h"

namespace zenfa {
namespace {

std::int64_t rowsOf(VeskDb& db, const std::string& uid) {
    auto conn = db.held();
    return conn ? conn->scalar("SELECT COUNT(*) FROM messages WHERE msg_uid = ?", {uid}).asInt() : -1;
}

void saveBurnt(VeskDb& db, const std::string& uid, std::int64_t now) {
    SaveMessage m;
    m.peerId = "alice";
    m.direction = "out";
    m.text = "burns";
    m.uid = uid;
    m.sent = 1;
    m.sentAt = now - 120'000;
    m.burnSecs = 60;
    m.burnAt = now - 60'000;
    awaitTask(db.saveMessage(m));
}

TEST_F(WiringTest, TheBootTakesKeptDraftsBackAndDropsSpentOnes) {
    const std::string everyday = VeskContainer::everyday.id() + "|";
    f.keys->write("_kept", Json{{"p", {{everyday + "alice", "kept words"}, {everyday + "bob", "kept too"},
                                       {everyday + "carol", "   "}, {"00000000000000000000000000000002|dan", "decoy"}}},
                                {"g", {{everyday + "team", "for the group"}}}}
                               .dump());
    auto db = everydayDb();
    // bob's own row wins over the copy; erin's timed draft has run out.
    awaitTask(db->putDraft("bob", Draft{"typed later", std::nullopt, clock.nowMs(), std::nullopt}, false));
    awaitTask(db->putDraft("erin", Draft{"gone soon", std::nullopt, clock.nowMs() - 120'000, 60}, false));
    boot();

    auto bodyOf = [&](const std::string& chat, bool group) -> std::optional<std::string> {
        auto draft = awaitTask(db->draftOf(chat, group));
        return draft ? std::optional(draft->body) : std::nullopt;
    };
    EXPECT_EQ(bodyOf("alice", false), "kept words");
    EXPECT_EQ(bodyOf("team", true), "for the group");
    EXPECT_EQ(bodyOf("bob", false), "typed later");
    EXPECT_EQ(bodyOf("carol", false), std::nullopt);
    EXPECT_EQ(bodyOf("dan", false), std::nullopt);
    EXPECT_EQ(bodyOf("erin", false), std::nullopt);
    EXPECT_FALSE(f.keys->read("_kept"));
}

TEST_F(WiringTest, AnUnreadableDraftCopyIsStillReadOnlyOnce) {
    f.keys->write("_kept", "{not json");
    boot();
    EXPECT_FALSE(f.keys->read("_kept"));
    EXPECT_TRUE(awaitTask(everydayDb()->drafts()).empty());
}

TEST_F(WiringTest, TheSweepTickBurnsDueMessagesInTheEverydayDatabaseAndTheOpenVault) {
    boot();
    meetAlice();
    VeskDb& vault = openVault();
    saveBurnt(*everydayDb(), "burnt-live", clock.nowMs());
    saveBurnt(vault, "burnt-vault", clock.nowMs());
    queueText("stays", "no timer");
    awaitTask(everydayDb()->putDraft("alice", Draft{"burns too", std::nullopt, clock.nowMs() - 120'000, 60}, false));
    ASSERT_EQ(rowsOf(*everydayDb(), "burnt-live"), 1);
    ASSERT_EQ(rowsOf(vault, "burnt-vault"), 1);
    ASSERT_TRUE(drive([&] { return rowsOf(*everydayDb(), "burnt-live") == 0 && rowsOf(vault, "burnt-vault") == 0; }));
    EXPECT_EQ(rowsOf(*everydayDb(), "stays"), 1);
    EXPECT_FALSE(awaitTask(everydayDb()->draftOf("alice", false))) << "a timed draft burns with the messages";
    EXPECT_EQ(state->boot().timers().burnFailures, 0);
    // Nothing due: the sweep answers none.
    EXPECT_EQ(awaitTask(start::sweepBurns(true)), 0);
}

TEST_F(WiringTest, ChatLinesSpeakTheAppLanguageAndFollowItsChange) {
    auto localePrefs = std::make_shared<MemoryKeyStore>();
    setLocalePreferences([localePrefs] { return localePrefs; });
    boot();
    meetAlice();
    SaveMessage photo;
    photo.peerId = "alice";
    photo.direction = "in";
    photo.uid = "in-photo";
    photo.mediaPath = "media/a.jpg";
    photo.sentAt = clock.nowMs();
    awaitTask(currentSession()->saveMessage(photo));
    auto lastLine = [&]() -> std::optional<std::string> {
        const auto& lines = state->session().lists.contactPreviews;
        return lines.size() == 1 ? lines[0].lastLine : std::nullopt;
    };
    awaitTask(state->boot().steps().refreshContacts());
    EXPECT_EQ(lastLine(), "Photo");

    awaitTask(setAppLocale("de"));
    const bool followed = drive([&] { return lastLine() == "Foto"; });
    awaitTask(setAppLocale("en"));
    setLocalePreferences(nullptr);
    EXPECT_TRUE(followed) << lastLine().value_or("none");
}

}  // namespace
}  // namespace zenfa
