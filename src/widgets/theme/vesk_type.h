// Every text style of the program: sans for running text, serif for titles,
// mono for small labels and codes, the bubble text and the page title. Family,
// fallbacks, letter spacing, slant and minimum line height follow the script
// of the app's language and are read afresh on each call.
#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include "core/theme/cjk_locale.h"
#include "core/theme/type_script.h"

namespace zenfa {

// One text style. Sizes are logical pixels; `letter` is the letter spacing as a
// fraction of the size (0.12 = 12 % of an em); `height` is the line height as a
// multiple of the size, none for the font's own.
struct VeskTextStyle {
    QString family;
    QStringList fallbacks;
    double size = 13;
    int weight = 400;
    bool italic = false;
    double letter = 0;
    std::optional<double> height;
    QColor color;
    std::optional<LocaleTag> locale;  // the locale Han characters are drawn in

    // The font: family then fallbacks (then the CJK family of the Han locale,
    // then colour emoji), pixel size, weight, slant, spacing.
    QFont font() const;
    // Line height in pixels: height × size, or the font's own line spacing.
    double lineHeightPx() const;
};

struct SansArgs {
    std::optional<QColor> color;
    double height = 1.5;
    double letter = 0;
    double size = 13;
    int weight = 400;
};

struct SerifArgs {
    std::optional<QColor> color;
    double height = 1.05;
    bool italic = false;
    double letter = -0.015;
    int weight = 400;
};

struct MonoArgs {
    std::optional<QColor> color;
    double letter = 0.12;
    int weight = 500;
};

class VeskType {
public:
    // Colours default to VeskColors::text().
    static VeskTextStyle sans(const SansArgs& args = {});
    static VeskTextStyle serif(double size, const SerifArgs& args = {});
    static VeskTextStyle mono(double size, const MonoArgs& args = {});
    // Bubble text: sans 14, on the accent colour when `onAccent`.
    static VeskTextStyle message(bool onAccent, double height = 1.4);
    // Serif 18, italic (upright in scripts without italics).
    static VeskTextStyle pageTitle();

    static QString sansFamily();
    static const QStringList& sansFallbackNow();
    static QString serifFamily();
    static const QStringList& serifFallbackNow();
    static QString monoFamily();
    static const QStringList& monoFallbackNow();

    // Script rules of the current app language.
    static double track(double letter);       // 0 for joined scripts and Devanagari
    static bool slantItalic();                // false for joined scripts and Devanagari
    static double lineHeight(double height);  // at least 1.3 for Devanagari
};

// `style` with its locale set for the Han characters of `text`, or unchanged.
VeskTextStyle withHan(const VeskTextStyle& style, const QString& text);

}  // namespace zenfa
