// Picking messages: the select bar's count runs through the numbers between,
// an absent action fades in its place and takes no taps, and pictures of the
// bar and of picked and unpicked rows in both palettes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include "core/runtime/clock.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/select_bar.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

class SelectBarTest : public ::testing::Test {
protected:
    SelectBarTest() { setUpVeskFonts(); }
    void TearDown() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    std::unique_ptr<kit::SelectBar> bar() {
        auto b = std::make_unique<kit::SelectBar>([](std::int64_t n) { return QString::number(n) + " selected"; },
                                                  "Stop selecting", "Copy", "Forward", [this] { ++done; });
        b->resize(360, 56);
        return b;
    }
    TestClock clock;
    ScopedClock scope{clock};
    int done = 0, copies = 0;
};

TEST_F(SelectBarTest, TheCountRunsThroughTheNumbersBetweenAndJumpsWhenStill) {
    auto b = bar();
    b->setCount(3);
    EXPECT_EQ(b->countLine(), "3 selected");
    b->setCount(7);
    std::set<QString> seen;
    for (int i = 0; i < 14; ++i) {
        clock.advance(Millis(16));
        seen.insert(b->countLine());
    }
    for (const char* n : {"4 selected", "5 selected", "6 selected", "7 selected"}) EXPECT_TRUE(seen.contains(n)) << n;
    EXPECT_EQ(b->countLine(), "7 selected");
    motion::setMotionStill(true);
    b->setCount(2);
    EXPECT_EQ(b->countLine(), "2 selected");
}

TEST_F(SelectBarTest, AnAbsentActionFadesInItsPlaceAndTakesNoTaps) {
    auto b = bar();
    b->setAttribute(Qt::WA_DontShowOnScreen);
    b->show();
    b->setCopy([this] { ++copies; });
    clock.advance(Millis(200));
    EXPECT_DOUBLE_EQ(b->copyButton().shownValue(), 1.0);
    const QRect place = b->copyButton().geometry();
    QTest::mouseClick(&b->copyButton(), Qt::LeftButton, {}, QPoint(22, 22));
    EXPECT_EQ(copies, 1);
    b->setCopy({});
    clock.advance(Millis(80));
    EXPECT_GT(b->copyButton().shownValue(), 0.0);
    clock.advance(Millis(100));
    EXPECT_DOUBLE_EQ(b->copyButton().shownValue(), 0.0);
    EXPECT_EQ(b->copyButton().geometry(), place);
    b->copyButton().activate();
    EXPECT_EQ(copies, 1);
    b->doneButton().activate();
    EXPECT_EQ(done, 1);
}

TEST_F(SelectBarTest, PicturesOfTheBarAndOfPickedRows) {
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        auto b = bar();
        b->setCount(2);
        b->setCopy([] {});
        clock.advance(Millis(200));
        const QImage head = renderOffscreen(b.get());
        QImage img(360, 56 + 2 * 44, QImage::Format_ARGB32_Premultiplied);
        img.fill(VeskColors::ink());
        QPainter p(&img);
        p.drawImage(0, 0, head);
        kit::paintPickMark(p, QRect(0, 56, 360, 44), 1.0);
        kit::paintPickMark(p, QRect(0, 100, 360, 44), 0.0);
        p.end();
        // The picked row's circle is filled with the accent.
        const QColor at = img.pixelColor(10 + 11, 56 + 22 + 6);
        EXPECT_LT(std::abs(at.red() - VeskColors::amber().red()), 8);
        expectLooksLikeReference(img, sourceFolder("tests/widgets/kit/reference"),
                                 light ? "select-bar-light" : "select-bar-dark");
    }
}

}  // namespace
}  // namespace zenfa::test
