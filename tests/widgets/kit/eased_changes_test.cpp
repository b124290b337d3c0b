// State changes that ease on the frame clock: the wide tool button, the count
// badge's width, pill tabs, home pins and the text ground; and owned text that
// survives rebuilds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "core/runtime/clock.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/owned_text.h"
#include "widgets/kit/page_heads.h"
#include "widgets/kit/text_ground.h"
#include "widgets/theme/vesk_colors.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace {

class Eased : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    void TearDown() override { motion::setMotionStill(false); }
};

bool between(const QColor& c, const QColor& a, const QColor& b) {
    return c.rgba() != a.rgba() && c.rgba() != b.rgba();
}

}  // namespace

TEST_F(Eased, ToolButtonEasesColourAndHeightOver180ms) {
    ToolWideButton b("Clean", {}, true, [] {});
    b.setAction({});
    EXPECT_EQ(b.fillNow().rgba(), VeskColors::amber().rgba());
    EXPECT_EQ(b.contentNow().rgba(), VeskColors::onAmber().rgba());
    clock.advance(Millis{90});
    EXPECT_TRUE(between(b.fillNow(), VeskColors::amber(), VeskColors::surface3()));
    clock.advance(Millis{90});
    EXPECT_EQ(b.fillNow().rgba(), VeskColors::surface3().rgba());
    EXPECT_EQ(b.contentNow().rgba(), VeskColors::text3().rgba());

    b.setMinHeight(70);
    EXPECT_DOUBLE_EQ(b.heightNow(), 54);
    clock.advance(Millis{90});
    EXPECT_NEAR(b.heightNow(), 54 + 16 * motion::easeOut(0.5), 1e-9);
    clock.advance(Millis{90});
    EXPECT_DOUBLE_EQ(b.heightNow(), 70);
    EXPECT_EQ(b.minimumHeight(), 70);
}

TEST_F(Eased, ToolButtonTurningPlainDropsItsFillAndJumpsWhenStill) {
    motion::setMotionStill(true);
    ToolWideButton b("Share", {}, true, [] {});
    b.setPrimary(false);
    EXPECT_EQ(b.fillNow().alpha(), 0);
    EXPECT_EQ(b.borderNow().rgba(), VeskColors::line2().rgba());
    EXPECT_EQ(b.contentNow().rgba(), VeskColors::text().rgba());
    EXPECT_DOUBLE_EQ(b.heightNow(), 50);
    b.setAction({});
    EXPECT_EQ(b.borderNow().rgba(), VeskColors::line().rgba());
}

TEST_F(Eased, CountBadgeWidthEasesToANewNumber) {
    CountBadge b({.count = 5});
    const double narrow = b.pillWidth();
    b.setCount(120);
    CountBadge wideOne({.count = 120});
    const double wide = wideOne.pillWidth();
    ASSERT_GT(wide, narrow);
    EXPECT_DOUBLE_EQ(b.pillWidth(), narrow);
    clock.advance(Millis{100});
    EXPECT_NEAR(b.pillWidth(), narrow + (wide - narrow) * motion::easeOutCubic(0.5), 1e-9);
    clock.advance(Millis{100});
    EXPECT_DOUBLE_EQ(b.pillWidth(), wide);
    EXPECT_EQ(b.sizeHint().width(), int(std::ceil(wide)));

    motion::setMotionStill(true);
    b.setCount(3);
    EXPECT_DOUBLE_EQ(b.pillWidth(), narrow);
}

TEST_F(Eased, CountBadgePoppingInTakesItsWidthAtOnce) {
    CountBadge b({.count = 0});
    b.setCount(150);
    EXPECT_DOUBLE_EQ(b.pillWidth(), b.naturalWidth());
    b.setCount(0);  // leaving: keeps the width it had
    EXPECT_DOUBLE_EQ(b.pillWidth(), CountBadge({.count = 150}).pillWidth());
}

TEST_F(Eased, PillFillFollowsTheHouseCurveOver200ms) {
    PillTabs tabs({"All", "Unread"}, 0, [](int) {});
    tabs.setSelected(1);
    clock.advance(Millis{100});
    EXPECT_NEAR(tabs.fillOf(1), motion::houseCurve(0.5), 1e-9);
    EXPECT_NEAR(tabs.fillOf(0), 1 - motion::houseCurve(0.5), 1e-9);
    clock.advance(Millis{100});
    EXPECT_EQ(tabs.fillOf(1), 1.0);
    EXPECT_EQ(tabs.fillOf(0), 0.0);
}

TEST_F(Eased, HomePinBorderEasesOver240msAndJumpsWhenStill) {
    HomePin pin({}, "Requests", "2 people", false, [] {});
    const QColor lit = withOpacity(VeskColors::amber(), 0.35);
    pin.setLit(true);
    EXPECT_EQ(pin.borderNow().rgba(), VeskColors::line().rgba());
    clock.advance(Millis{120});
    EXPECT_TRUE(between(pin.borderNow(), VeskColors::line(), lit));
    clock.advance(Millis{120});
    EXPECT_EQ(pin.borderNow().rgba(), lit.rgba());
    motion::setMotionStill(true);
    pin.setLit(false);
    EXPECT_EQ(pin.borderNow().rgba(), VeskColors::line().rgba());
}

TEST_F(Eased, HomePinPlacesMarkAfterTitleAndTrailingAtTheEnd) {
    HomePin pin({}, "Archived chats", "5 chats", false, [] {});
    auto* mark = new QLabel("new");
    auto* trailing = new QLabel("12");
    pin.setMark(mark);
    pin.setTrailing(trailing);
    pin.resize(360, pin.height());
    pin.show();
    const QRectF title = pin.titleRect();
    EXPECT_NEAR(mark->geometry().left(), title.right() + 7, 1.0);
    EXPECT_NEAR(trailing->geometry().right() + 1, 360 - 16 - 14, 1.0);
    EXPECT_LE(title.right(), trailing->geometry().left());

    // A long title shrinks first; the mark stays whole before the trailing view.
    HomePin tight({}, "A very long title that never fits in this card at all", "line", false, [] {});
    auto* tightMark = new QLabel("new");
    auto* tightTrailing = new QLabel("12");
    tight.setMark(tightMark);
    tight.setTrailing(tightTrailing);
    tight.resize(260, tight.height());
    tight.show();
    EXPECT_LE(tightMark->geometry().right(), tightTrailing->geometry().left());
    EXPECT_EQ(tightMark->geometry().width(), tightMark->sizeHint().width());

    tight.setMark(nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_GT(tight.titleRect().width(), 0);
}

TEST_F(Eased, TextGroundIsTransparentAndEasesItsShape) {
    auto* field = new QPlainTextEdit;
    TextGround ground(field);
    ground.resize(200, 100);
    ground.show();
    EXPECT_EQ(field->parentWidget(), &ground);
    EXPECT_EQ(field->geometry(), ground.rect());
    EXPECT_FALSE(ground.autoFillBackground());
    ground.setCornerRadius(12);
    EXPECT_EQ(ground.cornerRadius(), 0.0);
    clock.advance(Millis{100});
    EXPECT_GT(ground.cornerRadius(), 0.0);
    EXPECT_LT(ground.cornerRadius(), 12.0);
    clock.advance(Millis{100});
    EXPECT_EQ(ground.cornerRadius(), 12.0);
    motion::setMotionStill(true);
    ground.setCornerRadius(0);
    EXPECT_EQ(ground.cornerRadius(), 0.0);
}

TEST(OwnedTextTest, TypedTextSurvivesRebuildsAndALaterInitial) {
    int builds = 0;
    QPlainTextEdit* last = nullptr;
    {
        OwnedText owned("draft", [&](QWidget*, QTextDocument* text) {
            ++builds;
            last = new QPlainTextEdit;
            last->setDocument(text);
            return last;
        });
        owned.show();
        EXPECT_EQ(last->toPlainText(), "draft");
        last->moveCursor(QTextCursor::End);
        QTest::keyClicks(last, " more");
        owned.setInitial("other");
        owned.rebuild();
        EXPECT_EQ(builds, 2);
        EXPECT_EQ(owned.built(), last);
        EXPECT_EQ(last->toPlainText(), "draft more");
    }  // the field goes before its text: sanitizers would flag the reverse
}
