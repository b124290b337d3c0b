// Small drawing helpers shared by the kit: fonts of the three families, colour
// mixing, the desktop flag and the phone-only hooks (haptics) that do nothing
// on the computer.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace zenfa::kit {

// Sizes the kit's controls share, by name.
namespace style {
inline constexpr double kRingRadius = 12;     // focus ring of buttons, pills and cards
inline constexpr double kIconStroke = 1.6;    // pen of the kit's stroke icons, in grid units
inline constexpr double kButtonRadius = 13;   // corners of the filled and outlined buttons
inline constexpr double kButtonPress = 0.96;  // press scale of the wide buttons
inline constexpr double kSmallPress = 0.95;   // press scale of small buttons and icon buttons
inline constexpr double kCardPress = 0.98;    // press scale of cards and tiles
}  // namespace style

QFont sansFont(double size, int weight = 400, bool italic = false);
QFont serifFont(double size, int weight = 400, bool italic = false);
QFont monoFont(double size, int weight = 500, double letterEm = 0.0);

QColor withOpacity(QColor c, double opacity);
QColor mix(const QColor& a, const QColor& b, double t);

// Chosen at run time: the computer build (two panes, hover, menu keys) or the phone's.
bool desktopBuild();
void setDesktopBuild(bool desktop);

// Haptics: the phone has them; on the computer these keep their place and do nothing.
enum class Haptic { selectionClick, heavyImpact, mediumImpact, lightImpact };
void haptic(Haptic kind);
// Tests count the haptics asked for.
int hapticCount();

// A rounded rectangle path.
QPainterPath roundedRect(const QRectF& r, double radius);

// The kit's hairline: 0.5 thick along one edge of `box`, always inside it
// (where a device pixel is a logical pixel, the edge row or column at half
// strength).
inline constexpr double kHairline = 0.5;
void paintHairline(QPainter& p, const QRectF& box, Qt::Edge edge, const QColor& colour);

}  // namespace zenfa::kit

class QPainter;
namespace zenfa::kit {
// Draws `text` in `rect`, wrapping into at most `maxLines` lines with an
// ellipsis at the end of the last; returns the height used. `kAnyLines` takes
// as many lines as the text needs.
inline constexpr int kAnyLines = 1 << 20;
double drawText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                Qt::Alignment align, int maxLines = 1, double lineHeight = 0);
// The height `text` needs at `width` (same rules as drawText).
double textHeight(const QString& text, const QFont& font, double width, int maxLines = 1, double lineHeight = 0);
double textWidth(const QString& text, const QFont& font);
}  // namespace zenfa::kit
