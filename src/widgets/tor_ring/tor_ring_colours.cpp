#include "widgets/tor_ring/tor_ring_colours.h"

#include <algorithm>

namespace zenfa {

RingColours ringColours(LinkKind kind, bool dark, const RingPalette& palette) {
    const QColor green = dark ? QColor(0x34D399) : QColor(0x096545);
    const QColor yellowMain = dark ? QColor(0xF59E0B) : QColor(0xA55F06);
    const QColor yellowText = dark ? QColor(0xF59E0B) : QColor(0x824900);
    const QColor violet = dark ? QColor(0xB79CFF) : QColor(0x5E3BCC);
    switch (kind) {
        case LinkKind::relay:
        case LinkKind::fast: return {green, green};
        case LinkKind::off: return {palette.text2, palette.text2};
        case LinkKind::offline: return {yellowMain, yellowText};
        case LinkKind::connecting:
        case LinkKind::climbing:
        case LinkKind::relayWait:
        case LinkKind::relayDown: return {yellowText, yellowText};
        case LinkKind::ready: return {violet, violet};
    }
    return {palette.text2, palette.text2};
}

bool ringPulses(const LinkView& view) {
    return view.kind == LinkKind::connecting || view.kind == LinkKind::climbing ||
           (view.kind == LinkKind::relayWait && view.starting);
}

double easeOutCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}

double easeInCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * t;
}

}  // namespace zenfa
