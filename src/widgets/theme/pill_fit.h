// The text scale at which the link-status pill's text fits its pill: no word
// wider than the pill and at most two lines. Answers are cached (at most 256
// kept) because the status ring asks on every rebuild.
#pragma once

#include <Qt>
#include <QString>

#include "widgets/theme/vesk_type.h"

namespace zenfa {

struct PillFit {
    QString text;
    double scale;
    bool operator==(const PillFit&) const = default;
};

inline constexpr double kPillLowestScale = 19.0 / 22.0;

PillFit fitPill(Qt::LayoutDirection direction, const VeskTextStyle& style, const QString& text, double maxWidth,
                double scale);
// One layout test at one scale.
bool pillFitsAt(const QString& text, const VeskTextStyle& style, Qt::LayoutDirection direction, double maxWidth,
                double scale);

// Layouts made since start, and the cache's size (tests read them).
int pillLayouts();
std::size_t pillCacheSize();
void clearPillCache();

}  // namespace zenfa
