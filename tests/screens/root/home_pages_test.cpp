// The home's "me" tab and add button in the running program: the profile
// page of the session, the pages it leads to, and the add-contact sheet.
#include "screens/root/home_pages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "l10n/l10n.h"
#include "close_sheets.h"
#include "screens/identity/add_contacts_page.h"
#include "screens/identity/avatar_picker.h"
#include "screens/identity/pair_code_screen.h"
#include "screens/identity/photo_sheet.h"
#include "app/receive/photo_book.h"
#include "screens/identity/profile_screen.h"
#include "screens/root/add_contact_sheet.h"
#include "wide/wide_home.h"
#include "wide/wide_pane.h"
#include "widgets/kit/kit_text.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/route/nav_stack.h"

namespace zenfa {
namespace {

using home::HomeScreen;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The pages are not Q_OBJECT classes: found by their C++ type.
template <class Page>
Page* childOf(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* page = dynamic_cast<Page*>(w)) return page;
    return nullptr;
}

class HomePagesTest : public ::testing::Test {
protected:
    HomePagesTest() {
        motion::setMotionStill(true);
        motion::FrameClock::instance().forgetPendingFrame();
        state.session().myId = "amber-river-stone";
        state.session().onion = "abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx.onion";
        wireHomePages();
        home = new HomeScreen(nullptr);
        home->setAttribute(Qt::WA_DontShowOnScreen);
        home->resize(1100, 720);
        stack.push(std::make_shared<Route>(Route::Kind::page, home));
        home->show();
        QApplication::setActiveWindow(home);
        frames();
    }
    ~HomePagesTest() override {
        test::closeSheets(*home);
        stack.remove(stack.current());
        delete home;
        HomeScreen::pages() = {};
        motion::setMotionStill(false);
    }
    void frames() {
        // Rebuilt rows go by deferred deletion: flushed, so that a name finds the live one.
        for (int i = 0; i < 6; ++i) {
            clock.advance(std::chrono::milliseconds(200));  // past the profile's 700 ms entrance
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    ProfileScreen* profile() {
        home->pick(kit::VeskTab::me);
        frames();
        return childOf<ProfileScreen>(home);
    }
    QWidget* inPane() {
        auto& pane = home->wideHome()->pane();
        return pane.depth() ? pane.nav().current()->content() : nullptr;
    }
    void click(QWidget* page, const char* name) {
        auto* target = page->findChild<QWidget*>(name);
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        frames();
    }

    TestClock clock{1'800'000'000'000};
    ScopedClock scoped{clock};
    AppState state;
    NavStack stack;
    HomeScreen* home = nullptr;
};

TEST_F(HomePagesTest, TheMeTabShowsTheSessionsOwnIdAndLeadsToItsPages) {
    ProfileScreen* page = profile();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<kit::KitText*>("profileWords")->text(), "amber-river-stone");
    ASSERT_NE(page->findChild<QWidget*>("profileOnionRow"), nullptr);

    click(page, "profileMyCode");
    EXPECT_NE(dynamic_cast<MyZenfaScreen*>(inPane()), nullptr);
    click(page, "profileFace");  // the computer has no camera: the faces open at once
    EXPECT_NE(dynamic_cast<AvatarPickerScreen*>(inPane()), nullptr);

    click(page, "profileSupport");
    EXPECT_EQ(home->tab(), kit::VeskTab::support);
}

TEST_F(HomePagesTest, TheOwnCodePageOffersAPairCodeAndLeadsToTypingOne) {
    click(profile(), "profileMyCode");
    auto* mine = dynamic_cast<MyZenfaScreen*>(inPane());
    ASSERT_NE(mine, nullptr);
    mine->toggle(MyZenfaScreen::Way::here);
    frames();
    auto* panel = dynamic_cast<PairCodePanel*>(mine->findChild<QWidget*>("pairCodePanel"));
    ASSERT_NE(panel, nullptr);
    // Not booted, the session has no invite to put behind a code.
    click(panel, "pairMake");
    ASSERT_TRUE(test::spinUntil([&] { return panel->statusText() == q(l10n().pairCodePanelYourInviteIsNot()); }))
        << panel->statusText().toStdString();
    click(mine, "wayPairCode");
    auto* pairing = dynamic_cast<PairCodeScreen*>(inPane());
    ASSERT_NE(pairing, nullptr);
    EXPECT_NE(pairing->entry(), nullptr) << "it opens on typing a code";

    // The add sheet's way to the own code is the same page.
    std::unique_ptr<QWidget> fromSheet(addContactHooks().myCodePage());
    EXPECT_NE(dynamic_cast<MyZenfaScreen*>(fromSheet.get()), nullptr);
}

TEST_F(HomePagesTest, WithAHeldPhotoTheFaceOpensThePhotoSheetWithoutPicking) {
    photoBook().put(std::map<std::string, Bytes>{{"amber-river-stone", Bytes{1, 2, 3}}});
    ProfileScreen* page = profile();
    click(page, "profileFace");
    ASSERT_TRUE(test::spinUntil([&] { return childOf<PhotoSheetContent>(home) != nullptr; }));
    EXPECT_EQ(home->findChild<QWidget*>("photoTake"), nullptr) << "this build picks no pictures";
    ASSERT_NE(home->findChild<QWidget*>("photoRemove"), nullptr);
    click(home, "photoPickFace");
    EXPECT_TRUE(test::spinUntil([&] { return dynamic_cast<AvatarPickerScreen*>(inPane()) != nullptr; }));
    photoBook().clear();
}

TEST_F(HomePagesTest, AddOpensTheAddContactSheetOverTheHomeFromTheKeysAndTheProfile) {
    QTest::keyClick(home->chats()->list(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(test::spinUntil([&] { return childOf<AddSheetContent>(home) != nullptr; }));
    EXPECT_EQ(inPane(), nullptr) << "a sheet, not a page in the pane";
    test::closeSheets(*home);

    click(profile(), "profileAddContact");
    EXPECT_TRUE(test::spinUntil([&] { return childOf<AddSheetContent>(home) != nullptr; }));
}

}  // namespace
}  // namespace zenfa
