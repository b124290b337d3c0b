// Text styles by script.
#include "widgets/theme/vesk_type.h"

#include <QFontMetricsF>

#include "core/theme/cjk_locale.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa {
namespace {

// The fallback lists are constants chosen per call, never built.
const QStringList kSansJoined{"Instrument Sans", "Noto Sans Cyrillic", "Noto Sans Devanagari"};
const QStringList kSansVietnamese{"Instrument Sans", "Noto Sans Cyrillic", "Noto Sans Arabic",
                                  "Noto Sans Devanagari"};
const QStringList kSansOther{"Noto Sans Cyrillic", "Noto Sans Arabic", "Noto Sans Devanagari"};
const QStringList kSerifJoined{"Fraunces", "Noto Serif Cyrillic", "Noto Sans Devanagari"};
const QStringList kSerifOther{"Noto Serif Cyrillic", "Noto Naskh Arabic", "Noto Sans Devanagari"};
const QStringList kMonoJoined{"JetBrains Mono", "Noto Sans Devanagari"};
const QStringList kMonoOther{"Noto Sans Arabic", "Noto Sans Devanagari"};

// The CJK family whose Han glyphs match the style's Han locale.
QString hanFamily(const LocaleTag& locale) {
    if (locale == japanese()) return QStringLiteral("Noto Sans CJK JP");
    if (locale == hongKongChinese()) return QStringLiteral("Noto Sans CJK HK");
    if (locale == taiwanChinese()) return QStringLiteral("Noto Sans CJK TC");
    if (locale.language == QLatin1String("ko")) return QStringLiteral("Noto Sans CJK KR");
    return QStringLiteral("Noto Sans CJK SC");
}

bool joined() { return currentScript() == TypeScript::joined; }
bool devanagari() { return currentScript() == TypeScript::devanagari; }

}  // namespace

QFont VeskTextStyle::font() const {
    QFont f;
    // Han text takes the glyphs of its locale; colour emoji come last.
    QStringList families = QStringList{family} + fallbacks;
    if (locale) families << hanFamily(*locale);
    families << kEmojiFamily;
    f.setFamilies(families);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    if (letter != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letter * size);
    return f;
}

double VeskTextStyle::lineHeightPx() const {
    if (height) return *height * size;
    return QFontMetricsF(font()).lineSpacing();
}

QString VeskType::sansFamily() {
    switch (currentScript()) {
    case TypeScript::joined: return QStringLiteral("Noto Sans Arabic");
    case TypeScript::vietnamese: return QStringLiteral("Noto Sans Vietnamese");
    default: return QStringLiteral("Instrument Sans");
    }
}

const QStringList& VeskType::sansFallbackNow() {
    switch (currentScript()) {
    case TypeScript::joined: return kSansJoined;
    case TypeScript::vietnamese: return kSansVietnamese;
    default: return kSansOther;
    }
}

QString VeskType::serifFamily() {
    return joined() ? QStringLiteral("Noto Naskh Arabic") : QStringLiteral("Fraunces");
}
const QStringList& VeskType::serifFallbackNow() { return joined() ? kSerifJoined : kSerifOther; }
QString VeskType::monoFamily() {
    return joined() ? QStringLiteral("Noto Sans Arabic") : QStringLiteral("JetBrains Mono");
}
const QStringList& VeskType::monoFallbackNow() { return joined() ? kMonoJoined : kMonoOther; }

double VeskType::track(double letter) { return joined() || devanagari() ? 0.0 : letter; }
bool VeskType::slantItalic() { return !(joined() || devanagari()); }
double VeskType::lineHeight(double height) {
    return devanagari() ? std::max(height, 1.3) : height;
}

VeskTextStyle VeskType::sans(const SansArgs& args) {
    VeskTextStyle s;
    s.family = sansFamily();
    s.fallbacks = sansFallbackNow();
    s.size = args.size;
    s.weight = args.weight;
    s.letter = track(args.letter);
    s.height = lineHeight(args.height);
    s.color = args.color.value_or(VeskColors::text());
    return s;
}

VeskTextStyle VeskType::serif(double size, const SerifArgs& args) {
    VeskTextStyle s;
    s.family = serifFamily();
    s.fallbacks = serifFallbackNow();
    s.size = size;
    s.weight = args.weight;
    s.italic = args.italic && slantItalic();
    s.letter = track(args.letter);
    s.height = lineHeight(args.height);
    s.color = args.color.value_or(VeskColors::text());
    return s;
}

VeskTextStyle VeskType::mono(double size, const MonoArgs& args) {
    VeskTextStyle s;
    s.family = monoFamily();
    s.fallbacks = monoFallbackNow();
    s.size = size;
    s.weight = args.weight;
    s.letter = track(args.letter);
    s.color = args.color.value_or(VeskColors::text());
    return s;
}

VeskTextStyle VeskType::message(bool onAccent, double height) {
    return sans({.color = onAccent ? VeskColors::onAmber() : VeskColors::text(),
                 .height = height,
                 .size = 14});
}

VeskTextStyle VeskType::pageTitle() {
    return serif(18, {.color = VeskColors::text(), .italic = true});
}

VeskTextStyle withHan(const VeskTextStyle& style, const QString& text) {
    std::optional<LocaleTag> candidate =
        style.locale ? cjkLocaleFor(text, style.locale) : hanLocaleFor(text);
    if (candidate && (!style.locale || *candidate != *style.locale)) {
        VeskTextStyle copy = style;
        copy.locale = candidate;
        return copy;
    }
    return style;
}

}  // namespace zenfa
