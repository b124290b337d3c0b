#include "screens/identity/photo_crop.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/fs/file_system.h"
#include "l10n/l10n.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/crop_mask.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

QImage decoded(const Bytes& bytes) {
    QImage image;
    image.loadFromData(bytes.data(), int(bytes.size()));
    return image;
}

}  // namespace

QPointF cropClamp(QPointF offset, double window, double scale, double width, double height) {
    const double m = std::min(width, height);
    if (m <= 0) return {};
    const double k = window / m * scale;
    const double x = std::max((width * k - window) / 2, 0.0);
    const double y = std::max((height * k - window) / 2, 0.0);
    return {std::clamp(offset.x(), -x, x), std::clamp(offset.y(), -y, y)};
}

CropSquare cropSquare(QPointF offset, double window, double scale, double width, double height) {
    const double m = std::min(width, height);
    if (m <= 0) return {};
    const double k = window / m * scale;
    const double edge = std::clamp(window / k, 1.0, m);
    const double left = std::clamp(width / 2 - offset.x() / k - edge / 2, 0.0, width - edge);
    const double top = std::clamp(height / 2 - offset.y() / k - edge / 2, 0.0, height - edge);
    // A hair above the edge keeps a whole edge whole through floating point.
    return {int(roundHalfAway(left)), int(std::floor(edge + 1e-9)), int(roundHalfAway(top))};
}

Bytes profilePhotoJpeg(const Bytes& picture, CropSquare square) {
    const QImage image = decoded(picture);
    if (image.isNull() || square.side < 1) return {};
    // Only the pixels are carried over: the new file is written from them alone.
    const QImage cut = image.copy(square.left, square.top, square.side, square.side)
                           .convertToFormat(QImage::Format_RGB32)
                           .scaled(kProfileEdge, kProfileEdge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int quality = 90; quality >= 20; quality -= 10) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        if (!writer.write(cut)) return {};
        if (std::size_t(out.size()) <= kProfileMaxBytes || quality == 20)
            return Bytes(reinterpret_cast<const std::uint8_t*>(out.constData()),
                         reinterpret_cast<const std::uint8_t*>(out.constData()) + out.size());
    }
    return {};
}

void storeProfilePhoto(const std::string& path, const Bytes& jpeg) { files().write(path, jpeg); }

// --- the page ----------------------------------------------------------------

PhotoCropScreen::PhotoCropScreen(Bytes picture, Done done, QWidget* parent)
    : QWidget(parent), bytes_(std::move(picture)), done_(std::move(done)) {
    setObjectName("photoCrop");
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(q(l10n().photoCropLabel()));
    // The size from the header alone.
    QByteArray data(reinterpret_cast<const char*>(bytes_.data()), qsizetype(bytes_.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.width() > 0 && size.height() > 0)
        size_ = size;
    else
        failed_ = true;
    if (size_) {
        shown_ = decoded(bytes_);
        if (shown_.isNull()) {
            size_.reset();
            failed_ = true;
        }
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->addWidget(new kit::KitText(q(l10n().photoCropTitle()), kit::sansFont(17, 600), ColourRole::fixed(Qt::white),
                                       2, 0, Qt::AlignHCenter));
    column->addStretch(1);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* cancelButton = new kit::VeskGhostButton(
        q(l10n().commonCancel()), [this] { cancel(); }, false, bar);
    cancelButton->setObjectName("cropCancel");
    auto* useButton = new kit::VeskPrimaryButton(
        q(l10n().photoCropUse()), size_ ? kit::PressScale::Action([this] { use(); }) : kit::PressScale::Action{}, bar);
    useButton->setObjectName("cropUse");
    row->addWidget(cancelButton, 1);
    row->addWidget(useButton, 1);
    column->addWidget(bar);
    bar_ = bar;
    useButton_ = useButton;
}

QRectF PhotoCropScreen::stage() const {
    const int top = 48;
    const int bottom = bar_ ? bar_->height() + 32 : 80;
    return QRectF(0, top, width(), std::max(0, height() - top - bottom));
}

QPointF PhotoCropScreen::held(QPointF offset, double scale) const {
    if (!size_) return {};
    return cropClamp(offset, window_, scale, size_->width(), size_->height());
}

void PhotoCropScreen::resizeEvent(QResizeEvent*) {
    const QRectF s = stage();
    window_ = std::max(std::min(s.width(), s.height()) - 48, 120.0);
    offset_ = held(offset_, scale_);
}

void PhotoCropScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRectF s = stage();
    const QPointF centre = s.center();
    if (failed_) {
        kit::drawText(p, s.adjusted(24, 0, -24, 0), q(l10n().photoCouldNotUse()), kit::sansFont(14), Qt::white,
                      Qt::AlignCenter, 4);
        return;
    }
    if (!size_) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double k = window_ / std::min(size_->width(), size_->height()) * scale_;
    const QSizeF drawn(size_->width() * k, size_->height() * k);
    const QRectF box(centre + offset_ - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    p.save();
    p.setClipRect(s);
    p.drawImage(box, shown_);
    kit::paintCropMask(p, s, centre, window_);
    p.restore();
}

void PhotoCropScreen::zoomBy(double factor) {
    if (!size_) return;
    const double next = std::clamp(scale_ * factor, kCropMinScale, kCropMaxScale);
    offset_ = held(offset_ * (next / scale_), next);
    scale_ = next;
    update();
}

void PhotoCropScreen::settle() {
    scale_ = std::clamp(scale_, kCropMinScale, kCropMaxScale);
    offset_ = held(offset_, scale_);
    update();
}

void PhotoCropScreen::mousePressEvent(QMouseEvent* e) {
    if (!size_ || !stage().contains(e->position())) return QWidget::mousePressEvent(e);
    dragFrom_ = e->position();
    dragOffset_ = offset_;
}

void PhotoCropScreen::mouseMoveEvent(QMouseEvent* e) {
    if (!dragFrom_) return;
    const QPointF free = dragOffset_ + (e->position() - *dragFrom_);
    const QPointF h = held(free, scale_);
    offset_ = h + (free - h) * 0.35;  // past an edge the picture follows at 35 %
    update();
}

void PhotoCropScreen::mouseReleaseEvent(QMouseEvent*) {
    if (!dragFrom_) return;
    dragFrom_.reset();
    settle();
}

void PhotoCropScreen::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!size_) return;
    const QPointF p = e->position() - stage().center();
    if (scale_ > 1.5) {
        scale_ = 1;
        offset_ = held({0, 0}, 1);
    } else {
        const QPointF qp = p - offset_;
        offset_ = held(p - qp * (2.5 / scale_), 2.5);
        scale_ = 2.5;
    }
    update();
}

void PhotoCropScreen::wheelEvent(QWheelEvent* e) {
    const int steps = e->angleDelta().y() / 120;
    if (steps > 0)
        zoomBy(1.25);
    else if (steps < 0)
        zoomBy(0.8);
}

void PhotoCropScreen::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomBy(1.25);
            return;
        case Qt::Key_Minus:
            zoomBy(0.8);
            return;
        case Qt::Key_Left:
            offset_ += QPointF(16, 0);
            settle();
            return;
        case Qt::Key_Right:
            offset_ -= QPointF(16, 0);
            settle();
            return;
        case Qt::Key_Up:
            offset_ += QPointF(0, 16);
            settle();
            return;
        case Qt::Key_Down:
            offset_ -= QPointF(0, 16);
            settle();
            return;
        case Qt::Key_Escape:
            cancel();
            return;
        default:
            QWidget::keyPressEvent(e);
    }
}

void PhotoCropScreen::use() {
    if (!size_) return;
    kit::haptic(kit::Haptic::lightImpact);
    const double s = std::clamp(scale_, kCropMinScale, kCropMaxScale);
    const QPointF o = held(offset_, s);
    finish(cropSquare(o, window_, s, size_->width(), size_->height()));
}

void PhotoCropScreen::cancel() { finish(std::nullopt); }

void PhotoCropScreen::finish(std::optional<CropSquare> result) {
    if (finished_) return;
    finished_ = true;
    if (done_) done_(result);
}

}  // namespace zenfa
