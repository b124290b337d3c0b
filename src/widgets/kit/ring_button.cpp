#include "widgets/kit/ring_button.h"

#include <QPainter>

#include "widgets/kit/stroke_icon.h"

namespace zenfa::kit {

RingButton::RingButton(RingButtonSpec spec, Action tap, QWidget* parent) : PressScale(parent), s_(std::move(spec)) {
    setTap(std::move(tap));
    setScaleFactor(0.9);
    setCircular(true);
    setRingRadius(19);
    setLabel(s_.label);
    setHoverTip(s_.label);
    setFixedSize(48, 48);
}

void RingButton::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(5, 0, 38, 38);
    QColor ring = s_.ringColor.now();
    ring.setAlphaF(float(ring.alphaF() * s_.ringOpacity));
    p.setPen(QPen(ring, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(0.7, 0.7, -0.7, -0.7));
    const double s = s_.iconSize;
    paintStrokeIcon(p, QRectF(circle.center().x() - s / 2, circle.center().y() - s / 2, s, s), s_.icon,
                    s_.iconColor.now(), 1.8);
}

namespace icons {
const QStringList& search() {
    static const QStringList l{"M10.5 4a6.5 6.5 0 1 1 0 13a6.5 6.5 0 1 1 0-13", "M15.5 15.5L20 20"};
    return l;
}
const QStringList& gear() {
    static const QStringList l{"M12 9a3 3 0 1 1 0 6a3 3 0 1 1 0-6",
                               "M12 3v2.5M12 18.5V21M3 12h2.5M18.5 12H21M5.6 5.6l1.8 1.8M16.6 16.6l1.8 1.8"
                               "M5.6 18.4l1.8-1.8M16.6 7.4l1.8-1.8"};
    return l;
}
const QStringList& add() {
    static const QStringList l{"M12 5v14", "M5 12h14"};
    return l;
}
const QStringList& archiveBox() {
    static const QStringList l{"M4 5h16v4H4z", "M5.5 9v10h13V9", "M10 13h4"};
    return l;
}
const QStringList& mail() {
    static const QStringList l{"M4 6h16v12H4z", "M4 7l8 6l8-6"};
    return l;
}
}  // namespace icons

}  // namespace zenfa::kit
