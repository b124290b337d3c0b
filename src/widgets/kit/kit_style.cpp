// Fonts, colour mixing, the desktop flag and haptic hooks of the kit.
#include "widgets/kit/kit_style.h"

#include <algorithm>

namespace zenfa::kit {
namespace {
bool gDesktop = true;
int gHaptics = 0;

QFont make(const QStringList& families, double size, int weight, bool italic) {
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(std::max(1, int(size + 0.5)));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}
}  // namespace

QFont sansFont(double size, int weight, bool italic) {
    return make({"Noto Sans", "DejaVu Sans"}, size, weight, italic);
}
QFont serifFont(double size, int weight, bool italic) {
    return make({"Noto Serif", "DejaVu Serif"}, size, weight, italic);
}
QFont monoFont(double size, int weight, double letterEm) {
    QFont f = make({"Noto Sans Mono", "DejaVu Sans Mono"}, size, weight, false);
    if (letterEm != 0.0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterEm * size);
    return f;
}

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(std::clamp(c.alphaF() * opacity, 0.0, 1.0));
    return c;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    QColor c;
    c.setRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
              float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
    return c;
}

bool desktopBuild() { return gDesktop; }
void setDesktopBuild(bool desktop) { gDesktop = desktop; }

void haptic(Haptic) {
    // No vibration motor on the computer; the phone build calls its platform here.
    ++gHaptics;
}
int hapticCount() { return gHaptics; }

QPainterPath roundedRect(const QRectF& r, double radius) {
    QPainterPath p;
    const double rr = std::min({radius, r.width() / 2, r.height() / 2});
    p.addRoundedRect(r, rr, rr);
    return p;
}

}  // namespace zenfa::kit
