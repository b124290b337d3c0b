// The choice card and its radio, the icon card, the icon button and the step
// track: what they take, and their pictures in both palettes.
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "widgets/kit/choice_card.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "support/test_paths.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace choice_card_test {

class ChoiceCardTest : public ::testing::Test {
protected:
    ChoiceCardTest() { motion::setMotionStill(true); }
    ~ChoiceCardTest() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
};

TEST_F(ChoiceCardTest, TapsChooseUnlessMutedOrInformational) {
    int taps = 0;
    ChoiceCard choice({"Private", "Over Tor.", QString("Nobody learns your address."), QString("Default"), false, false,
                       [&] { ++taps; }});
    ChoiceCard muted({"Helper", "Light.", QString("Needs the Private route"), std::nullopt, false, true, [&] { ++taps; }});
    ChoiceCard info({"Private", "Over Tor.", std::nullopt, std::nullopt, false, false, {}});
    for (ChoiceCard* c : {&choice, &muted, &info}) {
        c->resize(320, c->heightForWidth(320));
        QTest::mouseClick(c, Qt::LeftButton);
    }
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(choice.role(), QAccessible::RadioButton);
    EXPECT_FALSE(muted.isEnabled());
    choice.setSelectedChoice(true);
    EXPECT_DOUBLE_EQ(choice.selectedT(), 1.0);
    EXPECT_TRUE(choice.selected());
    EXPECT_GT(choice.heightForWidth(200), choice.heightForWidth(400)) << "narrower wraps into more lines";
}

TEST_F(ChoiceCardTest, TheTrackFillsOneSegmentPerStepReached) {
    EXPECT_EQ(StepTrack::fillOf(0, 0), 1.0);
    EXPECT_EQ(StepTrack::fillOf(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(StepTrack::fillOf(2, 1.25), 0.25);
    EXPECT_EQ(StepTrack::fillOf(5, 5), 1.0);
}

TEST_F(ChoiceCardTest, PicturesInBothPalettes) {
    const QString references = QString::fromStdString(test::sourcePath("tests/widgets/kit/reference"));
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QWidget box;
        auto* column = new QVBoxLayout(&box);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(10);
        column->addWidget(new ChoiceCard({"Private", "Over Tor. A message takes a few seconds.",
                                          QString("Nobody learns your IP address."), QString("Default"), true, false,
                                          [] {}}));
        column->addWidget(new ChoiceCard({"Fast", "Skips Tor.", std::nullopt, std::nullopt, false, false, [] {}}));
        column->addWidget(new ChoiceCard({"Helper", "Light.", QString("Needs the Private route"), std::nullopt, false,
                                          true, [] {}}));
        column->addWidget(new IconCard(icons::check(), "Every way to add someone", "Show your code or share a link.",
                                       [] {}));
        auto* track = new StepTrack(6);
        track->setPosition(2.5);
        column->addWidget(track);
        column->addWidget(new IconTap(icons::chevronBack(), 26, ColourRole(VeskColors::text), "Back", [] {}));
        box.resize(340, box.sizeHint().height());
        test::expectLooksLikeReference(test::renderOffscreen(&box), references,
                                       QString("choice-cards-") + (light ? "light" : "dark"));
    }
}

}  // namespace choice_card_test
