// The composer's send slot: which form shows for an empty or a written
// field, what a tap does in each, the swap's motion, and pictures of the
// forms in both palettes.
#include <gtest/gtest.h>

#include <QHBoxLayout>

#include "core/runtime/clock.h"
#include "widgets/kit/send_mic_button.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::test {
namespace {

using kit::SendMicButton;

class SendMicButtonTest : public ::testing::Test {
protected:
    void TearDown() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    TestClock clock;
    ScopedClock scope{clock};
    int sends = 0;
};

TEST_F(SendMicButtonTest, AnEmptyFieldShowsTheMicrophoneAndOnlyAWrittenOneSends) {
    SendMicButton b(40, [this] { ++sends; });
    b.setLabels("Send", "Record a voice note");
    b.setMicAction({}, "Not yet");
    EXPECT_EQ(b.form(), SendMicButton::Form::mic);
    EXPECT_TRUE(b.micNotYet());
    EXPECT_EQ(b.label(), "Record a voice note");
    EXPECT_EQ(b.toolTip(), "Not yet");
    b.activate();
    EXPECT_EQ(sends, 0);

    b.setLit(true);
    EXPECT_EQ(b.form(), SendMicButton::Form::send);
    EXPECT_EQ(b.label(), "Send");
    EXPECT_TRUE(b.toolTip().isEmpty());
    b.activate();
    EXPECT_EQ(sends, 1);

    // Without voice an empty field keeps a plain send button that does nothing.
    b.setLit(false);
    b.setMicOn(false);
    EXPECT_EQ(b.form(), SendMicButton::Form::send);
    b.activate();
    EXPECT_EQ(sends, 1);
    clock.advance(Millis(400));
    EXPECT_DOUBLE_EQ(b.sendScale(), 0.88);
}

TEST_F(SendMicButtonTest, TheFormsSwapIn200MsAndIn150MsWhenMotionIsReduced) {
    for (bool still : {false, true}) {
        SCOPED_TRACE(still ? "reduced motion" : "full motion");
        motion::setMotionStill(still);
        SendMicButton b(40, [] {});
        ASSERT_EQ(b.drawnForms().size(), 1u);
        b.setLit(true);
        auto forms = b.drawnForms();
        ASSERT_EQ(forms.size(), 2u);
        EXPECT_EQ(forms.back().first, SendMicButton::Form::send);
        clock.advance(Millis(still ? 100 : 140));
        EXPECT_EQ(b.drawnForms().size(), 2u);
        clock.advance(Millis(still ? 60 : 70));
        forms = b.drawnForms();
        ASSERT_EQ(forms.size(), 1u);
        EXPECT_EQ(forms.front().first, SendMicButton::Form::send);
        EXPECT_DOUBLE_EQ(forms.front().second, 1.0);
    }
}

TEST_F(SendMicButtonTest, PicturesOfTheMicrophoneAndBothSendForms) {
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        QWidget row;
        row.setAutoFillBackground(true);
        QPalette pal = row.palette();
        pal.setColor(QPalette::Window, VeskColors::surface());
        row.setPalette(pal);
        auto* lay = new QHBoxLayout(&row);
        auto* mic = new SendMicButton(40, [] {}, &row);
        mic->setMicAction({}, "Not yet");
        auto* plain = new SendMicButton(40, [] {}, &row);
        plain->setMicOn(false);
        auto* lit = new SendMicButton(40, [] {}, &row);
        lit->setLit(true);
        for (auto* b : {mic, plain, lit}) lay->addWidget(b);
        row.resize(160, 56);
        clock.advance(Millis(400));
        const QImage shot = renderOffscreen(&row);
        // The lit send form is filled with the accent in its middle.
        const QPoint centre = lit->geometry().center();
        const QColor at = shot.pixelColor(centre.x() + 10, centre.y() + 10);
        EXPECT_LT(std::abs(at.red() - VeskColors::amber().red()), 6);
        expectLooksLikeReference(shot, sourceFolder("tests/widgets/kit/reference"),
                                 light ? "send-mic-light" : "send-mic-dark");
    }
}

}  // namespace
}  // namespace zenfa::test
