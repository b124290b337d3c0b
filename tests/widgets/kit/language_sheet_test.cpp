// The language sheet: its rows and names in the current language, a choice
// that changes the app language at once (and a same choice that stores
// nothing), one choice per sheet, the staggered entrance at a moment in the
// middle and at its end, and its pictures in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroTask>
#include <QScrollBar>
#include <QTest>

#include "core/runtime/clock.h"
#include "core/store/key_store.h"
#include "l10n/app_locale.h"
#include "l10n/desktop_flag.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/language_sheet.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "support/test_paths.h"

namespace language_sheet_test {

using namespace zenfa;
using namespace zenfa::kit;

class LanguageSheetTest : public ::testing::Test {
protected:
    LanguageSheetTest() {
        setLocalePreferences([s = store] { return s; });
        QCoro::waitFor(setAppLocale("en"));
        window.resize(420, 800);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
    }
    ~LanguageSheetTest() override {
        QCoro::waitFor(setAppLocale("en"));
        setLocalePreferences(nullptr);
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    VeskSheet* sheet() { return window.findChild<VeskSheet*>("vesk-sheet"); }
    LanguageSheetBody* body() { return window.findChild<LanguageSheetBody*>("language-sheet"); }
    LanguageSheetRow* row(const std::string& value) {
        return window.findChild<LanguageSheetRow*>(QString::fromStdString("language-" + value));
    }
    void settle(TestClock& clock, int ms) {
        clock.advance(Millis{ms});
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
    QWidget window;
};

TEST_F(LanguageSheetTest, RowsNameEveryLanguageInItsOwnNameAndInTheAppLanguage) {
    const auto choices = languageChoices();
    ASSERT_EQ(choices.size(), 18u);
    EXPECT_EQ(choices.front().value, "system");
    struct Case {
        std::string code;
        QString title;
        std::optional<QString> subtitle;
    };
    for (const Case& c : std::vector<Case>{{"en", "English", std::nullopt},
                                           {"de", "Deutsch", "German"},
                                           {"zh_Hant", QString::fromUtf8("繁體中文"), "Chinese (Traditional)"},
                                           {"ar", QString::fromUtf8("العربية"), "Arabic"}}) {
        auto it = std::find_if(choices.begin(), choices.end(), [&](const auto& ch) { return ch.value == c.code; });
        ASSERT_NE(it, choices.end()) << c.code;
        EXPECT_EQ(it->title, c.title) << c.code;
        EXPECT_EQ(it->subtitle, c.subtitle) << c.code;
    }
    EXPECT_EQ(languageNameHere("xx"), "xx");
    QCoro::waitFor(setAppLocale("de"));
    EXPECT_EQ(languageNameHere("en"), "Englisch");
    EXPECT_EQ(languageValue(), "Deutsch");
    QCoro::waitFor(setAppLocale("system"));
    setDesktopFlag(true);
    EXPECT_TRUE(languageValue().contains(QString::fromStdString(languageOwnName(systemLanguage()))));
    setDesktopFlag(false);
}

TEST_F(LanguageSheetTest, AChoiceChangesTheLanguageAtOnceAndTheSameChoiceStoresNothing) {
    motion::setMotionStill(true);
    bool done = false;
    auto picking = [](QWidget* from, bool& d) -> QCoro::Task<> {
        co_await pickLanguage(from, false);
        d = true;
    };
    picking(&window, done);
    ASSERT_NE(body(), nullptr);
    EXPECT_EQ(body()->openedRow(), row("en"));
    EXPECT_TRUE(row("en")->chosen());
    EXPECT_EQ(row("en")->role(), QAccessible::RadioButton);
    EXPECT_EQ(row("de")->label(), "Deutsch, German");
    QTest::mouseClick(row("de"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }));
    EXPECT_EQ(currentLanguage(), "de");
    EXPECT_EQ(store->read("app_locale"), "de");

    // Opened again, the current choice is the opened row; choosing it stores nothing.
    store->write("app_locale", "kept");
    done = false;
    picking(&window, done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return body() != nullptr; }));
    EXPECT_EQ(body()->findChild<KitText*>("language-title")->text(), "Sprache") << "the sheet speaks the new language";
    EXPECT_TRUE(row("de")->chosen());
    QTest::keyClick(row("de"), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }));
    EXPECT_EQ(store->read("app_locale"), "kept");
}

TEST_F(LanguageSheetTest, OnlyTheFirstTapCountsAndTheRowsEnterInTurn) {
    TestClock clock;
    ScopedClock scope(clock);
    motion::FrameClock::instance().forgetPendingFrame();
    std::optional<std::optional<std::string>> answer;
    showLanguageSheet(&window, true, [&](std::optional<std::string> v) { answer = v; });
    ASSERT_NE(body(), nullptr);
    QCoreApplication::processEvents();
    settle(clock, 16);  // the first frame: the entrance starts
    settle(clock, 150);
    // In the middle: the first rows are nearly in, the last has not begun.
    EXPECT_GT(row("system")->drawnOpacity(), 0.5);
    EXPECT_LT(row("system")->drawnOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(row("ar")->drawnOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(row("ar")->drawnShift(), 10.0);
    settle(clock, 500);
    for (auto* r : body()->rows()) EXPECT_DOUBLE_EQ(r->drawnOpacity(), 1.0) << r->objectName().toStdString();

    row("fr")->activate();
    settle(clock, 100);
    row("pl")->activate();  // during the pause: ignored
    EXPECT_EQ(body()->picked(), "fr");
    EXPECT_TRUE(row("fr")->chosen());
    EXPECT_FALSE(row("pl")->chosen());
    EXPECT_FALSE(answer) << "the sheet waits 230 ms before it closes";
    settle(clock, 200);
    settle(clock, 400);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::optional<std::string>("fr"));
    EXPECT_EQ(currentLanguage(), "en") << "the sheet alone changes nothing";
}

TEST_F(LanguageSheetTest, OpenedOnTheLastLanguageItScrollsToIt) {
    motion::setMotionStill(true);
    QCoro::waitFor(setAppLocale("ar"));
    QCoro::waitFor(setAppLocale("en"));
    store->write("app_locale", "ar");
    QCoro::waitFor(loadAppLocale());
    showLanguageSheet(&window, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return body() && body()->list()->verticalScrollBar()->value() > 0; }));
    QScrollBar* bar = body()->list()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the last row cannot be centred further";
    EXPECT_LE(body()->height(), 800 * 0.9 + 1);
}

TEST_F(LanguageSheetTest, PicturesInBothPalettes) {
    motion::setMotionStill(true);
    const QString references = QString::fromStdString(test::sourcePath("tests/widgets/kit/reference"));
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        VeskSheet* shown = showLanguageSheet(&window, false);
        QCoreApplication::processEvents();
        ASSERT_NE(body(), nullptr);
        QImage shot(window.size(), QImage::Format_ARGB32);
        shot.fill(VeskColors::ink());
        window.render(&shot);
        test::expectLooksLikeReference(shot, references, QString("language-sheet-") + (light ? "light" : "dark"));
        shown->dismiss();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return sheet() == nullptr;
        }));
    }
}

}  // namespace language_sheet_test
