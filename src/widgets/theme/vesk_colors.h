// The one source of colour for every view: the palette and accent getters as
// QColor, the derived text colours, and the whole-app theme built from them.
// Views read the getters each time they are rebuilt; nothing here caches a
// colour, so a palette or accent switch shows at the next rebuild.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "core/theme/palette.h"

namespace zenfa {

// How the system bars are drawn over the app (phone bars; the desktop keeps
// the value and draws nothing with it).
struct SystemBarStyle {
    bool statusBarDark = true;     // the status bar is marked dark
    bool statusIconsLight = true;  // its icons are light
    bool navIconsDark = false;     // navigation bar icons are dark
    bool operator==(const SystemBarStyle&) const = default;
};

// The whole-app theme: a widget palette, the app font, and the few named roles
// the shell reads.
struct VeskAppTheme {
    bool light = false;
    QPalette palette;
    QFont font;               // sans family and fallbacks of the current script
    QColor surface, onSurface, primary, onPrimary, secondary, error;
    QColor highlight;         // transparent: no touch highlight
    bool ripples = false;     // touch ripples are off
    bool appBarElevationOnScroll = false;
    int backChevronSize = 26; // the back button's left-pointing chevron
    SystemBarStyle bars;
};

class VeskColors {
public:
    static QColor argb(Argb value) { return QColor::fromRgba(value); }

    // Palette
    static QColor ink() { return argb(ThemeChoice::palette().ink); }
    static QColor surface() { return argb(ThemeChoice::palette().surface); }
    static QColor surface2() { return argb(ThemeChoice::palette().surface2); }
    static QColor surface3() { return argb(ThemeChoice::palette().surface3); }
    static QColor line() { return argb(ThemeChoice::palette().line); }
    static QColor line2() { return argb(ThemeChoice::palette().line2); }
    static QColor text() { return argb(ThemeChoice::palette().text); }
    static QColor text2() { return argb(ThemeChoice::palette().text2); }
    static QColor text3() { return argb(ThemeChoice::palette().text3); }
    static QColor warm() { return argb(ThemeChoice::palette().warm); }
    static QColor green() { return argb(ThemeChoice::palette().green); }
    static QColor greenSoft() { return argb(ThemeChoice::palette().greenSoft); }
    static QColor violet() { return argb(ThemeChoice::palette().violet); }
    static QColor rose() { return argb(ThemeChoice::palette().rose); }
    static QColor sky() { return argb(ThemeChoice::palette().sky); }
    static QColor bubbleIn() { return argb(ThemeChoice::palette().bubbleIn); }

    // Accent tones of the chosen accent
    static QColor amber() { return argb(ThemeChoice::tones().amber); }
    static QColor amberDeep() { return argb(ThemeChoice::tones().amberDeep); }
    static QColor amberSoft() { return argb(ThemeChoice::tones().amberSoft); }
    static QColor onAmber() { return argb(ThemeChoice::tones().onAmber); }
    static QColor amberText() { return argb(ThemeChoice::tones().amberText); }

    // Derived; the yellow ones follow yellow whatever the accent (the warning colour)
    static bool isLight() { return ThemeChoice::isLight(); }
    static VeskAccent accent() { return ThemeChoice::accent(); }
    static QColor yellow() { return argb(ThemeChoice::yellowTones().amber); }
    static QColor warn() { return yellow(); }
    static QColor yellowDeep() { return argb(ThemeChoice::yellowTones().amberDeep); }
    static QColor onYellow() { return argb(ThemeChoice::yellowTones().onAmber); }
    static QColor warnText() { return argb(ThemeChoice::yellowTones().amberText); }
    static QColor roseText() { return argb(isLight() ? 0xFF9F2962 : 0xFFF472B6); }
    static QColor greenText() { return argb(isLight() ? 0xFF096545 : 0xFF34D399); }
    static QColor violetText() { return argb(isLight() ? 0xFF5E3BCC : 0xFFB79CFF); }
    static QColor roseFill() { return isLight() ? argb(0xFFC93D80) : rose(); }
    static QColor fileBlue() { return argb(isLight() ? 0xFF1B4FB0 : 0xFF60A5FA); }
    static QColor onFileBadge() { return argb(isLight() ? 0xFFFFFFFF : 0xFF1A0F04); }

    // The colour for text written in a coloured role (rose, green, violet,
    // yellow, the accent); any other colour comes back unchanged.
    static QColor wordsIn(const QColor& colour);

    static void setLight(bool light) { ThemeChoice::setLight(light); }
    static void setAccent(VeskAccent accent) { ThemeChoice::setAccent(accent); }
};

// Builds the whole-app theme from the current palette, accent and script.
VeskAppTheme buildVeskTheme();
// Makes `theme` the application's palette and font (the shell, at each rebuild).
void applyVeskTheme(const VeskAppTheme& theme);
// The system bar style: status bar by palette; navigation icons dark only
// with the light palette and `underNav`.
SystemBarStyle veskOverlayStyle(bool underNav = true);

}  // namespace zenfa
