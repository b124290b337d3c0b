// The bar pieces of the kit: the bar button that scales its one line down to
// fit, the text button, the ruled bar ground and the accent-tinted card, as
// pictures in both palettes and as behaviour.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "core/runtime/clock.h"
#include "widgets/kit/bar_controls.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "support/test_paths.h"

namespace zenfa::test {
namespace {

using kit::BarButton;

class BarControls : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    void SetUp() override { motion::setMotionStill(true); }
    void TearDown() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
};

class BarPage : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), VeskColors::ink());
    }
};

// The request bar's row, a squeezed long label, the text button on a ruled
// bar, and the tinted card in both forms.
QWidget* barSheet() {
    auto* page = new BarPage;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(10);
    auto* bar = new kit::RuledBar;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new BarButton("Block", VeskColors::roseText, BarButton::Fill::plain, [] {}), 4);
    row->addWidget(new BarButton("Decline", VeskColors::text, BarButton::Fill::plain, [] {}), 4);
    row->addWidget(new BarButton("Accept", VeskColors::onAmber, BarButton::Fill::accent, [] {}, true), 5);
    bar->column()->addLayout(row);
    auto* blocked = new QHBoxLayout;
    blocked->addWidget(new kit::KitText("You blocked this contact", kit::sansFont(13, 400, true), VeskColors::text2), 1);
    blocked->addWidget(new kit::TextButton("Unblock", VeskColors::amberText, [] {}));
    bar->column()->addLayout(blocked);
    v->addWidget(bar);
    auto* squeezed = new BarButton("Start a new conversation", VeskColors::text, BarButton::Fill::plain, [] {});
    squeezed->setFixedWidth(150);
    v->addWidget(squeezed);
    for (bool compact : {false, true}) {
        auto* card = new kit::TintCard(compact);
        card->column()->addWidget(new kit::KitText("Message request", kit::sansFont(14, 600), VeskColors::text, 1));
        card->column()->addWidget(
            new kit::KitText("They need to accept before you can keep writing to each other.", kit::sansFont(13),
                             VeskColors::text2, compact ? 2 : kit::kAnyLines));
        v->addWidget(card);
    }
    v->addStretch(1);
    page->resize(360, 420);
    return page;
}

TEST_F(BarControls, TheBarPiecesMatchTheirReferencesInBothPalettes) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        std::unique_ptr<QWidget> sheet(barSheet());
        expectLooksLikeReference(renderOffscreen(sheet.get()), sourceFolder("tests/widgets/kit/reference"),
                                 QString("bar-controls-%1").arg(light ? "light" : "dark"));
    }
}

TEST_F(BarControls, ALongLabelShrinksToFitOnOneLineAndAShortOneKeepsItsSize) {
    struct Case {
        const char* text;
        int width;
        bool bold;
        bool shrinks;
    };
    const std::vector<Case> cases{{"Accept", 140, true, false},
                                  {"Start a new conversation", 120, false, true},
                                  {"Start a new conversation", 120, true, true},
                                  {"Unlock every single thing at once", 60, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        BarButton b(c.text, VeskColors::text, BarButton::Fill::plain, [] {}, c.bold);
        b.resize(c.width, BarButton::kHeight);
        const double size = b.fittedSize();
        EXPECT_EQ(size < BarButton::kTextSize, c.shrinks);
        EXPECT_GE(size, BarButton::kSmallestText);
        // Fits unless the smallest size is reached.
        if (size > BarButton::kSmallestText) {
            EXPECT_LE(kit::textWidth(c.text, kit::sansFont(size, c.bold ? 700 : 500)), c.width - 20);
        }
    }
}

TEST_F(BarControls, FillsAreReadFromThePaletteWhenPainted) {
    BarButton accent("Accept", VeskColors::onAmber, BarButton::Fill::accent, [] {}, true);
    BarButton plain("Decline", VeskColors::text, BarButton::Fill::plain, [] {});
    for (BarButton* b : {&accent, &plain}) b->resize(120, BarButton::kHeight);
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        SCOPED_TRACE(light ? "light" : "dark");
        EXPECT_EQ(renderOffscreen(&accent).pixelColor(16, 10).rgb(), VeskColors::amber().rgb());
        EXPECT_EQ(renderOffscreen(&plain).pixelColor(16, 10).rgb(), VeskColors::surface2().rgb());
    }
}

TEST_F(BarControls, ATapRunsTheActionAndAPressScalesTheButton) {
    int taps = 0;
    BarButton b("Accept", VeskColors::onAmber, BarButton::Fill::accent, [&] { ++taps; }, true);
    b.resize(120, BarButton::kHeight);
    b.setAttribute(Qt::WA_DontShowOnScreen);
    b.show();
    QTest::mousePress(&b, Qt::LeftButton);
    clock.advance(Millis{200});
    EXPECT_LT(b.drawnScale(), 1.0);
    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    int textTaps = 0;
    kit::TextButton t("Unblock", VeskColors::amberText, [&] { ++textTaps; });
    t.resize(t.sizeHint());
    t.setAttribute(Qt::WA_DontShowOnScreen);
    t.show();
    QTest::mouseClick(&t, Qt::LeftButton);
    EXPECT_EQ(textTaps, 1);
}

}  // namespace
}  // namespace zenfa::test
