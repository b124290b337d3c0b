#include "widgets/kit/crop_mask.h"

#include <QPainterPath>
#include <QPen>

namespace zenfa::kit {

void paintCropMask(QPainter& p, const QRectF& stage, QPointF centre, double diameter) {
    const double radius = diameter / 2;
    QPainterPath mask;
    mask.addRect(stage);
    QPainterPath hole;
    hole.addEllipse(centre, radius, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(mask.subtracted(hole), cropMaskShade());
    p.setPen(QPen(cropMaskRing(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

}  // namespace zenfa::kit
