#include "widgets/kit/qr_wipe.h"

#include <algorithm>

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "widgets/motion/curves.h"

namespace zenfa::kit {

namespace {

constexpr const char* kWiped = "zenfaQrWiped";
constexpr double kEdge = 0.18;  // of the diagonal
constexpr double kHold = 0.36;  // of the time, before anything shows

}  // namespace

std::array<double, 4> QrWipe::stops(double t) {
    const double u = t <= kHold ? 0.0 : (t - kHold) / (1.0 - kHold);
    const double a = motion::easeOutCubic(std::clamp(u, 0.0, 1.0)) * (1.0 + 2 * kEdge) - kEdge;
    const auto held = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return {0.0, held(a), held(a + kEdge), 1.0};
}

void QrWipe::reveal(QWidget* code) {
    if (!code || code->property(kWiped).toBool()) return;
    code->setProperty(kWiped, true);
    if (motion::motionStill()) return;
    auto* wipe = new QrWipe(code);
    code->setGraphicsEffect(wipe);
    if (code->isVisible()) wipe->start();
    else code->installEventFilter(wipe);
}

QrWipe::QrWipe(QWidget* code) : QGraphicsEffect(code), code_(code) {
    drive_.onChange([this] { update(); });
    drive_.onDone([this] {
        // Shown plainly from here on: the effect takes itself away.
        if (code_) code_->setGraphicsEffect(nullptr);
    });
}

bool QrWipe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == code_ && event->type() == QEvent::Show) {
        code_->removeEventFilter(this);
        start();
    }
    return false;
}

void QrWipe::start() {
    if (started_) return;
    started_ = true;
    drive_.run(0.0, 1.0, kLength);
}

void QrWipe::draw(QPainter* painter) {
    const double t = started_ ? drive_.value() : 0.0;
    if (t >= 1.0) return drawSource(painter);
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull()) return;
    QPixmap masked(source.size());
    masked.setDevicePixelRatio(source.devicePixelRatio());
    masked.fill(Qt::transparent);
    QPainter p(&masked);
    p.drawPixmap(0, 0, source);
    const QSizeF size = QSizeF(source.size()) / source.devicePixelRatio();
    const bool rtl = code_ && code_->isRightToLeft();
    QLinearGradient mask(rtl ? QPointF(size.width(), 0) : QPointF(0, 0),
                         rtl ? QPointF(0, size.height()) : QPointF(size.width(), size.height()));
    const auto at = stops(t);
    // Stops set together keep equal places (a hard edge); one by one, a
    // later stop would replace an earlier one at the same place.
    mask.setStops({{at[0], Qt::white}, {at[1], Qt::white}, {at[2], Qt::transparent}, {at[3], Qt::transparent}});
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(QRectF(QPointF(0, 0), size), mask);
    p.end();
    painter->drawPixmap(offset, masked);
}

}  // namespace zenfa::kit
