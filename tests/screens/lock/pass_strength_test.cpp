// The strength meter: its level follows the passphrase, its colours ease,
// it reads as one node, and its pictures in both palettes.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/runtime/clock.h"
#include "screens/lock/pass_strength.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {

class Strength : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    void TearDown() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    static QImage shot(QWidget& w) {
        w.setAttribute(Qt::WA_DontShowOnScreen);
        w.resize(w.sizeHint());
        w.show();
        QCoreApplication::processEvents();
        QImage image(w.size(), QImage::Format_ARGB32);
        image.fill(VeskColors::surface());
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

TEST_F(Strength, TheLevelAndItsSpokenLineFollowThePassphrase) {
    PassStrength meter;
    EXPECT_EQ(meter.accessibleName(), "Strength: weak");
    const std::pair<const char*, int> cases[] = {{"abcdefghij", 0}, {"abcdefghijk", 1}, {"abcdefghijklmnop", 2}, {"", 0}};
    for (const auto& [text, level] : cases) {
        meter.setPassphrase(text);
        EXPECT_EQ(meter.level(), level) << text;
    }
    meter.setPassphrase("abcdefghijklmnop");
    EXPECT_EQ(meter.accessibleName(), "Strength: strong");
}

TEST_F(Strength, ColoursEaseToTheNewLevelUnlessMotionIsStill) {
    PassStrength meter;
    const QImage weak = shot(meter);
    meter.setPassphrase("abcdefghijklmnop");
    clock.advance(Millis{60});
    const QColor between = shot(meter).pixelColor(3 + 13, meter.height() / 2);
    clock.advance(Millis{200});
    const QColor strong = shot(meter).pixelColor(3 + 13, meter.height() / 2);
    EXPECT_EQ(strong.rgb(), VeskColors::green().rgb());
    EXPECT_NE(between.rgb(), strong.rgb());
    EXPECT_NE(between.rgb(), weak.pixelColor(3 + 13, meter.height() / 2).rgb());
    motion::setMotionStill(true);
    meter.setPassphrase("abcdefghijk");
    EXPECT_EQ(shot(meter).pixelColor(3 + 13, meter.height() / 2).rgb(), VeskColors::amber().rgb());
}

TEST_F(Strength, EachLevelInBothPalettesMatchesItsReference) {
    motion::setMotionStill(true);
    const char* texts[] = {"abc", "abcdefghijk", "abcdefghijklmnop"};
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        for (int level = 0; level < 3; ++level) {
            PassStrength meter;
            meter.setPassphrase(texts[level]);
            test::expectLooksLikeReference(shot(meter), test::sourceFolder("tests/screens/lock/reference"),
                                           QString("strength-%1-%2").arg(level).arg(light ? "light" : "dark"));
        }
    }
}

}  // namespace
}  // namespace zenfa
