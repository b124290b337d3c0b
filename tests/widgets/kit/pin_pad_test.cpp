// The PIN pad's keys and keyboard, the dots' count and spacing, and their
// pictures in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "core/runtime/clock.h"
#include "widgets/kit/pin_pad.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "support/test_paths.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace {

struct PadOwner {
    QString text;
    int submits = 0;
    PinPad pad{{[this](const QString& d) { text += d; }, [this] { text.chop(1); }, [this] { ++submits; }}};
};

class PinPadTest : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    void TearDown() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
};

TEST_F(PinPadTest, KeyboardDigitsBackspaceAndEnterReachTheOwner) {
    PadOwner o;
    o.pad.resize(o.pad.sizeHint());
    o.pad.show();
    // Top row and keypad digits give the same texts.
    QTest::keyClick(&o.pad, Qt::Key_1);
    QTest::keyClick(&o.pad, Qt::Key_2, Qt::KeypadModifier);
    QTest::keyClick(&o.pad, Qt::Key_3);
    QTest::keyClick(&o.pad, Qt::Key_Backspace);
    EXPECT_EQ(o.text, "12");
    // Enter is swallowed without a submit while the owner says no.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&o.pad, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(o.submits, 0);
    o.pad.setCanSubmit(true);
    QTest::keyClick(&o.pad, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(o.submits, 1);
    // Letters pass on.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&o.pad, &letter);
    EXPECT_FALSE(letter.isAccepted());
}

TEST_F(PinPadTest, WhileTakingNoInputKeysAndTapsDoNothing) {
    PadOwner o;
    o.pad.resize(o.pad.sizeHint());
    o.pad.show();
    o.pad.setCanSubmit(true);
    o.pad.setTakesInput(false);
    for (Qt::Key key : {Qt::Key_5, Qt::Key_Backspace, Qt::Key_Return}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&o.pad, &e);
        EXPECT_FALSE(e.isAccepted()) << key;
    }
    for (int i = 0; i < 12; ++i) QTest::mouseClick(o.pad.key(i), Qt::LeftButton);
    EXPECT_TRUE(o.text.isEmpty());
    EXPECT_EQ(o.submits, 0);
    o.pad.setTakesInput(true);
    QTest::mouseClick(o.pad.key(6), Qt::LeftButton);
    QTest::mouseClick(o.pad.key(10), Qt::LeftButton);
    QTest::mouseClick(o.pad.key(9), Qt::LeftButton);
    EXPECT_EQ(o.text, "70");
    EXPECT_EQ(o.submits, 1);
}

TEST_F(PinPadTest, TheCheckKeyDimsWhenNothingMayBeSubmittedAndTheOrderIsFixed) {
    PadOwner o;
    o.pad.setLayoutDirection(Qt::RightToLeft);
    o.pad.resize(o.pad.sizeHint());
    o.pad.show();
    EXPECT_DOUBLE_EQ(o.pad.key(9)->dimNow(), 1.0);  // not yet animated at start
    clock.advance(Millis{200});
    EXPECT_NEAR(o.pad.key(9)->dimNow(), 0.35, 1e-9);
    o.pad.setCanSubmit(true);
    clock.advance(Millis{80});
    EXPECT_GT(o.pad.key(9)->dimNow(), 0.35);
    EXPECT_LT(o.pad.key(9)->dimNow(), 1.0);
    // "1" at the left of the first row and the check key at the left of the last.
    EXPECT_LT(o.pad.key(0)->x(), o.pad.key(2)->x());
    EXPECT_LT(o.pad.key(9)->x(), o.pad.key(11)->x());
    EXPECT_GT(o.pad.key(9)->y(), o.pad.key(6)->y());
}

TEST_F(PinPadTest, TheDotsShowTheCountWithinTheirBoundsAndSayOnlyTheCount) {
    PinDots dots;
    dots.setMinDots(4);
    const std::tuple<int, int, int> cases[] = {{0, 4, 4 * 38}, {6, 6, 6 * 38}, {9, 9, 9 * 26}, {15, 12, 12 * 26}};
    for (const auto& [count, shown, width] : cases) {
        dots.setCount(count);
        EXPECT_EQ(dots.shownDots(), shown) << count;
        EXPECT_EQ(dots.sizeHint().width(), width) << count;
    }
    dots.setCount(3);
    EXPECT_EQ(dots.accessibleName(), "Your PIN");
    EXPECT_EQ(dots.accessibleDescription(), "3 digits");
    dots.setLetters(true);
    EXPECT_EQ(dots.accessibleDescription(), "3 characters");
    // A shake swings the row, except under reduced motion.
    motion::Motion shake(0.0);
    shake.jumpTo(1.0 / 12.0);
    dots.setShake(&shake);
    EXPECT_GT(std::abs(dots.shakeOffset()), 7.0);
    motion::setMotionStill(true);
    EXPECT_EQ(dots.shakeOffset(), 0.0);
}

TEST_F(PinPadTest, PadAndDotsInBothPalettesMatchTheirReferences) {
    motion::setMotionStill(true);
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, VeskColors::surface());
        page.setPalette(palette);
        auto* column = new QVBoxLayout(&page);
        auto* dots = new PinDots;
        dots->setCount(2);
        column->addWidget(dots, 0, Qt::AlignHCenter);
        auto* pad = new PinPad({});
        pad->setFixedSize(pad->sizeHint());
        column->addWidget(pad, 0, Qt::AlignHCenter);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        QCoreApplication::processEvents();
        QImage shot(page.size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        page.render(&shot);
        test::expectLooksLikeReference(shot, test::sourceFolder("tests/widgets/kit/reference"),
                                       QString("pin-pad-%1").arg(light ? "light" : "dark"));
    }
}

}  // namespace
