// Pill text fitting by layout.
#include "widgets/theme/pill_fit.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <QTextLayout>
#include <QTextOption>

namespace zenfa {
namespace {

// Text is laid out at a large pixel size and measured back down, so that
// fractional scales measure smoothly.
constexpr double kBasePx = 100.0;

using Key = std::tuple<QString, double, double, int, std::size_t>;
std::map<Key, PillFit> gFits;
int gLayouts = 0;

std::size_t styleHash(const VeskTextStyle& s) {
    std::size_t h = qHash(s.family);
    for (const QString& f : s.fallbacks) h = h * 31 + qHash(f);
    h = h * 31 + std::hash<double>()(s.size);
    h = h * 31 + std::hash<int>()(s.weight);
    h = h * 31 + std::hash<bool>()(s.italic);
    h = h * 31 + std::hash<double>()(s.letter);
    return h;
}

QFont baseFont(const VeskTextStyle& style) {
    QFont font = style.font();
    font.setPixelSize(int(kBasePx));
    if (style.letter != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.letter * kBasePx);
    return font;
}

// Width of `text` on one unbounded line, in pixels at `pxSize`.
double lineWidth(const QString& text, const QFont& font, Qt::LayoutDirection direction, double pxSize) {
    ++gLayouts;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        line.setLineWidth(1e7);  // unbounded
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return width * pxSize / kBasePx;
}

int linesAt(const QString& text, const QFont& font, Qt::LayoutDirection direction, double width, double pxSize) {
    ++gLayouts;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const double baseWidth = width * kBasePx / pxSize;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines < 3; line = layout.createLine()) {
        line.setLineWidth(baseWidth);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

}  // namespace

bool pillFitsAt(const QString& text, const VeskTextStyle& style, Qt::LayoutDirection direction, double maxWidth,
                double scale) {
    const QFont font = baseFont(style);
    const double px = style.size * scale;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (lineWidth(word, font, direction, px) > maxWidth) return false;
    }
    return linesAt(text, font, direction, maxWidth, px) <= 2;
}

PillFit fitPill(Qt::LayoutDirection direction, const VeskTextStyle& style, const QString& text, double maxWidth,
                double scale) {
    const Key key{text, maxWidth, scale, int(direction), styleHash(style)};
    if (auto it = gFits.find(key); it != gFits.end()) return it->second;
    if (gFits.size() > 256) gFits.clear();
    PillFit answer{text, kPillLowestScale};
    for (double s = std::clamp(scale, 1.0, 1.15); s >= 0.8636363626363637; s -= 0.01) {
        if (pillFitsAt(text, style, direction, maxWidth, s)) {
            answer = PillFit{text, s};
            break;
        }
    }
    gFits.emplace(key, answer);
    return answer;
}

int pillLayouts() { return gLayouts; }
std::size_t pillCacheSize() { return gFits.size(); }
void clearPillCache() { gFits.clear(); }

}  // namespace zenfa
