#include "widgets/kit/media_picture.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "app/lock/picture_lock.h"
#include "core/fs/file_system.h"
#include "core/runtime/worker.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

namespace {

QCoro::Task<> decodeSquare(QPointer<MediaPicture> view, std::string path, int edge) {
    auto job = [path = std::move(path), edge]() -> QImage {
        try {
            const Bytes bytes = files().read(path);
            return squareCrop(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), edge);
        } catch (...) {
            return QImage();  // an unreadable file keeps the placeholder
        }
    };
    QImage picture = co_await runOnWorker(std::move(job));
    if (view) view->takePicture(std::move(picture));
}

}  // namespace

QImage squareCrop(const QByteArray& bytes, int edge) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && edge > 0) {
        // Decode only as large as the square needs.
        const double s = std::max(double(edge) / full.width(), double(edge) / full.height());
        if (s < 1) reader.setScaledSize(QSize(std::max(edge, int(std::ceil(full.width() * s))),
                                              std::max(edge, int(std::ceil(full.height() * s)))));
    }
    QImage img = reader.read();
    if (img.isNull() || edge <= 0) return QImage();
    img = img.scaled(edge, edge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return img.copy((img.width() - edge) / 2, (img.height() - edge) / 2, edge, edge);
}

MediaPicture::MediaPicture(const QString& path, double side, double radius, QWidget* parent)
    : QWidget(parent), path_(path.toStdString()), side_(side), radius_(radius) {
    resize(int(std::ceil(side)), int(std::ceil(side)));
    // While pictures are shut (locked, or long in the back) nothing decoded is kept.
    connect(&pictureLock(), &PictureLock::shutChanged, this, [this](bool shut) {
        picture_ = QImage();
        asked_ = 0;
        if (!shut) read();
        update();
    });
}

void MediaPicture::resizeEvent(QResizeEvent*) { read(); }

void MediaPicture::read() {
    // Read once laid out, at the laid-out size; again only when it grows well past it.
    if (path_.empty() || pictureLock().shut()) return;
    const int edge = int(std::lround(std::max(width(), height()) * devicePixelRatioF()));
    if (edge <= 0 || (asked_ > 0 && edge <= asked_ * 11 / 10)) return;
    asked_ = edge;
    decodeSquare(QPointer<MediaPicture>(this), path_, edge);
}

QSize MediaPicture::sizeHint() const { return QSize(int(std::ceil(side_)), int(std::ceil(side_))); }

void MediaPicture::takePicture(QImage picture) {
    // A late answer for a smaller size does not replace a larger one; none is kept while pictures are shut.
    if (picture.isNull() || pictureLock().shut() || (!picture_.isNull() && picture.width() < picture_.width()))
        return;
    picture_ = std::move(picture);
    update();
}

void MediaPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    QPainterPath clip;
    clip.addRoundedRect(r, radius_, radius_);
    if (picture_.isNull() || pictureLock().shut()) {
        p.fillPath(clip, VeskColors::surface3());
        return;
    }
    p.setClipPath(clip);
    p.drawImage(r, picture_);
}

}  // namespace zenfa::kit
