// The handle field: its length limits and cursor, its focus border, and its
// picture in both palettes against the references in reference/.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "widgets/kit/handle_field.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "support/test_paths.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace handle_field_test {

// Still motion: the border takes its colour at once.
class HandleFieldTest : public ::testing::Test {
protected:
    HandleFieldTest() { motion::setMotionStill(true); }
    ~HandleFieldTest() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
};

TEST_F(HandleFieldTest, KeepsToItsLengthAndPutsTheCursorAtTheEnd) {
    std::vector<QString> seen;
    HandleField one("name", "@", 20, 1);
    one.setOnChanged([&](const QString& t) { seen.push_back(t); });
    one.setText("a_very_long_handle_that_goes_on");
    EXPECT_EQ(one.text(), "a_very_long_handle_t");
    auto* line = static_cast<QLineEdit*>(one.editor());
    EXPECT_EQ(line->cursorPosition(), 20);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "a_very_long_handle_t");

    HandleField two("A line about you", {}, 10, 2);
    auto* box = static_cast<QPlainTextEdit*>(two.editor());
    box->insertPlainText("twelve chars");
    EXPECT_EQ(two.text(), "twelve cha");
    EXPECT_GT(two.sizeHint().height(), one.sizeHint().height());
}

TEST_F(HandleFieldTest, TheBorderFollowsFocus) {
    HandleField field("name", "@");
    EXPECT_EQ(field.borderNow().rgba(), VeskColors::line().rgba());
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(field.editor(), &in);
    EXPECT_TRUE(field.focused());
    QColor accent = VeskColors::amber();
    accent.setAlphaF(0.7);
    EXPECT_EQ(field.borderNow().rgba(), accent.rgba());
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(field.editor(), &out);
    EXPECT_FALSE(field.focused());
    EXPECT_EQ(field.borderNow().rgba(), VeskColors::line().rgba());
}

TEST_F(HandleFieldTest, PicturesMatchTheirReferences) {
    const QString references = QString::fromStdString(test::sourcePath("tests/widgets/kit/reference"));
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        HandleField typed("name", "@", 20, 1);
        typed.resize(240, typed.sizeHint().height());
        typed.setText("alice_7");
        HandleField empty("A line about you", {}, 200, 2);
        empty.resize(240, empty.sizeHint().height());
        const QString look = light ? "light" : "dark";
        test::expectLooksLikeReference(test::renderOffscreen(&typed), references, "handle-field-typed-" + look);
        test::expectLooksLikeReference(test::renderOffscreen(&empty), references, "handle-field-hint-" + look);
    }
}

}  // namespace handle_field_test
