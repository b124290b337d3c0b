// The own profile: copying the id words and the onion address, the face
// leading to the faces on the computer, a linked computer without the share
// rows, the page's entrance piece by piece, and the page in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "core/runtime/clock.h"
#include "l10n/desktop_flag.h"
#include "screens/onboarding/onboarding_parts.h"
#include "screens/identity/profile_screen.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/face_swap.h"
#include "widgets/motion/frame_clock.h"
#include "page_pictures.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {

class Profile : public ::testing::Test {
protected:
    Profile() {
        motion::setMotionStill(true);
        kit::setDesktopBuild(true);
        sources.shownId = [] { return std::string("amber-river-stone"); };
        sources.sessionId = sources.shownId;
        sources.onion = [] { return std::string("abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx.onion"); };
        sources.avatar = [] { return std::optional<long long>(17); };
        sources.openFaces = [this] { ++faces; };
        sources.openMyZenfa = [] {};
        sources.addContact = [] {};
        sources.support = [] {};
    }
    ~Profile() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    std::unique_ptr<ProfileScreen> page() {
        auto p = std::make_unique<ProfileScreen>(sources);
        p->resize(420, 760);
        p->setAttribute(Qt::WA_DontShowOnScreen);
        p->show();
        QCoreApplication::processEvents();
        return p;
    }
    ProfileScreen::Sources sources;
    int faces = 0;
};

TEST_F(Profile, ThePageEntersOnceSectionBySection) {
    motion::setMotionStill(false);
    TestClock clock;
    ScopedClock scope(clock);
    motion::FrameClock::instance().forgetPendingFrame();
    auto p = page();
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 16) clock.advance(Millis{16});
        QCoreApplication::processEvents();
    };
    auto shown = [&](const char* name) { return onboard::Timeline::shownOf(p->findChild<QWidget*>(name)); };
    auto grown = [&] {
        for (QWidget* w : p->findChild<QWidget*>("profileFace")->findChildren<QWidget*>())
            if (auto* e = dynamic_cast<kit::ScaleFadeEffect*>(w->graphicsEffect())) return e->scaleNow();
        return -1.0;
    };
    EXPECT_LT(grown(), 0.2) << "the face grows in from nothing";
    run(200);  // of 700 ms: the head is well in, the share rows only begin
    EXPECT_GT(grown(), 1.0) << "with a slight overshoot, over the first 70 %";
    EXPECT_GT(shown("profileFace"), shown("profileIdentityTitle"));
    EXPECT_GT(shown("profileIdentityTitle"), 0.0);
    EXPECT_DOUBLE_EQ(shown("profileShareTitle"), 0.0) << "from 36 % of the intro";
    EXPECT_DOUBLE_EQ(onboard::Timeline::shiftOf(p->findChild<QWidget*>("profileShareTitle")), 16.0);
    run(600);
    EXPECT_DOUBLE_EQ(grown(), 1.0);
    for (const char* name : {"profileFace", "profileWords", "profileIdentityTitle", "profileShareTitle"})
        EXPECT_EQ(p->findChild<QWidget*>(name)->graphicsEffect(), nullptr) << name;
    // A rebuild (after a copy, after the faces) does not play it again.
    p->rebuild();
    EXPECT_DOUBLE_EQ(shown("profileShareTitle"), 1.0);
}

TEST_F(Profile, CopiesTheIdWordsAndTheOnionAddress) {
    auto p = page();
    QTest::mouseClick(p->findChild<QWidget*>("profileIdRow"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "amber-river-stone");
    EXPECT_EQ(p->idCopies(), 1);
    QTest::keyClick(p->findChild<QWidget*>("profileOnionRow"), Qt::Key_Return);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(".onion"));
    EXPECT_EQ(p->onionCopies(), 1);
    EXPECT_EQ(p->idCopies(), 1);
}

TEST_F(Profile, TheFaceLeadsToTheFacesAndALinkedComputerHasNoShareRows) {
    auto p = page();
    QTest::mouseClick(p->findChild<QWidget*>("profileFace"), Qt::LeftButton);
    EXPECT_EQ(faces, 1);
    EXPECT_NE(p->findChild<QWidget*>("profileMyCode"), nullptr);
    sources.linkedComputer = [] { return true; };
    auto linked = page();
    EXPECT_EQ(linked->findChild<QWidget*>("profileMyCode"), nullptr);
    EXPECT_EQ(linked->findChild<QWidget*>("profileSupport"), nullptr);
}

TEST_F(Profile, PictureInBothPalettes) {
    test::expectPageInBothPalettes([this] { return page(); }, "profile");
}

}  // namespace
}  // namespace zenfa

#include "screens/identity/principles_page.h"

namespace zenfa {
namespace {

TEST_F(Profile, ThePrinciplesPageInBothPalettesAndItsWayBack) {
    int closes = 0;
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        WhyZenfaScreen page([&] { ++closes; });
        page.resize(420, 1300);
        test::expectLooksLikeReference(test::renderOffscreen(&page), test::sourceFolder("tests/screens/identity/reference"),
                                       QString("principles-%1").arg(light ? "light" : "dark"));
        QTest::keyClick(&page, Qt::Key_Escape);
    }
    EXPECT_EQ(closes, 2);
}

}  // namespace
}  // namespace zenfa
