// Chat backdrop: atmosphere wash or veiled photo.
#include "widgets/theme/chat_wall_view.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "widgets/theme/atmosphere_wash.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

ChatWallView::ChatWallView(ChatWall wall, QWidget* parent) : QWidget(parent), wall_(std::move(wall)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    WallNotifiers& notifiers = WallNotifiers::instance();
    connect(&notifiers, &WallNotifiers::dimPreviewChanged, this, [this] { updateVeil(); });
    connect(&notifiers, &WallNotifiers::dimRevisionChanged, this, [this] { updateVeil(); });
    veil_.onChange([this] { update(); });
    rebuild();
}

ChatWallView::~ChatWallView() = default;

void ChatWallView::setWall(ChatWall wall) {
    if (wall.sameAs(wall_)) return;
    wall_ = std::move(wall);
    rebuild();
}

void ChatWallView::rebuild() {
    delete wash_.data();
    decoded_ = QImage();
    scaled_ = QPixmap();
    scaledFor_ = QSize();
    samples_.reset();
    veilSet_ = false;
    if (wall_.photo) {
        QBuffer buffer;
        buffer.setData(*wall_.photo);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        decoded_ = reader.read();  // a photo that does not decode shows nothing
        ++decodes_;
        samples_ = photoSamples(*wall_.photo);
        updateVeil();
    } else if (wall_.atmo != Atmo::none) {
        wash_ = new AtmosphereWash(wall_.atmo, this);
        wash_->setGeometry(rect());
        wash_->show();
    }
    update();
}

void ChatWallView::updateVeil() {
    if (!wall_.photo) return;
    WallNotifiers& notifiers = WallNotifiers::instance();
    const std::optional<double> preview = notifiers.dimPreview();
    const std::optional<double> dim = preview ? preview : knownWallDim();
    target_ = photoVeil(samples_, VeskColors::ink().rgba(), dim, VeskColors::isLight());
    if (!veilSet_ || preview || motion::motionStill()) {
        veil_.jumpTo(target_);
        veilSet_ = true;
    } else if (target_ != veil_.target() || !veil_.running()) {
        veil_.animateTo(target_, kVeilFade, motion::easeOut);
    }
    update();
}

void ChatWallView::resizeEvent(QResizeEvent*) {
    if (wash_) wash_->setGeometry(rect());
}

void ChatWallView::paintEvent(QPaintEvent*) {
    if (!wall_.photo || decoded_.isNull() || width() <= 0 || height() <= 0) return;
    const qreal ratio = devicePixelRatioF();
    const QSize target = size() * ratio;
    if (scaledFor_ != target) {
        // Cover the area, centred, once per size.
        const QImage cover = decoded_.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect crop((cover.width() - target.width()) / 2, (cover.height() - target.height()) / 2,
                         target.width(), target.height());
        scaled_ = QPixmap::fromImage(cover.copy(crop));
        scaled_.setDevicePixelRatio(ratio);
        scaledFor_ = target;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, scaled_);
    QColor veil = VeskColors::ink();
    veil.setAlphaF(std::clamp(veil_.value(), 0.0, 1.0));
    p.fillRect(rect(), veil);
}

}  // namespace zenfa
