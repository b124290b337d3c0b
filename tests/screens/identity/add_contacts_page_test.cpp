// The add-contacts page: its code reads back as the own invite link, the link
// is copied (in its web form when it has one) only once it exists, one way
// card at a time unfolds, a typed handle is looked up only in its right shape
// and once at a time, the column's insets, and the page in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QTest>

#include "support/qr_read.h"

#include "app/lock/within.h"
#include "app/session/completer.h"
#include "l10n/desktop_flag.h"
#include "screens/identity/add_contacts_page.h"
#include "support/event_loop.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/handle_field.h"
#include "widgets/kit/qr_code.h"
#include "widgets/motion/entrance.h"
#include "widgets/motion/frame_clock.h"
#include "page_pictures.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {

class AddContacts : public ::testing::Test {
protected:
    AddContacts() { motion::setMotionStill(true); }
    ~AddContacts() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
        setDesktopFlag(false);
    }
    std::unique_ptr<MyZenfaScreen> page(int height = 1100) {
        MyZenfaScreen::Sources s;
        s.id = [] { return std::string("amber-river-stone"); };
        s.link = [this] { return link; };
        s.handle = [this] { return handle; };
        s.webHost = [] { return std::string("relay.test"); };
        s.watch = [this](QObject*, std::function<void()> f) { changed = std::move(f); };
        s.findHandle = [this](std::string h) -> QCoro::Task<std::pair<std::string, bool>> {
            asked.push_back(h);
            co_await lookup;
            co_return answer;
        };
        auto p = std::make_unique<MyZenfaScreen>(s, [this] { ++closes; });
        p->resize(420, height);
        p->setAttribute(Qt::WA_DontShowOnScreen);
        p->show();
        QCoreApplication::processEvents();
        return p;
    }
    template <typename T = QWidget>
    static T* find(QWidget* in, const char* name) {
        return dynamic_cast<T*>(in->findChild<QWidget*>(name));
    }
    std::string link;
    std::function<void()> changed;  // what the page asked to hear
    std::optional<std::string> handle = "amber";
    std::vector<std::string> asked;
    Completer lookup = Completer::completed();
    std::pair<std::string, bool> answer{"Nobody has claimed @bob_7", false};
    int closes = 0;
};

TEST_F(AddContacts, TheCodeReadsAsTheLinkAndTheLinkIsCopiedOnceItIsMade) {
    auto p = page();
    EXPECT_EQ(p->qr()->modules().width, 0);
    EXPECT_EQ(test::readQrOf(p->qr()), std::string(test::kNothingRead));
    QTest::keyClick(find(p.get(), "wayAway"), Qt::Key_Return);  // the keyboard unfolds the card
    ASSERT_EQ(p->openWay(), MyZenfaScreen::Way::away);
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(find(p.get(), "inviteCopy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "nothing to copy yet";

    link = "zenfa://share?id=amber-river-stone&onion=abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx&v=2"
           "&bundle=QmFzZTY0IGJ1bmRsZSBvZiB0aGUgdGVzdCB0aGF0IGlzIGxvbmcgZW5vdWdo";
    ASSERT_TRUE(changed) << "the page follows the program";
    changed();
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        EXPECT_EQ(test::readQrOf(p->qr()), link) << (light ? "light" : "dark");
    }
    const std::string web = "https://relay.test/i#" + link.substr(std::string("zenfa://share?").size());
    QTest::mouseClick(find(p.get(), "inviteLinkBox"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), web) << "the web form is what travels";
    QTest::mouseClick(find(p.get(), "inviteCopy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), web);
    EXPECT_EQ(p->linkCopies(), 2) << "each copy replays the mark";

    // A link without a web form is copied as it is.
    link = "zenfa://share?id=amber#frag";
    changed();
    QTest::mouseClick(find(p.get(), "inviteCopy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), link);
    QTest::keyClick(p.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(AddContacts, TheItemsEnterOneAfterAnother) {
    motion::setMotionStill(false);
    motion::resetStaggerRuns();
    TestClock clock;
    ScopedClock scope(clock);
    motion::FrameClock::instance().forgetPendingFrame();
    auto p = page();
    const auto shown = [](QWidget* w) {
        auto* fade = dynamic_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        return fade ? fade->opacity() : 1.0;
    };
    QWidget* face = nullptr;
    for (QWidget* w : p->findChildren<QWidget*>())
        if (!face && dynamic_cast<kit::ZenfaAvatar*>(w)) face = w;
    ASSERT_NE(face, nullptr);
    QWidget* hereCard = find(p.get(), "wayHere")->parentWidget();
    const auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 16) {
            clock.advance(Millis{16});
            QCoreApplication::processEvents();
        }
    };
    run(112);
    EXPECT_GT(shown(face), 0.0) << "the first item is on its way";
    EXPECT_DOUBLE_EQ(shown(hereCard), 0.0) << "a later one waits its turn";
    run(800);
    EXPECT_EQ(face->graphicsEffect(), nullptr);
    EXPECT_EQ(hereCard->graphicsEffect(), nullptr);
}

TEST_F(AddContacts, OneWayCardUnfoldsAtATime) {
    auto p = page();
    using Way = MyZenfaScreen::Way;
    EXPECT_EQ(p->openWay(), Way::none);
    QTest::mouseClick(find(p.get(), "wayHere"), Qt::LeftButton);
    EXPECT_EQ(p->openWay(), Way::here);
    QTest::mouseClick(find(p.get(), "wayAway"), Qt::LeftButton);
    EXPECT_EQ(p->openWay(), Way::away) << "opening the second folds the first";
    QTest::mouseClick(find(p.get(), "wayAway"), Qt::LeftButton);
    EXPECT_EQ(p->openWay(), Way::none) << "the open card folds again";
}

TEST_F(AddContacts, AHandleIsLookedUpInLowerCaseOnceAndAnAddClosesThePage) {
    auto p = page();
    p->toggle(MyZenfaScreen::Way::handle);
    auto* field = find<kit::HandleField>(p.get(), "findHandleField");
    auto* button = find<kit::VeskPrimaryButton>(p.get(), "findHandleButton");
    ASSERT_TRUE(field && button);
    for (const char* wrong : {"ab", "bob-7", "  "}) {
        field->setText(wrong);
        runDetached(p->findHandle());
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(asked.empty()) << "a handle of the wrong shape is not looked up";

    lookup = Completer();
    field->setText("  @Bob_7 ");
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);  // while looking: nothing more
    ASSERT_EQ(asked, std::vector<std::string>{"@bob_7"});
    EXPECT_TRUE(p->looking());
    EXPECT_EQ(button->label(), QString::fromUtf8("Looking…"));
    lookup.complete();
    ASSERT_TRUE(test::spinUntil([&] { return !p->looking(); }));
    EXPECT_EQ(field->text(), "  @Bob_7 ") << "a failed lookup keeps the text";
    EXPECT_EQ(closes, 0);

    answer = {"Added", true};
    field->setText("bob_7");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return closes == 1; }));
    EXPECT_EQ(asked.back(), "@bob_7") << "a leading @ is added once";
    EXPECT_EQ(field->text(), "");
}

TEST_F(AddContacts, TheHandleRowCopiesTheHandleOrOffersOne) {
    auto p = page();
    QTest::mouseClick(find(p.get(), "myHandleCopy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "@amber");
    EXPECT_EQ(p->handleCopies(), 1);
    handle.reset();
    auto none = page();
    EXPECT_EQ(find(none.get(), "myHandleCopy"), nullptr);
    EXPECT_EQ(find<kit::PressScale>(none.get(), "myHandleRow")->label(), "A public handle");
}

TEST_F(AddContacts, TheColumnIs560WideOnAWideComputerPage) {
    struct Case {
        int width;
        bool desk;
        int inset;
    };
    for (const Case& c : {Case{700, true, 70}, Case{600, true, 22}, Case{700, false, 22}, Case{1000, true, 220}})
        EXPECT_EQ(MyZenfaScreen::insetFor(c.width, c.desk), c.inset) << c.width << " " << c.desk;
}

TEST_F(AddContacts, PictureInBothPalettes) {
    link = "zenfa://share?id=amber-river-stone&v=2";
    test::expectPageInBothPalettes([this] { return page(); }, "add-contacts");
    test::expectPageInBothPalettes([this] {
        auto p = page(1400);
        p->toggle(MyZenfaScreen::Way::here);
        test::spinUntil([] { return false; }, std::chrono::milliseconds(150));  // the unfold lays out
        return p;
    }, "add-contacts-open");
}

}  // namespace
}  // namespace zenfa
