#include "widgets/kit/progress_ring.h"

#include <QPainter>

#include "widgets/motion/frame_clock.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

ProgressRing::ProgressRing(int side, double stroke, QWidget* parent) : QWidget(parent), side_(side), stroke_(stroke) {
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("progress"));
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        turn_ = (turn_ + 360 * 16 * 16 / 1000) % (360 * 16);
        update();
    });
}

void ProgressRing::showEvent(QShowEvent*) {
    if (!motion::motionStill()) timer_.start();
}

void ProgressRing::hideEvent(QHideEvent*) { timer_.stop(); }

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = stroke_ / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(QPen(VeskColors::amber(), stroke_, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(box, 90 * 16 - turn_, -100 * 16);
}

}  // namespace zenfa::kit
