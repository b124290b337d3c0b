// Small drawing helpers shared by the kit: fonts of the three families, colour
// mixing, the desktop flag and the phone-only hooks (haptics) that do nothing
// on the computer.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

namespace zenfa::kit {

QFont sansFont(double size, int weight = 400, bool italic = false);
QFont serifFont(double size, int weight = 400, bool italic = false);
QFont monoFont(double size, int weight = 500, double letterEm = 0.0);

QColor withOpacity(QColor c, double opacity);
QColor mix(const QColor& a, const QColor& b, double t);

// Chosen at run time: the computer build (two panes, hover, menu keys) or the phone's.
bool desktopBuild();
void setDesktopBuild(bool desktop);

// Haptics: the phone has them; on the computer these keep their place and do nothing.
enum class Haptic { selectionClick, mediumImpact, lightImpact };
void haptic(Haptic kind);
// Tests count the haptics asked for.
int hapticCount();

// A rounded rectangle path.
QPainterPath roundedRect(const QRectF& r, double radius);

}  // namespace zenfa::kit
