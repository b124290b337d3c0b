// The locale that Han characters of a text are drawn in, so that Chinese,
// Japanese and Korean glyph variants match what the reader expects.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

namespace zenfa {

// A locale as language, script and region subtags ("zh", "Hant", "HK"); empty
// subtags are absent.
struct LocaleTag {
    QString language;
    QString script;
    QString region;

    // Reads "zh-Hant-HK", "zh_TW", "ja" and the like.
    static LocaleTag parse(const QString& text);
    QString name() const;  // "zh-Hant-HK"
    bool operator==(const LocaleTag&) const = default;
};

LocaleTag simplifiedChinese();  // zh-Hans
LocaleTag hongKongChinese();    // zh-Hant-HK
LocaleTag taiwanChinese();      // zh-Hant-TW
LocaleTag japanese();           // ja

using LocaleList = std::vector<LocaleTag>;

// Han locale of `text`: Japanese at the first kana; with Han characters, `chosen`
// when given, else Simplified Chinese unless `keepOwn`; nothing without Han.
std::optional<LocaleTag> cjkLocaleFor(const QString& text, const std::optional<LocaleTag>& chosen,
                                      bool keepOwn = false);
// One of the three Chinese locales for a Chinese locale.
LocaleTag chineseOf(const LocaleTag& locale);
// The CJK text locale from the app's language and the platform's locales in order.
std::optional<LocaleTag> cjkTextLocale(const QString& appLanguage, const LocaleList& phoneLocales);
// True when a Japanese or Korean locale comes before any Chinese one.
bool phoneHanOwn(const LocaleList& phoneLocales);

// The platform's preferred locales; the system's list until a test or the shell sets one.
void setPhoneLocales(std::shared_ptr<const LocaleList> locales);
std::shared_ptr<const LocaleList> phoneLocales();
// cjkTextLocale of the current app language and phone locales, recomputed only
// when either changed (the list compared by identity).
std::optional<LocaleTag> cjkTextLocaleNow();
// cjkLocaleFor with the current CJK text locale.
std::optional<LocaleTag> hanLocaleFor(const QString& text);

}  // namespace zenfa
