// The QR code control: what it draws reads back, through a decoder of its
// own, as the text it was given, in both palettes; and its picture.
#include <gtest/gtest.h>

#include <QImage>

#include "support/qr_read.h"

#include "widgets/kit/qr_code.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "support/test_paths.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace qr_code_test {

class QrCodeTest : public ::testing::Test {
protected:
    ~QrCodeTest() override { VeskColors::setLight(false); }
};

TEST_F(QrCodeTest, ReadsBackAsItsTextInBothPalettes) {
    const std::string link =
        "zenfa://share?id=amber-river-stone&onion=abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx"
        "&v=3&fc=Q2FyZCBvZiBhIGZpcnN0IGNvbnRhY3Qga2V5IGZvciB0aGUgdGVzdA";
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QrCode code(link, 260);
        EXPECT_EQ(test::readQr(test::renderOffscreen(&code)), link) << (light ? "light" : "dark");
    }
}

TEST_F(QrCodeTest, AChangedTextRedrawsAndAnEmptyOneDrawsNoModules) {
    QrCode code("zenfa://share?id=a-b-c", 200);
    const int before = code.modules().width;
    EXPECT_GT(before, 0);
    code.setText(std::string(300, 'x'));
    EXPECT_GT(code.modules().width, before);
    EXPECT_EQ(test::readQr(test::renderOffscreen(&code)), std::string(300, 'x'));
    code.setText("");
    EXPECT_EQ(code.modules().width, 0);
    EXPECT_EQ(test::readQr(test::renderOffscreen(&code)), std::string(test::kNothingRead));
}

TEST_F(QrCodeTest, PictureInBothPalettes) {
    const QString references = QString::fromStdString(test::sourcePath("tests/widgets/kit/reference"));
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QrCode code("zenfa://share?id=amber-river-stone", 160);
        test::expectLooksLikeReference(test::renderOffscreen(&code), references,
                                       QString("qr-code-") + (light ? "light" : "dark"));
    }
}

}  // namespace qr_code_test
