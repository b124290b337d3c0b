// Found words lit inside a shown text: the ranges of a text that a typed
// query matches (folded the way the search index folds, so "STRASSE" lights
// "Straße"), a one-line snippet around the first match, and a painter that
// draws the lit ranges bold in the accent's text tone, wrapped to at most a
// given number of lines with an ellipsis. Positions count UTF-16 units.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace zenfa::kit {

using LitRange = std::pair<int, int>;  // [start, end)

// The folded search terms of a typed query, in typed order: each word split
// into its plain and its CJK run; terms without a letter, digit or symbol are left out.
std::vector<QString> litTerms(const QString& query);
// The ranges of `text` where a term of `query` matches, sorted and merged
// (touching ranges merge).
std::vector<LitRange> matchRanges(const QString& text, const QString& query);

struct Snippet {
    QString text;
    std::vector<LitRange> ranges;
};
// One line of at most 140 units around the first range (from 28 units
// before it, moved on to the start of a word), with "…" at a cut end.
Snippet snippet(const QString& text, const std::vector<LitRange>& ranges);

struct LitStyle {
    QFont font;
    QColor plain, lit;
    int maxLines = 1;
    Qt::LayoutDirection dir = Qt::LeftToRight;  // the direction of the text's script
    // The reading direction around it, whose start the lines align to; none: `dir`.
    std::optional<Qt::LayoutDirection> around;
};
// Draws the text at the top of `box`; a range that starts before the end of
// the previous one, or runs past the text, is not lit. Returns the height used.
double paintLitText(QPainter& p, const QRectF& box, const QString& text, const std::vector<LitRange>& ranges,
                    const LitStyle& style);
double litTextHeight(const QString& text, const LitStyle& style, double width);

}  // namespace zenfa::kit
