// The home's kit controls: the typing dots' timing, the status card frame and
// the head's ring buttons, with their pictures in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "widgets/kit/badges.h"
#include "widgets/kit/home_card.h"
#include "widgets/kit/ring_button.h"
#include "widgets/kit/typing_mark.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {
namespace {

TEST(TypingMarkDots, EachDotBouncesFor480msOfTheCycleAndTrailsByOneFifth) {
    const double ms = 1.0 / 1200;
    struct Case {
        int dot;
        double atMs;
        bool up;
    };
    const Case cases[] = {
        {0, 0, false},   {0, 240, true},  {0, 479, true},  {0, 480, false}, {0, 1199, false},
        {2, 431, false}, {2, 433, true},  {2, 911, true},  {2, 913, false}, {1, 216, false},
        {1, 300, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typingBounce(c.dot, c.atMs * ms) > 0.001, c.up) << "dot " << c.dot << " at " << c.atMs;
    EXPECT_NEAR(typingBounce(0, 240 * ms), 1.0, 1e-9);  // the top of the bounce, half way
    const QSizeF s = typingMarkSize();
    EXPECT_NEAR(s.width(), 3 * 3.5 + 2 * 2.45, 1e-9);
    EXPECT_NEAR(s.height(), 8.4, 1e-9);
}

TEST(TypingMarkDots, UnderReducedMotionNothingTicks) {
    motion::setMotionStill(true);
    TypingMark mark;
    mark.setAttribute(Qt::WA_DontShowOnScreen);
    mark.show();
    EXPECT_FALSE(mark.ticking());
    motion::setMotionStill(false);
    TypingMark moving;
    moving.setAttribute(Qt::WA_DontShowOnScreen);
    moving.show();
    EXPECT_TRUE(moving.ticking());
    moving.hide();
    EXPECT_FALSE(moving.ticking());
}

TEST(HomeCardFrame, AHiddenCardKeepsAOnePixelPlaceholderKeyedNo) {
    motion::setMotionStill(true);
    HomeCard card({.key = "relay-down", .title = "Relays down", .body = "Messages wait."});
    card.resize(360, card.heightForWidth(360));
    EXPECT_EQ(card.formKey(), "relay-down");
    EXPECT_GT(card.heightForWidth(360), 40);
    card.setShown(false);
    EXPECT_EQ(card.formKey(), "no-relay-down");
    EXPECT_EQ(card.heightForWidth(360), 0);  // one pixel wide, no height in a column
    motion::setMotionStill(false);
}

QWidget* homeKitStrip() {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, VeskColors::surface());
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    auto* plain = new HomeCard({.key = "helper-gone", .title = "YOUR HELPER APP IS GONE",
                                .body = "Zenfa checks in every 15 minutes until you choose another way.",
                                .bodyColor = VeskColors::warm},
                               {new CardAction("Choose another way", [] {}, ColourRole(VeskColors::amber), VeskColors::onAmber, true),
                                new CardAction("Not now", [] {}, std::nullopt, VeskColors::warm)});
    auto* glow = new HomeCard({.key = "history-copy", .title = "HISTORY COPY", .body = "12 MB in all",
                               .glow = true, .progress = 0.4},
                              {new CardAction("See the copy", [] {}, ColourRole(VeskColors::amber), VeskColors::onAmber, true)});
    for (auto* card : {plain, glow}) {
        card->setFixedWidth(380);
        column->addWidget(card);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(new RingButton({.icon = icons::search(), .iconColor = VeskColors::text2, .ringColor = VeskColors::line2,
                                   .label = "Search"},
                                  [] {}));
    row->addWidget(new RingButton({.icon = icons::add(), .ringOpacity = 0.55, .label = "Add"}, [] {}));
    auto* typing = new TypingMark;
    typing->setFixedSize(typing->sizeHint());
    row->addWidget(typing);
    row->addStretch(1);
    column->addLayout(row);
    return page;
}

TEST(HomeCardFrame, CardsButtonsAndDotsInBothPalettesMatchTheirReferences) {
    motion::setMotionStill(true);
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        std::unique_ptr<QWidget> page(homeKitStrip());
        const QImage shot = test::renderOffscreen(page.get());
        test::expectLooksLikeReference(shot, test::sourceFolder("tests/widgets/kit/reference"),
                                       QString("home-kit-%1").arg(light ? "light" : "dark"));
    }
    VeskColors::setLight(false);
    motion::setMotionStill(false);
}

}  // namespace
}  // namespace zenfa::kit
