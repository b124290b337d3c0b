// Choosing the square of a picture that becomes the profile photo: the
// picture under a dark mask with a round window, moved by dragging (or the
// arrow keys) and zoomed with the wheel, a double click or + and -. The page
// answers the square in the picture's own pixels; `profilePhotoJpeg` then cuts
// it out as a fresh JPEG (decoded pixels only: no metadata of the original
// goes with it) and `storeProfilePhoto` keeps it through the file system.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointF>
#include <QSize>
#include <QWidget>

#include "core/util/encoding.h"

namespace zenfa {

struct CropSquare {
    int left = 0, side = 0, top = 0;
    bool operator==(const CropSquare&) const = default;
};

inline constexpr double kCropMinScale = 1, kCropMaxScale = 6;

// The offset held so that the circle never shows anything beside the picture.
QPointF cropClamp(QPointF offset, double window, double scale, double width, double height);
// The square under the circle, in the picture's pixels.
CropSquare cropSquare(QPointF offset, double window, double scale, double width, double height);

// The square cut out, scaled to 512 px and encoded as a JPEG of at most
// 98,304 bytes; empty when the picture cannot be read.
inline constexpr int kProfileEdge = 512;
inline constexpr std::size_t kProfileMaxBytes = 98'304;
Bytes profilePhotoJpeg(const Bytes& picture, CropSquare square);
// Writes the photo through the file system in force (sealed on the computer).
void storeProfilePhoto(const std::string& path, const Bytes& jpeg);

class PhotoCropScreen : public QWidget {
public:
    using Done = std::function<void(std::optional<CropSquare>)>;
    PhotoCropScreen(Bytes picture, Done done, QWidget* parent = nullptr);

    std::optional<QSize> imageSize() const { return size_; }
    bool failed() const { return failed_; }
    double scale() const { return scale_; }
    QPointF offset() const { return offset_; }
    double windowSide() const { return window_; }
    // Zooms by a factor within the limits, keeping the held offset.
    void zoomBy(double factor);
    void use();
    void cancel();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QRectF stage() const;
    QPointF held(QPointF offset, double scale) const;
    void settle();
    void finish(std::optional<CropSquare> result);

    Bytes bytes_;
    Done done_;
    QImage shown_;
    std::optional<QSize> size_;
    bool failed_ = false, finished_ = false;
    double scale_ = 1, window_ = 300;
    QPointF offset_;
    std::optional<QPointF> dragFrom_;
    QPointF dragOffset_;
    class QWidget* bar_ = nullptr;
    class QWidget* useButton_ = nullptr;
};

}  // namespace zenfa
