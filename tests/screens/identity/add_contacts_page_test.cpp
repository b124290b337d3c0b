// The add-contacts page: its code reads back as the own invite link, the link
// is copied only once it exists, and the page in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "support/qr_read.h"

#include "screens/identity/add_contacts_page.h"
#include "widgets/kit/qr_code.h"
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
    }
    std::unique_ptr<MyZenfaScreen> page() {
        MyZenfaScreen::Sources s;
        s.id = [] { return std::string("amber-river-stone"); };
        s.link = [this] { return link; };
        s.handle = [] { return std::optional<std::string>("amber"); };
        auto p = std::make_unique<MyZenfaScreen>(s, [this] { ++closes; });
        p->resize(420, 1100);
        p->setAttribute(Qt::WA_DontShowOnScreen);
        p->show();
        QCoreApplication::processEvents();
        return p;
    }
    std::string link;
    int closes = 0;
};

TEST_F(AddContacts, TheCodeReadsAsTheLinkAndTheLinkIsCopiedOnceItExists) {
    auto p = page();
    EXPECT_EQ(p->qr()->modules().width, 0);
    EXPECT_EQ(test::readQrOf(p->qr()), std::string(test::kNothingRead));
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(p->findChild<QWidget*>("inviteCopy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "nothing to copy yet";

    link = "zenfa://share?id=amber-river-stone&onion=abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx&v=2"
           "&bundle=QmFzZTY0IGJ1bmRsZSBvZiB0aGUgdGVzdCB0aGF0IGlzIGxvbmcgZW5vdWdo";
    p->refresh();
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        EXPECT_EQ(test::readQrOf(p->qr()), link) << (light ? "light" : "dark");
    }
    QTest::mouseClick(p->findChild<QWidget*>("inviteLinkBox"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), link);
    EXPECT_EQ(p->linkCopies(), 1);
    QTest::keyClick(p.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(AddContacts, PictureInBothPalettes) {
    link = "zenfa://share?id=amber-river-stone&v=2";
    test::expectPageInBothPalettes([this] { return page(); }, "add-contacts");
}

}  // namespace
}  // namespace zenfa
