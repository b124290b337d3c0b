// The search field's flight form: the round door at 0, the field at 1, the
// label and clear cross only in the second half and only when there is room;
// and a page that brings its own transition to the page stack.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QImage>
#include <QPainter>

#include "core/runtime/clock.h"
#include "widgets/kit/search_field.h"
#include "widgets/kit/search_morph.h"
#include "widgets/motion/page_route.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

using namespace zenfa;
using namespace zenfa::kit;
using namespace zenfa::motion;

namespace {

QImage morphs(bool rtl) {
    QImage img(QSize(330, 170), QImage::Format_ARGB32_Premultiplied);
    img.fill(VeskColors::surface());
    QPainter p(&img);
    const MorphLook typed{"lantern", "Search chats and messages", true};
    const MorphLook empty{{}, "Search chats and messages", false};
    paintSearchMorph(p, QRectF(8, 8, 38, 38), 0, empty, rtl);           // the door
    paintSearchMorph(p, QRectF(60, 4, 70, 44), 0.9, typed, rtl);        // too narrow for a label
    paintSearchMorph(p, QRectF(8, 60, 240, 42), 0.6, empty, rtl);       // the hint fading in
    paintSearchMorph(p, QRectF(8, 116, 314, 44), 1, typed, rtl);        // the focused field
    p.end();
    return img;
}

TEST(SearchMorph, TheDoorGrowsIntoTheFieldInBothPalettesAndRightToLeft) {
    for (bool rtl : {false, true})
        for (bool light : {false, true}) {
            if (rtl && light) continue;
            VeskColors::setLight(light);
            test::expectLooksLikeReference(morphs(rtl), test::sourceFolder("tests/widgets/kit/reference"),
                                           QString("search-morph-%1%2").arg(rtl ? "rtl-" : "", light ? "light" : "dark"));
        }
    VeskColors::setLight(false);
}

TEST(SearchMorph, TheFieldItLandsOnMirrorsRightToLeft) {
    SearchField field("Search chats and messages", "Clear");
    field.resize(300, 44);
    field.setLayoutDirection(Qt::RightToLeft);
    const QImage img = test::renderOffscreen(&field).convertToFormat(QImage::Format_ARGB32);
    field.setText("lantern");
    EXPECT_LT(field.clearButton()->geometry().right(), 150);  // the cross at the end, on the left
    EXPECT_EQ(field.editor()->x(), 38);
    // The lens is drawn at the start, on the right, and nothing of it on the left.
    const auto inked = [&](int x0, int x1) {
        const QColor fill = img.pixelColor(150, 4);
        int n = 0;
        for (int y = 12; y < 32; ++y)
            for (int x = x0; x < x1; ++x)
                if (std::abs(img.pixelColor(x, y).lightness() - fill.lightness()) > 40) ++n;
        return n;
    };
    EXPECT_GT(inked(300 - 31, 300 - 12), 10);
    EXPECT_EQ(inked(12, 31), 0);
}

TEST(PageTransitionOfAPage, ItsDurationFrameAndStepsAreUsed) {
    TestClock clock;
    ScopedClock scope{clock};
    setMotionStill(false);
    NavStack stack;
    stack.push(std::make_shared<Route>(Route::Kind::page, new QWidget));
    PageStackView view(stack);
    view.resize(200, 200);
    view.show();
    auto* page = new QWidget;
    std::vector<std::pair<double, bool>> steps;
    PageTransition own;
    own.duration = [](bool reverse) { return Millis{reverse ? 100 : 200}; };
    own.frame = [](double p, bool, QSizeF, bool) {
        PreviewFrame f;
        f.opacity = p * p;
        return f;
    };
    own.step = [&steps](double p, bool leaving) { steps.emplace_back(p, leaving); };
    setPageTransition(page, own);
    auto route = std::make_shared<Route>(Route::Kind::page, page);
    stack.push(route);
    clock.advance(Millis{100});
    EXPECT_NEAR(*view.transitionOf(route.get()), 0.5, 1e-9);
    EXPECT_NEAR(view.frameOf(route.get()).opacity, 0.25, 1e-9);
    EXPECT_EQ(view.frameOf(route.get()).dy, 0);
    ASSERT_FALSE(steps.empty());
    EXPECT_NEAR(steps.back().first, 0.5, 0.05);  // the last frame's value
    clock.advance(Millis{120});
    EXPECT_EQ(steps.back(), std::make_pair(1.0, false));
    stack.pop();
    clock.advance(Millis{50});
    EXPECT_NEAR(steps.back().first, 0.5, 0.1);
    EXPECT_TRUE(steps.back().second);
    clock.advance(Millis{80});
    EXPECT_EQ(steps.back(), std::make_pair(0.0, true));
    EXPECT_FALSE(view.transitionOf(route.get()));
}

}  // namespace
