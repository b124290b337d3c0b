// The welcome step's language row: it names the app language in its own name,
// follows a change of the language while shown, says what it is to assistive
// tools, opens the choice on a tap, and its pictures in both palettes.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTest>
#include <QVBoxLayout>

#include "core/store/key_store.h"
#include "l10n/app_locale.h"
#include "widgets/kit/language_row.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "support/test_paths.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace language_row_test {

class LanguageRowTest : public ::testing::Test {
protected:
    LanguageRowTest() {
        motion::setMotionStill(true);
        setLocalePreferences([s = store] { return s; });
        QCoro::waitFor(setAppLocale("en"));
    }
    ~LanguageRowTest() override {
        QCoro::waitFor(setAppLocale("en"));
        setLocalePreferences(nullptr);
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
};

TEST_F(LanguageRowTest, NamesTheLanguageInItsOwnNameAndFollowsAChange) {
    int taps = 0;
    LanguageRow row([&] { ++taps; });
    row.resize(300, row.sizeHint().height());
    EXPECT_EQ(row.shownName(), "English");
    EXPECT_EQ(row.label(), "Language: English");
    EXPECT_EQ(row.height(), 46);
    QTest::mouseClick(&row, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    QCoro::waitFor(setAppLocale("de"));
    EXPECT_EQ(row.shownName(), "Deutsch");
    EXPECT_TRUE(row.label().contains("Deutsch")) << row.label().toStdString();
    EXPECT_FALSE(row.label().contains("Language:")) << "the label is in the new language";
}

TEST_F(LanguageRowTest, PicturesInBothPalettes) {
    const QString references = QString::fromStdString(test::sourcePath("tests/widgets/kit/reference"));
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QWidget box;
        auto* column = new QVBoxLayout(&box);
        column->setContentsMargins(8, 8, 8, 8);
        column->addWidget(new LanguageRow([] {}));
        box.resize(320, box.sizeHint().height());
        test::expectLooksLikeReference(test::renderOffscreen(&box), references,
                                       QString("language-row-") + (light ? "light" : "dark"));
    }
}

}  // namespace language_row_test
