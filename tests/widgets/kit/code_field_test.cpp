// The pair-code field and the face holder: the field keeps eight digits in
// groups whatever is pasted, its outline says focus and warning, its shake
// dies down and stays off under reduced motion; the holder crosses two faces
// and lets the old one go; the field in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "widgets/kit/code_field.h"
#include "widgets/kit/face_swap.h"
#include "widgets/kit/kit_style.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "support/test_paths.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace code_field_test {

class CodeFieldTest : public ::testing::Test {
protected:
    ~CodeFieldTest() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    TestClock clock;
    ScopedClock scoped{clock};
};

TEST_F(CodeFieldTest, PastedTextKeepsEightDigitsInGroups) {
    CodeField field;
    struct Case {
        QString pasted, shown;
    } cases[] = {
        {"12-345-678", "12 345 678"},
        {"1234567890", "12 345 678"},
        {"12a34", "12 34"},
        {QString::fromUtf8("\uFF11\uFF12\u0968\u06F4"), "12 24"},
    };
    for (const Case& c : cases) {
        field.setText({});
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(field.editor(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field.text(), c.shown) << c.pasted.toStdString();
        EXPECT_EQ(field.editor()->cursorPosition(), c.shown.size());
    }
}

TEST_F(CodeFieldTest, TheOutlineSaysFocusThenWarning) {
    CodeField field;
    EXPECT_EQ(field.outlineNow().rgba(), VeskColors::line().rgba());
    field.setWarned(true);
    EXPECT_EQ(field.outlineNow().rgba(), withOpacity(VeskColors::roseText(), 0.6).rgba());
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(field.editor(), &in);
    EXPECT_EQ(field.outlineNow().rgba(), withOpacity(VeskColors::amber(), 0.7).rgba());
}

TEST_F(CodeFieldTest, TheShakeSwingsThreeTimesAndDiesDownUnlessMotionIsStill) {
    EXPECT_DOUBLE_EQ(CodeField::shakeOffset(0), 0);
    EXPECT_NEAR(CodeField::shakeOffset(1), 0, 1e-9);
    EXPECT_NEAR(CodeField::shakeOffset(1.0 / 12), 10 * (1 - 1.0 / 12), 1e-9);  // the first swing's crest
    EXPECT_LT(CodeField::shakeOffset(0.25), 0);
    CodeField field;
    field.resize(280, field.sizeHint().height());
    field.nudge();
    clock.advance(Millis{35});
    EXPECT_NE(field.shiftNow(), 0);
    clock.advance(CodeField::kShake);
    EXPECT_EQ(field.shiftNow(), 0);
    motion::setMotionStill(true);
    field.nudge();
    EXPECT_FALSE(field.shaking());
}

TEST_F(CodeFieldTest, TheHolderCrossesFacesAndLetsTheOldOneGo) {
    EXPECT_DOUBLE_EQ(FaceSwap::opacityAt(0), 0);
    EXPECT_DOUBLE_EQ(FaceSwap::opacityAt(0.6), 1);
    EXPECT_DOUBLE_EQ(FaceSwap::scaleAt(0), 0.94);
    EXPECT_NEAR(FaceSwap::scaleAt(1), 1, 1e-9);
    FaceSwap holder;
    holder.resize(300, 200);
    auto* first = new QWidget;
    first->setFixedHeight(100);
    holder.setFace(first);
    EXPECT_EQ(holder.heightForWidth(300), 100);
    EXPECT_FALSE(holder.crossing()) << "the first face shows at once";
    QPointer<QWidget> old(first);
    auto* second = new QWidget;
    second->setFixedHeight(200);
    holder.setFace(second);
    EXPECT_TRUE(holder.crossing());
    clock.advance(Millis{100});
    EXPECT_GT(holder.heightForWidth(300), 100) << "the height eases to the new face's";
    EXPECT_LT(holder.heightForWidth(300), 200);
    EXPECT_FALSE(old->isEnabled()) << "the leaving face takes no input";
    clock.advance(FaceSwap::kIn);
    EXPECT_FALSE(holder.crossing());
    EXPECT_EQ(holder.heightForWidth(300), 200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    motion::setMotionStill(true);
    holder.setFace(new QWidget);
    EXPECT_FALSE(holder.crossing());
}

TEST_F(CodeFieldTest, PicturesMatchTheirReferences) {
    motion::setMotionStill(true);
    const QString references = QString::fromStdString(test::sourcePath("tests/widgets/kit/reference"));
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        CodeField empty;
        empty.resize(300, empty.sizeHint().height());
        CodeField warned;
        warned.resize(300, warned.sizeHint().height());
        warned.setText("12345");
        warned.setWarned(true);
        const QString look = light ? "light" : "dark";
        test::expectLooksLikeReference(test::renderOffscreen(&empty), references, "code-field-hint-" + look);
        test::expectLooksLikeReference(test::renderOffscreen(&warned), references, "code-field-warned-" + look);
    }
}

}  // namespace code_field_test
