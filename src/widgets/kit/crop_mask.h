// The mask over a picture being cropped to a circle: the stage darkened
// around a round hole, with a light ring at its edge. The crop stage is black
// in both themes, so its colours are fixed media colours, not palette roles.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>

namespace zenfa::kit {

inline QColor cropMaskShade() { return QColor(0, 0, 0, int(255 * 0.62)); }
inline QColor cropMaskRing() { return QColor(255, 255, 255, int(255 * 0.9)); }

// Darkens `stage` outside the circle of `diameter` around `centre` and rings it.
void paintCropMask(QPainter& p, const QRectF& stage, QPointF centre, double diameter);

}  // namespace zenfa::kit
