// Han locale choice by text, app language and platform locales.
#include "core/theme/cjk_locale.h"

#include <QLocale>
#include <QStringList>

#include "core/theme/type_script.h"

namespace zenfa {
namespace {

bool isKana(char32_t c) { return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF); }
bool isHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

QString currentRegion(QString region) {
    region = region.toUpper();
    if (region == "BU") return "MM";
    if (region == "DD") return "DE";
    if (region == "FX") return "FR";
    if (region == "TP") return "TL";
    if (region == "YD") return "YE";
    if (region == "ZR") return "CD";
    return region;
}

bool isLanguage(const LocaleTag& tag, const char* code) {
    return tag.language.compare(QLatin1String(code), Qt::CaseInsensitive) == 0;
}

std::shared_ptr<const LocaleList> systemLocales() {
    auto list = std::make_shared<LocaleList>();
    for (const QString& name : QLocale::system().uiLanguages()) list->push_back(LocaleTag::parse(name));
    return list;
}

std::shared_ptr<const LocaleList> gPhoneLocales;

struct CjkCache {
    bool filled = false;
    QString language;
    std::shared_ptr<const LocaleList> locales;
    std::optional<LocaleTag> result;
};
CjkCache gCache;

}  // namespace

LocaleTag LocaleTag::parse(const QString& text) {
    LocaleTag tag;
    const QStringList parts = QString(text).replace('_', '-').split('-', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (i == 0) {
            tag.language = part.toLower();
        } else if (part.size() == 4 && tag.script.isEmpty() && tag.region.isEmpty()) {
            tag.script = part.left(1).toUpper() + part.mid(1).toLower();
        } else if ((part.size() == 2 || part.size() == 3) && tag.region.isEmpty()) {
            tag.region = part.toUpper();
        }
    }
    return tag;
}

QString LocaleTag::name() const {
    QStringList parts{language};
    if (!script.isEmpty()) parts << script;
    if (!region.isEmpty()) parts << region;
    return parts.join('-');
}

LocaleTag simplifiedChinese() { return {"zh", "Hans", {}}; }
LocaleTag hongKongChinese() { return {"zh", "Hant", "HK"}; }
LocaleTag taiwanChinese() { return {"zh", "Hant", "TW"}; }
LocaleTag japanese() { return {"ja", {}, {}}; }

std::optional<LocaleTag> cjkLocaleFor(const QString& text, const std::optional<LocaleTag>& chosen,
                                      bool keepOwn) {
    bool han = false;
    for (char32_t c : text.toUcs4()) {
        if (isKana(c)) return japanese();
        if (isHan(c)) han = true;
    }
    if (!han) return std::nullopt;
    if (chosen) return chosen;
    if (keepOwn) return std::nullopt;
    return simplifiedChinese();
}

LocaleTag chineseOf(const LocaleTag& locale) {
    const QString script = locale.script.toLower();
    const QString region = currentRegion(locale.region);
    if (script == "hans") return simplifiedChinese();
    if (region == "HK" || region == "MO") return hongKongChinese();
    if (script == "hant" || region == "TW") return taiwanChinese();
    return simplifiedChinese();
}

std::optional<LocaleTag> cjkTextLocale(const QString& appLanguage, const LocaleList& phoneLocales) {
    if (appLanguage == "zh") return simplifiedChinese();
    if (appLanguage == "zh_Hant") {
        for (const LocaleTag& tag : phoneLocales) {
            if (isLanguage(tag, "zh") && chineseOf(tag) == hongKongChinese()) return hongKongChinese();
        }
        return taiwanChinese();
    }
    for (const LocaleTag& tag : phoneLocales) {
        if (isLanguage(tag, "zh")) return chineseOf(tag);
        if (isLanguage(tag, "ja") || isLanguage(tag, "ko")) return std::nullopt;
    }
    return std::nullopt;
}

bool phoneHanOwn(const LocaleList& phoneLocales) {
    for (const LocaleTag& tag : phoneLocales) {
        if (isLanguage(tag, "zh")) return false;
        if (isLanguage(tag, "ja") || isLanguage(tag, "ko")) return true;
    }
    return false;
}

void setPhoneLocales(std::shared_ptr<const LocaleList> locales) { gPhoneLocales = std::move(locales); }

std::shared_ptr<const LocaleList> phoneLocales() {
    if (!gPhoneLocales) gPhoneLocales = systemLocales();
    return gPhoneLocales;
}

std::optional<LocaleTag> cjkTextLocaleNow() {
    const QString language = appLanguage();
    std::shared_ptr<const LocaleList> locales = phoneLocales();
    if (!gCache.filled || gCache.language != language || gCache.locales != locales) {
        gCache.filled = true;
        gCache.language = language;
        gCache.locales = locales;
        gCache.result = cjkTextLocale(language, *locales);
    }
    return gCache.result;
}

std::optional<LocaleTag> hanLocaleFor(const QString& text) {
    const std::optional<LocaleTag> now = cjkTextLocaleNow();
    const bool keepOwn = now ? false : phoneHanOwn(*phoneLocales());
    return cjkLocaleFor(text, now, keepOwn);
}

}  // namespace zenfa
