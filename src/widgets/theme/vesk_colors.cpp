// Derived colours and the whole-app theme.
#include "widgets/theme/vesk_colors.h"

#include <QApplication>

#include "widgets/theme/vesk_type.h"

namespace zenfa {

QColor VeskColors::wordsIn(const QColor& colour) {
    const QRgb c = colour.rgba();
    if (c == rose().rgba()) return roseText();
    if (c == green().rgba()) return greenText();
    if (c == violet().rgba()) return violetText();
    if (c == yellow().rgba()) return warnText();
    if (c == amber().rgba()) return amberText();
    return colour;
}

void applyVeskTheme(const VeskAppTheme& theme) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
}

SystemBarStyle veskOverlayStyle(bool underNav) {
    const bool light = VeskColors::isLight();
    SystemBarStyle style;
    style.statusBarDark = !light;
    style.statusIconsLight = !light;
    style.navIconsDark = light && underNav;
    return style;
}

VeskAppTheme buildVeskTheme() {
    VeskAppTheme theme;
    theme.light = VeskColors::isLight();
    theme.surface = VeskColors::surface();
    theme.onSurface = VeskColors::text();
    theme.primary = VeskColors::amberText();
    theme.onPrimary = VeskColors::onAmber();
    theme.secondary = VeskColors::violet();
    theme.error = VeskColors::rose();
    theme.highlight = Qt::transparent;
    theme.bars = veskOverlayStyle();

    QFont font;
    font.setFamilies(QStringList{VeskType::sansFamily()} + VeskType::sansFallbackNow());
    font.setPixelSize(13);
    theme.font = font;

    // The widget palette mirrors the scheme so that any stock widget left in
    // a view still reads the theme's colours.
    QPalette& p = theme.palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, theme.surface);
        p.setColor(group, QPalette::Base, theme.surface);
        p.setColor(group, QPalette::AlternateBase, VeskColors::surface2());
        p.setColor(group, QPalette::WindowText, theme.onSurface);
        p.setColor(group, QPalette::Text, theme.onSurface);
        p.setColor(group, QPalette::ButtonText, theme.onSurface);
        p.setColor(group, QPalette::Button, VeskColors::surface2());
        p.setColor(group, QPalette::PlaceholderText, VeskColors::text3());
        p.setColor(group, QPalette::ToolTipBase, VeskColors::surface2());
        p.setColor(group, QPalette::ToolTipText, theme.onSurface);
        p.setColor(group, QPalette::Highlight, VeskColors::amberSoft());
        p.setColor(group, QPalette::HighlightedText, theme.onSurface);
        p.setColor(group, QPalette::Link, theme.primary);
        p.setColor(group, QPalette::BrightText, theme.error);
        p.setColor(group, QPalette::Shadow, VeskColors::ink());
    }
    p.setColor(QPalette::Disabled, QPalette::Text, VeskColors::text3());
    p.setColor(QPalette::Disabled, QPalette::WindowText, VeskColors::text3());
    return theme;
}

}  // namespace zenfa
