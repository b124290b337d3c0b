// Text styles by script and the Han locale choice.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {
namespace {

class TypeTest : public ::testing::Test {
protected:
    void TearDown() override { setAppLanguage("en"); }
};

TEST_F(TypeTest, FamiliesAndFallbacksByScript) {
    struct Row {
        const char* language;
        const char* sans; QStringList sansFallback;
        const char* serif; QStringList serifFallback;
        const char* mono; QStringList monoFallback;
    };
    const QStringList sansOther{"Noto Sans Cyrillic", "Noto Sans Arabic", "Noto Sans Devanagari"};
    const QStringList serifOther{"Noto Serif Cyrillic", "Noto Naskh Arabic", "Noto Sans Devanagari"};
    const QStringList monoOther{"Noto Sans Arabic", "Noto Sans Devanagari"};
    const QStringList sansJoined{"Instrument Sans", "Noto Sans Cyrillic", "Noto Sans Devanagari"};
    const QStringList serifJoined{"Fraunces", "Noto Serif Cyrillic", "Noto Sans Devanagari"};
    const QStringList monoJoined{"JetBrains Mono", "Noto Sans Devanagari"};
    const Row rows[] = {
        {"en", "Instrument Sans", sansOther, "Fraunces", serifOther, "JetBrains Mono", monoOther},
        {"ru", "Instrument Sans", sansOther, "Fraunces", serifOther, "JetBrains Mono", monoOther},
        {"hi", "Instrument Sans", sansOther, "Fraunces", serifOther, "JetBrains Mono", monoOther},
        {"ar", "Noto Sans Arabic", sansJoined, "Noto Naskh Arabic", serifJoined, "Noto Sans Arabic", monoJoined},
        {"fa_IR", "Noto Sans Arabic", sansJoined, "Noto Naskh Arabic", serifJoined, "Noto Sans Arabic", monoJoined},
        {"vi", "Noto Sans Vietnamese",
         {"Instrument Sans", "Noto Sans Cyrillic", "Noto Sans Arabic", "Noto Sans Devanagari"},
         "Fraunces", serifOther, "JetBrains Mono", monoOther},
    };
    for (const Row& row : rows) {
        setAppLanguage(row.language);
        EXPECT_EQ(VeskType::sansFamily(), row.sans) << row.language;
        EXPECT_EQ(VeskType::sansFallbackNow(), row.sansFallback) << row.language;
        EXPECT_EQ(VeskType::serifFamily(), row.serif) << row.language;
        EXPECT_EQ(VeskType::serifFallbackNow(), row.serifFallback) << row.language;
        EXPECT_EQ(VeskType::monoFamily(), row.mono) << row.language;
        EXPECT_EQ(VeskType::monoFallbackNow(), row.monoFallback) << row.language;
        // The styles carry the same family and list.
        EXPECT_EQ(VeskType::sans().family, row.sans);
        EXPECT_EQ(VeskType::serif(20).fallbacks, row.serifFallback);
        EXPECT_EQ(VeskType::mono(11).family, row.mono);
    }
}

TEST(TypeScriptClass, LanguageCodesNormalise) {
    EXPECT_EQ(scriptOfLanguage("ar_EG"), TypeScript::joined);
    EXPECT_EQ(scriptOfLanguage("fa-IR"), TypeScript::joined);
    EXPECT_EQ(scriptOfLanguage("HI"), TypeScript::devanagari);
    EXPECT_EQ(scriptOfLanguage("vi"), TypeScript::vietnamese);
    EXPECT_EQ(scriptOfLanguage("iw"), TypeScript::other);  // Hebrew
    EXPECT_EQ(scriptOfLanguage(""), TypeScript::other);
    EXPECT_EQ(scriptOfLanguage("zh_Hant"), TypeScript::other);
}

TEST_F(TypeTest, JoinedScriptsDropTrackingAndItalics) {
    setAppLanguage("fa");
    EXPECT_EQ(VeskType::sans({.letter = 0.5}).letter, 0.0);
    EXPECT_EQ(VeskType::sans().family, "Noto Sans Arabic");
    EXPECT_FALSE(VeskType::serif(20, {.italic = true}).italic);
    EXPECT_FALSE(VeskType::pageTitle().italic);
    EXPECT_EQ(VeskType::mono(11).letter, 0.0);

    setAppLanguage("en");
    EXPECT_EQ(VeskType::sans({.letter = 0.5}).letter, 0.5);
    EXPECT_TRUE(VeskType::serif(20, {.italic = true}).italic);
    EXPECT_DOUBLE_EQ(VeskType::serif(20).letter, -0.015);
    EXPECT_DOUBLE_EQ(VeskType::mono(11).letter, 0.12);
}

TEST_F(TypeTest, DevanagariRaisesShortLines) {
    setAppLanguage("hi");
    EXPECT_DOUBLE_EQ(*VeskType::sans({.height = 1.1}).height, 1.3);
    EXPECT_DOUBLE_EQ(*VeskType::sans({.height = 1.6}).height, 1.6);
    EXPECT_DOUBLE_EQ(*VeskType::serif(18).height, 1.3);
    EXPECT_EQ(VeskType::sans().family, "Instrument Sans");
    EXPECT_EQ(VeskType::sans().fallbacks.last(), "Noto Sans Devanagari");
    EXPECT_EQ(VeskType::sans({.letter = 0.3}).letter, 0.0);
    setAppLanguage("en");
    EXPECT_DOUBLE_EQ(*VeskType::sans({.height = 1.1}).height, 1.1);
    EXPECT_DOUBLE_EQ(*VeskType::serif(18).height, 1.05);
}

TEST_F(TypeTest, StyleDefaults) {
    VeskColors::setLight(false);
    VeskColors::setAccent(VeskAccent::yellow);
    const VeskTextStyle sans = VeskType::sans();
    EXPECT_EQ(sans.size, 13);
    EXPECT_EQ(sans.weight, 400);
    EXPECT_DOUBLE_EQ(*sans.height, 1.5);
    EXPECT_EQ(sans.color, VeskColors::text());
    const VeskTextStyle mono = VeskType::mono(11);
    EXPECT_EQ(mono.weight, 500);
    EXPECT_FALSE(mono.height.has_value());
    const VeskTextStyle out = VeskType::message(true);
    EXPECT_EQ(out.size, 14);
    EXPECT_DOUBLE_EQ(*out.height, 1.4);
    EXPECT_EQ(out.color, VeskColors::onAmber());
    EXPECT_EQ(VeskType::message(false, 1.2).color, VeskColors::text());
    const VeskTextStyle title = VeskType::pageTitle();
    EXPECT_EQ(title.size, 18);
    EXPECT_TRUE(title.italic);
    EXPECT_EQ(title.family, "Fraunces");

    // The font carries the family list, size, weight and spacing as pixels.
    const QFont font = VeskType::mono(10, {.weight = 600}).font();
    EXPECT_EQ(font.families().first(), "JetBrains Mono");
    EXPECT_EQ(font.families().last(), kEmojiFamily);
    EXPECT_EQ(font.pixelSize(), 10);
    EXPECT_EQ(font.weight(), 600);
    EXPECT_NEAR(font.letterSpacing(), 1.2, 1.0 / 64);  // Qt keeps 1/64 px steps
    EXPECT_DOUBLE_EQ(VeskType::sans({.height = 1.5, .size = 14}).lineHeightPx(), 21.0);
}

TEST(HanLocale, KanaHanAndNothing) {
    const auto simplified = simplifiedChinese();
    // Han with one katakana: Japanese even when Simplified is chosen.
    EXPECT_EQ(cjkLocaleFor(QString::fromUtf8("漢字カ"), simplified), japanese());
    EXPECT_EQ(cjkLocaleFor(QString::fromUtf8("漢字"), taiwanChinese()), taiwanChinese());
    EXPECT_EQ(cjkLocaleFor(QString::fromUtf8("漢字"), std::nullopt), simplified);
    EXPECT_EQ(cjkLocaleFor(QString::fromUtf8("漢字"), std::nullopt, true), std::nullopt);
    EXPECT_EQ(cjkLocaleFor("plain text", simplified), std::nullopt);
    // A Han character outside the basic plane (U+20000) counts.
    EXPECT_EQ(cjkLocaleFor(QString::fromUcs4(U"\U00020000"), std::nullopt), simplified);
    // Hangul alone is neither Han nor kana.
    EXPECT_EQ(cjkLocaleFor(QString::fromUtf8("한국어"), std::nullopt), std::nullopt);
}

TEST(HanLocale, ChineseOfTestsScriptBeforeRegion) {
    struct Row { const char* tag; LocaleTag expected; };
    const Row rows[] = {
        {"zh-Hans-HK", simplifiedChinese()}, {"zh-Hant-MO", hongKongChinese()},
        {"zh-HK", hongKongChinese()},        {"zh-Hant", taiwanChinese()},
        {"zh_TW", taiwanChinese()},          {"zh-CN", simplifiedChinese()},
        {"zh", simplifiedChinese()},         {"zh-hant-sg", taiwanChinese()},
    };
    for (const Row& row : rows) EXPECT_EQ(chineseOf(LocaleTag::parse(row.tag)), row.expected) << row.tag;
}

TEST(HanLocale, TextLocaleFromAppLanguageAndPhoneLocales) {
    auto list = [](std::initializer_list<const char*> names) {
        LocaleList out;
        for (const char* n : names) out.push_back(LocaleTag::parse(n));
        return out;
    };
    EXPECT_EQ(cjkTextLocale("zh", list({"ja"})), simplifiedChinese());
    EXPECT_EQ(cjkTextLocale("zh_Hant", list({"zh-Hant-MO"})), hongKongChinese());
    EXPECT_EQ(cjkTextLocale("zh_Hant", list({"en-US"})), taiwanChinese());
    EXPECT_EQ(cjkTextLocale("en", list({"ko", "zh-CN"})), std::nullopt);
    EXPECT_EQ(cjkTextLocale("en", list({"zh-HK", "ko"})), hongKongChinese());
    EXPECT_EQ(cjkTextLocale("en", list({"en"})), std::nullopt);
    EXPECT_TRUE(phoneHanOwn(list({"en", "ko", "zh"})));
    EXPECT_FALSE(phoneHanOwn(list({"zh", "ja"})));
    EXPECT_FALSE(phoneHanOwn(list({"en"})));
}

TEST(HanLocale, KoreanPhoneKeepsItsOwnGlyphsAndCacheFollowsInputs) {
    setAppLanguage("en");
    auto korean = std::make_shared<LocaleList>(LocaleList{LocaleTag::parse("ko"), LocaleTag::parse("zh")});
    setPhoneLocales(korean);
    EXPECT_EQ(cjkTextLocaleNow(), std::nullopt);
    EXPECT_EQ(hanLocaleFor(QString::fromUtf8("漢字")), std::nullopt);
    const VeskTextStyle plain = VeskType::sans();
    EXPECT_FALSE(withHan(plain, QString::fromUtf8("漢字")).locale.has_value());

    // A new list object is seen at once.
    setPhoneLocales(std::make_shared<LocaleList>(LocaleList{LocaleTag::parse("zh-TW")}));
    EXPECT_EQ(hanLocaleFor(QString::fromUtf8("漢字")), taiwanChinese());
    EXPECT_EQ(withHan(plain, QString::fromUtf8("漢字")).locale, taiwanChinese());
    // A text without Han or kana leaves the style as it was.
    EXPECT_FALSE(withHan(plain, "hello").locale.has_value());
    // A style with a locale keeps it for Han but turns Japanese at kana.
    VeskTextStyle hk = plain;
    hk.locale = hongKongChinese();
    EXPECT_EQ(withHan(hk, QString::fromUtf8("漢字")).locale, hongKongChinese());
    EXPECT_EQ(withHan(hk, QString::fromUtf8("漢字ア")).locale, japanese());
    // The locale picks the CJK family the glyphs come from.
    EXPECT_TRUE(withHan(hk, QString::fromUtf8("漢字ア")).font().families().contains("Noto Sans CJK JP"));
    EXPECT_TRUE(hk.font().families().contains("Noto Sans CJK HK"));
    EXPECT_FALSE(plain.font().families().join(",").contains("CJK"));

    setAppLanguage("zh");
    EXPECT_EQ(cjkTextLocaleNow(), simplifiedChinese());
    setAppLanguage("en");
    setPhoneLocales(nullptr);
}

}  // namespace
}  // namespace zenfa
