// Pill fit, pill grace, the contact status line and quiet errors.
#include <gtest/gtest.h>

#include "core/theme/pill_grace.h"
#include "widgets/theme/contact_status_line.h"
#include "widgets/theme/pill_fit.h"
#include "widgets/theme/quiet_uncaught.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa {
namespace {

class PillFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpVeskFonts();
        clearPillCache();
    }
    const VeskTextStyle style = VeskType::mono(11);
    const Qt::LayoutDirection ltr = Qt::LeftToRight;
};

TEST_F(PillFitTest, UserScaleIsClampedBeforeFitting) {
    EXPECT_DOUBLE_EQ(fitPill(ltr, style, "ok", 500, 0.8).scale, 1.0);
    EXPECT_DOUBLE_EQ(fitPill(ltr, style, "ok", 500, 2.0).scale, 1.15);
    EXPECT_DOUBLE_EQ(fitPill(ltr, style, "ok", 500, 1.07).scale, 1.07);
    EXPECT_EQ(fitPill(ltr, style, "ok", 500, 1.0).text, "ok");
}

TEST_F(PillFitTest, TooWideOrTooManyLinesGivesNineteenTwentySeconds) {
    EXPECT_DOUBLE_EQ(fitPill(ltr, style, "SUPERCALIFRAGILISTIC", 30, 1.0).scale, kPillLowestScale);
    EXPECT_DOUBLE_EQ(kPillLowestScale, 0.8636363636363636);
    // Every word fits alone, but never in two lines.
    EXPECT_DOUBLE_EQ(fitPill(ltr, style, "a b c d e f g h", 16, 1.0).scale, kPillLowestScale);
}

TEST_F(PillFitTest, TheLargestFittingScaleInHundredthsIsChosen) {
    // A single word just as wide as the pill at scale 1.0 (+ a hair).
    const QString word = "CONNECTING";
    double width1 = 0;
    for (double w = 40; w < 200; w += 0.25) {
        if (pillFitsAt(word, style, ltr, w, 1.0)) {
            width1 = w;
            break;
        }
    }
    ASSERT_GT(width1, 0);
    const PillFit fit = fitPill(ltr, style, word, width1, 1.15);
    EXPECT_NEAR(fit.scale, 1.0, 0.0101);
    EXPECT_TRUE(pillFitsAt(word, style, ltr, width1, fit.scale));
    EXPECT_FALSE(pillFitsAt(word, style, ltr, width1, fit.scale + 0.01));
    // Two lines are allowed.
    EXPECT_DOUBLE_EQ(fitPill(ltr, style, word + " " + word, width1 * 1.2, 1.0).scale, 1.0);
}

TEST_F(PillFitTest, RepeatedAsksAreAnsweredFromTheCache) {
    fitPill(ltr, style, "Tor is starting", 90, 1.0);
    const int layouts = pillLayouts();
    const PillFit again = fitPill(ltr, style, "Tor is starting", 90, 1.0);
    EXPECT_EQ(pillLayouts(), layouts);
    fitPill(Qt::RightToLeft, style, "Tor is starting", 90, 1.0);
    EXPECT_GT(pillLayouts(), layouts);  // another direction is another key
    EXPECT_EQ(again.text, "Tor is starting");
    for (int i = 0; i < 300; ++i) fitPill(ltr, style, QString::number(i), 90, 1.0);
    EXPECT_LE(pillCacheSize(), 257u);
}

TEST(PillGrace, HeldForTwentySecondsAfterTheLastReadyMoment) {
    const std::int64_t ready = 1'000'000;
    struct Row { std::int64_t now; bool online, tor; std::optional<std::int64_t> last; std::optional<std::int64_t> ends; };
    const Row rows[] = {
        {ready + 19'900, true, true, ready, ready + 20'000},
        {ready, true, true, ready, ready + 20'000},
        {ready + 20'000, true, true, ready, std::nullopt},
        {ready - 1, true, true, ready, std::nullopt},  // last ready moment in the future
        {ready + 100, true, false, ready, std::nullopt},
        {ready + 100, false, true, ready, std::nullopt},
        {ready + 100, true, true, std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(pillGraceEnds(r.now, r.online, r.tor, r.last), r.ends) << r.now - ready;
        EXPECT_EQ(pillHoldsReady(r.now, r.online, r.tor, r.last), r.ends.has_value());
    }
}

TEST(ContactStatus, FirstRuleThatApplies) {
    EXPECT_EQ(contactStatusLine(true, true, true, {"Ana"}), "Blocked");
    EXPECT_EQ(contactStatusLine(true, false, true, {"Ana"}), "Keys verified in person");
    EXPECT_EQ(contactStatusLine(true, false, false, {"Ana"}), "Vouched by Ana");
    EXPECT_EQ(contactStatusLine(true, false, false, {"Ana", "Bo"}), "Vouched by Ana and Bo");
    EXPECT_EQ(contactStatusLine(false, false, false, {"Ana", "Bo", "Cy"}), "Vouched by Ana, Bo and 1 other you know");
    EXPECT_EQ(contactStatusLine(true, false, false, {}), std::nullopt);
    EXPECT_EQ(contactStatusLine(false, false, false, {}), "Waiting in requests");
    ContactStatusWords german;
    german.blocked = "Blockiert";
    german.vouchedBy = [](const QStringList& names) { return "Bestätigt von " + names.join(", "); };
    setContactStatusWords(german);
    EXPECT_EQ(contactStatusLine(true, true, false, {}), "Blockiert");
    EXPECT_EQ(contactStatusLine(true, false, false, {"Ana"}), "Bestätigt von Ana");
    setContactStatusWords({});
}

TEST(QuietUncaught, ErrorsOfUnawaitedWorkCountAsHandledOnceQuiet) {
    if (!uncaughtIsQuiet()) {
        EXPECT_THROW(reportUncaught(std::make_exception_ptr(std::runtime_error("loud"))), std::runtime_error);
    }
    QtMessageHandler before = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(before);
    quietUncaught();
    EXPECT_TRUE(reportUncaught(std::make_exception_ptr(std::runtime_error("quiet"))));
    qWarning("this warning is dropped");
    qInstallMessageHandler(before);  // the other tests keep their output
}

}  // namespace
}  // namespace zenfa
