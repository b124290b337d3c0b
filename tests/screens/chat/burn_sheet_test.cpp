// The burn timer sheet (what it offers and answers) and the burn fade of a
// bubble (the embers' frames, the reduced-motion fade), with pictures of a
// bubble half burnt in both palettes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include "chat_pictures.h"
#include "core/runtime/clock.h"
#include "screens/chat/burn_sheet.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/sheet.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

class BurnSheetTest : public ::testing::Test {
protected:
    BurnSheetTest() { setUpVeskFonts(); }
    void SetUp() override {
        window.resize(420, 800);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
    }
    void TearDown() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    void settle(int ms = 400) {
        clock.advance(Millis{ms});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The choice tiles of the open sheet, in order, and which is marked.
    std::vector<std::pair<QString, bool>> tiles() {
        std::vector<std::pair<QString, bool>> out;
        const QStringList labels{"Off", "30 seconds", "1 minute", "5 minutes", "1 hour", "24 hours"};
        for (const QString& l : labels)
            for (auto* w : window.findChildren<kit::PressScale*>())
                if (w->accessibleName() == l && w->isVisible()) out.emplace_back(l, w->selected());
        return out;
    }
    kit::PressScale* tile(const QString& label) {
        for (auto* w : window.findChildren<kit::PressScale*>())
            if (w->accessibleName() == label) return w;
        return nullptr;
    }
    void closeSheets() {
        for (auto* s : window.findChildren<kit::VeskSheet*>()) s->deleteLater();
        settle();
    }

    TestClock clock;
    ScopedClock scope{clock};
    QWidget window;
};

TEST_F(BurnSheetTest, TheSheetOffersOffOnlyWhileATimerRunsAndMarksTheCurrentLength) {
    using Tiles = std::vector<std::pair<QString, bool>>;
    struct Case {
        const char* name;
        bool on;
        std::int64_t secs;
        bool shortToo;
        Tiles tiles;
    };
    for (const Case& c : std::vector<Case>{
             {"off", false, 300, true,
              {{"30 seconds", false}, {"1 minute", false}, {"5 minutes", false}, {"1 hour", false}, {"24 hours", false}}},
             {"five minutes on", true, 300, true,
              {{"Off", false}, {"30 seconds", false}, {"1 minute", false}, {"5 minutes", true}, {"1 hour", false},
               {"24 hours", false}}},
             {"answered by the phone, off", false, 3600, false, {{"1 hour", false}, {"24 hours", false}}},
             {"answered by the phone, on", true, 86400, false, {{"Off", false}, {"1 hour", false}, {"24 hours", true}}},
         }) {
        SCOPED_TRACE(c.name);
        showBurnSheet(&window, c.on, c.secs, c.shortToo, [](std::optional<std::int64_t>) {});
        settle();
        EXPECT_EQ(tiles(), c.tiles);
        closeSheets();
    }
}

TEST_F(BurnSheetTest, ChoosingOffAnswersZeroAndDismissingAnswersNothing) {
    std::optional<std::optional<std::int64_t>> answer;
    showBurnSheet(&window, true, 60, true, [&](std::optional<std::int64_t> v) { answer = v; });
    settle();
    ASSERT_NE(tile("Off"), nullptr);
    tile("Off")->activate();
    settle();
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, 0);

    answer.reset();
    kit::VeskSheet* sheet = showBurnSheet(&window, false, 60, true, [&](std::optional<std::int64_t> v) { answer = v; });
    settle();
    sheet->dismiss();
    settle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST(Embers, WhatEachFrameDraws) {
    const QSizeF box(200, 100);
    struct Case {
        double p;
        bool band, line;
        std::vector<int> sparks;  // the rows of the ember table drawn, 1-based
    };
    // Spark i starts at 0.8 x its delay and lives for 0.32 of the burn.
    for (const Case& c : std::vector<Case>{{0.0, true, false, {1}},
                                           {0.03, true, true, {1}},
                                           {0.5, true, true, {4, 6, 7, 8, 9, 12}},
                                           {0.96, false, true, {11}},
                                           {0.97, false, false, {}}}) {
        SCOPED_TRACE(c.p);
        const EmberFrame f = emberFrame(c.p, box);
        EXPECT_EQ(f.band.has_value(), c.band);
        EXPECT_EQ(f.line.has_value(), c.line);
        EXPECT_EQ(f.sparks.size(), c.sparks.size());
    }
    // At the start the band rises 0.42 of the height above the line at the
    // bottom; the first spark sits at 0.12 of the width, 2 px above the bottom.
    const EmberFrame start = emberFrame(0, box);
    EXPECT_EQ(*start.band, QRectF(0, 58, 200, 48));
    EXPECT_NEAR(start.bandOpacity, 0.26, 1e-9);
    ASSERT_EQ(start.sparks.size(), 1u);
    EXPECT_EQ(start.sparks[0].centre, QPointF(24, 98));
    EXPECT_NEAR(start.sparks[0].radius, 2.1, 1e-9);
    const EmberFrame mid = emberFrame(0.5, box);
    EXPECT_EQ(*mid.line, QRectF(3, 47.5, 194, 5));
    EXPECT_NEAR(mid.lineOpacity, 0.85 * 0.55, 1e-9);
}

TEST_F(BurnSheetTest, ABurningBubbleBurnsOnceAndUnderReducedMotionOnlyFades) {
    for (bool still : {false, true}) {
        SCOPED_TRACE(still ? "reduced motion" : "embers");
        motion::setMotionStill(still);
        auto* bubble = new QLabel("Burn after reading");
        BurnFade fade(bubble, &window);
        fade.resize(220, 60);
        fade.show();
        EXPECT_TRUE(bubble->isVisible());
        fade.setBurning(true);
        EXPECT_EQ(fade.embers(), !still);
        EXPECT_FALSE(bubble->isVisible());
        const int length = still ? BurnFade::kFadeMs : BurnFade::kBurnMs;
        clock.advance(Millis(length / 2));
        EXPECT_GT(fade.progress(), 0.0);
        EXPECT_LT(fade.progress(), 1.0);
        // Rebuilt still burning, it keeps its running burn.
        fade.setBurning(true);
        EXPECT_GT(fade.progress(), 0.0);
        clock.advance(Millis(length / 2 + 20));
        EXPECT_DOUBLE_EQ(fade.progress(), 1.0);
        fade.setBurning(false);
        EXPECT_TRUE(bubble->isVisible());
    }
}

TEST_F(BurnSheetTest, PicturesOfABubbleHalfBurnt) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QWidget ground;
        ground.setAutoFillBackground(true);
        QPalette pal = ground.palette();
        pal.setColor(QPalette::Window, VeskColors::ink());
        ground.setPalette(pal);
        ground.resize(260, 100);
        auto* bubble = new QLabel("  Meet at the north gate at nine  ");
        bubble->setAutoFillBackground(true);
        QPalette bp = bubble->palette();
        bp.setColor(QPalette::Window, VeskColors::bubbleIn());
        bp.setColor(QPalette::WindowText, VeskColors::text());
        bubble->setPalette(bp);
        auto* fade = new BurnFade(bubble, &ground);
        fade->setGeometry(20, 20, 220, 60);
        ground.setAttribute(Qt::WA_DontShowOnScreen);
        ground.show();
        fade->setBurning(true);
        clock.advance(Millis(BurnFade::kBurnMs * 3 / 5));
        keepChatPicture(renderOffscreen(&ground), light ? "burning-light" : "burning-dark");
    }
}

}  // namespace
}  // namespace zenfa::test
