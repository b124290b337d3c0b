// The key views of the conversation page over a real database: the banner of
// a changed key, the card of a held key, the lost-accept line and the intro
// card; what they say, what their buttons do, and pictures in both palettes.
#include <gtest/gtest.h>

#include <QTest>

#include "chat_page_fixture.h"
#include "chat_pictures.h"
#include "screens/chat/chat_page.h"
#include "screens/chat/key_bars.h"
#include "screens/identity/key_verification.h"
#include "widgets/kit/composer_field.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

const QString kReinstalled =
    "Mara may have reinstalled, or someone could be impersonating them. Compare safety numbers to be sure.";

class KeyBarsTest : public ChatPageFixture {
protected:
    KeyBarsTest() { setUpVeskFonts(); }
    ~KeyBarsTest() override { VeskColors::setLight(false); }
    std::unique_ptr<ChatPage> page() {
        ChatHooks h = hooks();
        h.drainOutbox = [this]() -> QCoro::Task<void> {
            ++drains;
            co_return;
        };
        return showPage(ChatOpen{.xpub = "aa11"}, h);
    }
    void contact(const std::string& set) { exec(*live, "UPDATE contacts SET " + set + " WHERE vesk_id = ?", {peer}); }
    void pictures(ChatPage* p, const QString& name) {
        for (bool light : {false, true}) {
            VeskColors::setLight(light);
            p->update();
            keepChatPicture(renderOffscreen(p), name + (light ? "-light" : "-dark"));
        }
        VeskColors::setLight(false);
    }
    int drains = 0;
};

TEST_F(KeyBarsTest, AChangedKeyShowsItsBannerWhoseOkOnlyClearsTheMark) {
    addRow("m", clock.nowMs() - 1000, "in", 1, "See you at the station");
    auto p = page();
    EXPECT_EQ(p->keyBanner(), nullptr);
    contact("key_changed = 1");
    p->state().onAppStateChanged();
    settle();
    KeyChangedBanner* banner = p->keyBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->lines(), (QStringList{"Security code changed", kReinstalled}));
    EXPECT_EQ(banner->okButton()->text(), "Ok");
    EXPECT_EQ(banner->verifyButton()->text(), "Verify");
    EXPECT_TRUE(banner->verifyButton()->bold());
    EXPECT_NEAR(3.0 * banner->okButton()->width() / banner->verifyButton()->width(), 2.0, 0.1);
    EXPECT_EQ(p->bottomBarKey(), "bar_composer");
    pictures(p.get(), "key-changed");
    QTest::mouseClick(banner->okButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(p->keyBanner(), nullptr);
    EXPECT_EQ(conn(*live).scalar("SELECT key_changed FROM contacts WHERE vesk_id = ?", {peer}).asInt(), 0);
    EXPECT_EQ(p->keyVerification(), nullptr);
    EXPECT_EQ(drains, 0);
}

TEST_F(KeyBarsTest, VerifyOpensTheSafetyNumberAndItsCloseReadsTheKeyAgain) {
    contact("key_changed = 1, xpub = 'aa11'");
    auto p = page();
    ASSERT_NE(p->keyBanner(), nullptr);
    QTest::mouseClick(p->keyBanner()->verifyButton(), Qt::LeftButton);
    settle();
    auto* screen = dynamic_cast<KeyVerificationScreen*>(p->keyVerification());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->geometry(), p->rect());
    // The user compares and marks the contact verified, then goes back.
    ASSERT_TRUE(runTask(view->setVerified(peer, true, "aa11")));
    screen->leave();
    settle();
    EXPECT_EQ(p->keyVerification(), nullptr);
    EXPECT_TRUE(p->state().verified());
    EXPECT_EQ(p->keyBanner(), nullptr);
    EXPECT_EQ(drains, 1);
}

TEST_F(KeyBarsTest, AHeldKeyOrHealStandsInPlaceOfTheComposer) {
    struct Case {
        const char* name;
        std::optional<int> heal;
        QString key, title, accept;
    };
    for (const Case& c : std::vector<Case>{
             {"key", std::nullopt, "bar_held_key", "Security code changed", "Accept new key"},
             {"restored", 1, "bar_held_1", "Mara set up Zenfa again", "Keep chatting"},
             {"new session", 2, "bar_held_2", "Mara's device started a new secure session", "Keep chatting"},
         }) {
        SCOPED_TRACE(c.name);
        exec(*live, "DELETE FROM heal_lines");
        if (c.heal) {
            contact("verified = 1, verified_key = 'aa11', xpub = 'aa11'");
            exec(*live, "INSERT INTO heal_lines (peer, at, kind, held) VALUES (?, ?, ?, 1)", {peer, clock.nowMs(), *c.heal});
        } else {
            contact("verified = 1, verified_key = 'old1', xpub = 'aa11'");
        }
        auto p = page();
        EXPECT_EQ(p->bottomBarKey(), c.key);
        EXPECT_FALSE(p->composer().isVisible());
        auto* card = dynamic_cast<KeyHeldCard*>(p->bottomBar());
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->lines().front(), c.title);
        EXPECT_EQ(card->checkButton()->text(), "Check the number");
        EXPECT_EQ(card->acceptButton()->text(), c.accept);
        EXPECT_EQ(p->keyBanner(), nullptr);
        pictures(p.get(), QString("key-held-") + QString(c.name).replace(' ', '-'));
        if (c.heal) {
            QTest::mouseClick(card->acceptButton(), Qt::LeftButton);
            settle();
            EXPECT_EQ(p->bottomBarKey(), "bar_composer");
            EXPECT_TRUE(p->composer().isVisible());
        }
    }
}

TEST_F(KeyBarsTest, TheLostAcceptAndTheIntroductionHaveTheirLines) {
    contact("ack_owed = 2");
    {
        auto p = page();
        ASSERT_NE(p->ackLine(), nullptr);
        EXPECT_EQ(p->ackLine()->line(), "They may not know you accepted yet");
        EXPECT_EQ(p->ackLine()->retryButton()->text(), "Try again");
        EXPECT_GE(p->ackLine()->retryButton()->height(), 36);
        pictures(p.get(), "ack-lost");
    }
    contact("ack_owed = 0, accepted = 0");
    addContact(*live, "v1");
    exec(*live, "UPDATE contacts SET nickname = 'Ines' WHERE vesk_id = 'v1'");
    exec(*live, "INSERT INTO vouches (vesk_id, voucher_id, created_at) VALUES (?, 'v1', 1)", {peer});
    auto p = page();
    ASSERT_NE(p->introBanner(), nullptr);
    EXPECT_EQ(p->introBanner()->lines().back(), "Ines introduced you. Say hello. They got your card too.");
    EXPECT_TRUE(p->introBanner()->lines().front().contains("Ines"));
    EXPECT_FALSE(p->introBanner()->voucherVerified());
    pictures(p.get(), "intro");
}

}  // namespace
}  // namespace zenfa::test
