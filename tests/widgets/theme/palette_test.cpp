// Palette, accent tones and the derived colours.
#include <gtest/gtest.h>

#include <QApplication>

#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {

// Restores the start state (dark, yellow) around every case.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        VeskColors::setLight(false);
        VeskColors::setAccent(VeskAccent::yellow);
    }
};

QRgb rgba(const QColor& c) { return c.rgba(); }

TEST_F(PaletteTest, PalettesHoldTheirSixteenColours) {
    struct Row { const char* name; QColor (*get)(); QRgb dark; QRgb light; };
    const Row rows[] = {
        {"ink", VeskColors::ink, 0xFF0D0B09, 0xFFF2ECDF},
        {"surface", VeskColors::surface, 0xFF161310, 0xFFEBE4D5},
        {"surface2", VeskColors::surface2, 0xFF201C17, 0xFFE2DAC8},
        {"surface3", VeskColors::surface3, 0xFF2A251F, 0xFFD8CEB9},
        {"line", VeskColors::line, 0xFF2F2922, 0xFFCBBFA8},
        {"line2", VeskColors::line2, 0xFF3D3629, 0xFFBAAC90},
        {"text", VeskColors::text, 0xFFF5F1EA, 0xFF1C1813},
        {"text2", VeskColors::text2, 0xFFC8C0B5, 0xFF57503F},
        {"text3", VeskColors::text3, 0xFFA79E92, 0xFF554E44},
        {"warm", VeskColors::warm, 0xFFD6CCBE, 0xFF5F4E38},
        {"green", VeskColors::green, 0xFF34D399, 0xFF0E9D6C},
        {"greenSoft", VeskColors::greenSoft, 0x2434D399, 0x1F0E9D6C},
        {"violet", VeskColors::violet, 0xFFA78BFA, 0xFF6F4FD1},
        {"rose", VeskColors::rose, 0xFFF472B6, 0xFFCE3F84},
        {"sky", VeskColors::sky, 0xFF4BB8C9, 0xFF0A5F95},
        {"bubbleIn", VeskColors::bubbleIn, 0xFF3B332A, 0xFFDDD3BE},
        {"roseText", VeskColors::roseText, 0xFFF472B6, 0xFF9F2962},
        {"greenText", VeskColors::greenText, 0xFF34D399, 0xFF096545},
        {"violetText", VeskColors::violetText, 0xFFB79CFF, 0xFF5E3BCC},
        {"roseFill", VeskColors::roseFill, 0xFFF472B6, 0xFFC93D80},
        {"fileBlue", VeskColors::fileBlue, 0xFF60A5FA, 0xFF1B4FB0},
        {"onFileBadge", VeskColors::onFileBadge, 0xFF1A0F04, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        VeskColors::setLight(false);
        EXPECT_EQ(rgba(row.get()), row.dark) << row.name << " dark";
        VeskColors::setLight(true);
        EXPECT_EQ(rgba(row.get()), row.light) << row.name << " light";
    }
    EXPECT_EQ(&ThemeChoice::palette(), &lightPalette());
}

TEST_F(PaletteTest, AccentToneSetsFollowPaletteAndAccent) {
    struct Row { VeskAccent accent; bool light; AccentTones tones; };
    const Row rows[] = {
        {VeskAccent::yellow, false, {0xFFF59E0B, 0xFFD97706, 0x24F59E0B, 0xFF1A0F04, 0xFFF59E0B}},
        {VeskAccent::yellow, true, {0xFFA55F06, 0xFF8F5205, 0x1FA55F06, 0xFFFFFBF4, 0xFF824900}},
        {VeskAccent::grey, false, {0xFFC9C3B9, 0xFFA39D93, 0x24C9C3B9, 0xFF1A1714, 0xFFC9C3B9}},
        {VeskAccent::grey, true, {0xFF5C564C, 0xFF45403A, 0x1F5C564C, 0xFFFFFBF4, 0xFF5B554B}},
        {VeskAccent::purple, false, {0xFF9D4ED1, 0xFF8837BA, 0x249D4ED1, 0xFFFFFBF4, 0xFFF55AFD}},
        {VeskAccent::purple, true, {0xFFAA30BA, 0xFF930DA3, 0x1FAA30BA, 0xFFFFFBF4, 0xFF930DA3}},
        {VeskAccent::lime, false, {0xFFABDB47, 0xFF9CCA32, 0x24ABDB47, 0xFF1A1418, 0xFFABDB47}},
        {VeskAccent::lime, true, {0xFF4D7800, 0xFF3E6204, 0x1F4D7800, 0xFFFFFBF4, 0xFF3D6002}},
        {VeskAccent::velvet, false, {0xFFC83E4E, 0xFF9C2B39, 0x1FC83E4E, 0xFFFFF7F5, 0xFFEF7E60}},
        {VeskAccent::velvet, true, {0xFF92202E, 0xFF721824, 0x1F92202E, 0xFFFFFBF4, 0xFF92202E}},
        {VeskAccent::blue, false, {0xFF359CFC, 0xFF1F8CEB, 0x24359CFC, 0xFF1A1418, 0xFF97CEFF}},
        {VeskAccent::blue, true, {0xFF1B3FCC, 0xFF0E24B4, 0x1F1B3FCC, 0xFFFFFBF4, 0xFF1B3FCC}},
    };
    for (const Row& row : rows) {
        // Both orders of setting must end on the same tone set.
        for (bool accentFirst : {true, false}) {
            reset();
            if (accentFirst) { VeskColors::setAccent(row.accent); VeskColors::setLight(row.light); }
            else { VeskColors::setLight(row.light); VeskColors::setAccent(row.accent); }
            const std::string what = std::string(accentName(row.accent)) + (row.light ? " light" : " dark");
            EXPECT_EQ(rgba(VeskColors::amber()), row.tones.amber) << what;
            EXPECT_EQ(rgba(VeskColors::amberDeep()), row.tones.amberDeep) << what;
            EXPECT_EQ(rgba(VeskColors::amberSoft()), row.tones.amberSoft) << what;
            EXPECT_EQ(rgba(VeskColors::onAmber()), row.tones.onAmber) << what;
            EXPECT_EQ(rgba(VeskColors::amberText()), row.tones.amberText) << what;
        }
    }
}

TEST_F(PaletteTest, StartsDarkWithYellowAndYellowStaysTheWarningColour) {
    EXPECT_FALSE(VeskColors::isLight());
    EXPECT_EQ(rgba(VeskColors::amber()), 0xFFF59E0Bu);

    VeskColors::setAccent(VeskAccent::grey);
    EXPECT_EQ(rgba(VeskColors::amber()), 0xFFC9C3B9u);
    EXPECT_EQ(rgba(VeskColors::yellow()), 0xFFF59E0Bu);
    EXPECT_EQ(rgba(VeskColors::yellowDeep()), 0xFFD97706u);
    EXPECT_EQ(rgba(VeskColors::onYellow()), 0xFF1A0F04u);
    EXPECT_EQ(rgba(VeskColors::warnText()), 0xFFF59E0Bu);

    VeskColors::setLight(true);
    EXPECT_EQ(rgba(VeskColors::amber()), 0xFF5C564Cu);
    EXPECT_EQ(rgba(VeskColors::onAmber()), 0xFFFFFBF4u);
    EXPECT_EQ(rgba(VeskColors::yellow()), 0xFFA55F06u);
    EXPECT_EQ(rgba(VeskColors::warn()), 0xFFA55F06u);
    EXPECT_EQ(rgba(VeskColors::yellowDeep()), 0xFF8F5205u);
    EXPECT_EQ(rgba(VeskColors::onYellow()), 0xFFFFFBF4u);
    EXPECT_EQ(rgba(VeskColors::warnText()), 0xFF824900u);
}

TEST(AccentNames, StoredNamesReadBackAndAnythingElseIsYellow) {
    for (VeskAccent accent : kAllAccents) EXPECT_EQ(accentByName(accentName(accent)), accent);
    EXPECT_EQ(accentName(VeskAccent::velvet), "velvet");
    for (const char* other : {"Grey", "purple ", "", "red", "blue\n"}) {
        EXPECT_EQ(accentByName(std::string_view(other)), VeskAccent::yellow) << other;
    }
    EXPECT_EQ(accentByName(std::nullopt), VeskAccent::yellow);
}

TEST(StoredLightFlag, OnlyTheExactWordTrueIsLight) {
    EXPECT_TRUE(lightFromStored(std::string_view("true")));
    for (const char* other : {"TRUE", "True", "1", "yes", "true ", "", "false"}) {
        EXPECT_FALSE(lightFromStored(std::string_view(other))) << other;
    }
    EXPECT_FALSE(lightFromStored(std::nullopt));
}

TEST_F(PaletteTest, WordsInMapsColouredRolesToTheirTextColours) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        VeskColors::setAccent(VeskAccent::blue);
        EXPECT_EQ(VeskColors::wordsIn(VeskColors::rose()), VeskColors::roseText());
        EXPECT_EQ(VeskColors::wordsIn(VeskColors::green()), VeskColors::greenText());
        EXPECT_EQ(VeskColors::wordsIn(VeskColors::violet()), VeskColors::violetText());
        EXPECT_EQ(VeskColors::wordsIn(VeskColors::yellow()), VeskColors::warnText());
        EXPECT_EQ(VeskColors::wordsIn(VeskColors::amber()), VeskColors::amberText());
        EXPECT_EQ(VeskColors::wordsIn(VeskColors::sky()), VeskColors::sky());
        EXPECT_EQ(VeskColors::wordsIn(QColor(1, 2, 3)), QColor(1, 2, 3));
    }
    // With the yellow accent, the yellow rule answers first; same value.
    reset();
    EXPECT_EQ(rgba(VeskColors::wordsIn(VeskColors::amber())), rgba(VeskColors::warnText()));
    // The rose rule comes before the accent rule: dark roseFill is rose itself.
    EXPECT_EQ(VeskColors::wordsIn(VeskColors::roseFill()), VeskColors::roseText());
}

TEST_F(PaletteTest, OverlayStyleFollowsPaletteAndNavigationFlag) {
    EXPECT_EQ(veskOverlayStyle(), (SystemBarStyle{true, true, false}));
    EXPECT_EQ(veskOverlayStyle(false), (SystemBarStyle{true, true, false}));
    VeskColors::setLight(true);
    EXPECT_EQ(veskOverlayStyle(), (SystemBarStyle{false, false, true}));
    EXPECT_EQ(veskOverlayStyle(false), (SystemBarStyle{false, false, false}));
}

TEST_F(PaletteTest, AppThemeReadsTheSchemeFromThePalette) {
    VeskColors::setLight(true);
    VeskColors::setAccent(VeskAccent::lime);
    const VeskAppTheme theme = buildVeskTheme();
    EXPECT_TRUE(theme.light);
    EXPECT_EQ(theme.surface.rgba(), 0xFFEBE4D5u);
    EXPECT_EQ(theme.onSurface.rgba(), 0xFF1C1813u);
    EXPECT_EQ(theme.primary.rgba(), 0xFF3D6002u);  // lime's light text tone
    EXPECT_EQ(theme.onPrimary.rgba(), 0xFFFFFBF4u);
    EXPECT_EQ(theme.secondary.rgba(), 0xFF6F4FD1u);
    EXPECT_EQ(theme.error.rgba(), 0xFFCE3F84u);
    EXPECT_EQ(theme.highlight.alpha(), 0);
    EXPECT_EQ(theme.backChevronSize, 26);
    EXPECT_EQ(theme.palette.color(QPalette::Window).rgba(), 0xFFEBE4D5u);
    EXPECT_EQ(theme.font.families().value(0), "Instrument Sans");
    EXPECT_EQ(theme.bars, veskOverlayStyle());

    const QPalette before = QApplication::palette();
    const QFont fontBefore = QApplication::font();
    applyVeskTheme(theme);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFEBE4D5u);
    EXPECT_EQ(QApplication::font().families().value(0), "Instrument Sans");
    QApplication::setPalette(before);
    QApplication::setFont(fontBefore);
}

}  // namespace
}  // namespace zenfa
