// The QR wipe: its mask's stops over time, the picture mid-wipe in both
// reading directions, and a code shown at once under reduced motion or when
// it was wiped before.
#include "widgets/kit/qr_wipe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "widgets/kit/qr_code.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {
namespace {

TEST(QrWipeStops, NothingShowsForAThirdThenTheEdgeRunsPastTheEndCorner) {
    struct Case {
        double t;
        std::array<double, 4> stops;
    };
    for (const Case& c : {Case{0.0, {0, 0, 0, 1}}, Case{0.36, {0, 0, 0, 1}},
                          Case{0.5, {0, 0.5602, 0.7402, 1}}, Case{0.68, {0, 1, 1, 1}}, Case{1.0, {0, 1, 1, 1}}}) {
        const auto got = QrWipe::stops(c.t);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.stops[i], 1e-3) << "t " << c.t << " stop " << i;
    }
}

class QrWipeTest : public ::testing::Test {
protected:
    QrWipeTest() {
        motion::setMotionStill(false);
        motion::FrameClock::instance().forgetPendingFrame();
    }
    ~QrWipeTest() override {
        motion::setMotionStill(false);
        motion::FrameClock::instance().forgetPendingFrame();
    }
    void runFor(int ms) {
        for (int t = 0; t < ms; t += 16) {
            clock.advance(Millis{16});
            QCoreApplication::processEvents();
        }
    }
    // A code on a red ground that shows where the code is masked away.
    struct Shown {
        QWidget ground;
        QrCode* code;
    };
    std::unique_ptr<Shown> shown(Qt::LayoutDirection direction) {
        auto s = std::make_unique<Shown>();
        s->ground.setLayoutDirection(direction);
        s->ground.setAutoFillBackground(true);
        QPalette red = s->ground.palette();
        red.setColor(QPalette::Window, QColor(255, 0, 0));
        s->ground.setPalette(red);
        s->ground.resize(200, 200);
        s->code = new QrCode("zenfa://share?v=4", 160, &s->ground);
        s->code->setGeometry(20, 20, 160, 160);
        s->ground.setAttribute(Qt::WA_DontShowOnScreen);
        s->ground.show();
        QCoreApplication::processEvents();
        return s;
    }
    TestClock clock{1'800'000'000'000};
    ScopedClock scoped{clock};
};

TEST_F(QrWipeTest, MidWipeTheStartCornerShowsAndTheEndCornerIsStillHidden) {
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto s = shown(direction);
        QrWipe::reveal(s->code);
        runFor(224);  // half the time: the edge is about half way along the diagonal
        const QImage picture = s->ground.grab().toImage();
        const bool rtl = direction == Qt::RightToLeft;
        // Inside the code's rounded corners, a tenth along the diagonal from each end.
        const QPoint start(rtl ? 164 : 36, 36), end(rtl ? 36 : 164, 164);
        EXPECT_EQ(picture.pixelColor(start).rgb(), s->code->groundNow().rgb()) << "rtl " << rtl;
        EXPECT_EQ(picture.pixelColor(end).rgb(), QColor(255, 0, 0).rgb()) << "rtl " << rtl;
        runFor(300);
        EXPECT_EQ(s->code->graphicsEffect(), nullptr) << "drawn plainly after the wipe";
        EXPECT_EQ(s->ground.grab().toImage().pixelColor(end).rgb(), s->code->groundNow().rgb());
    }
}

TEST_F(QrWipeTest, ReducedMotionOrASecondRevealShowsTheCodeAtOnce) {
    motion::setMotionStill(true);
    auto still = shown(Qt::LeftToRight);
    QrWipe::reveal(still->code);
    EXPECT_EQ(still->code->graphicsEffect(), nullptr);

    motion::setMotionStill(false);
    auto again = shown(Qt::LeftToRight);
    QrWipe::reveal(again->code);
    runFor(480);
    ASSERT_EQ(again->code->graphicsEffect(), nullptr);
    QrWipe::reveal(again->code);  // the page rebuilt around a code already shown
    EXPECT_EQ(again->code->graphicsEffect(), nullptr);
}

}  // namespace
}  // namespace zenfa::kit
