// A square picture of a stored media file, cropped to fill, with rounded
// corners. The file is read and decoded on a worker at the square's size in
// device pixels once it is laid out (and again when it grows well past that);
// a plain square in the third surface tone stands while it loads, stays when
// the file cannot be read or decoded, and takes the picture's place while
// pictures are shut (the picture is dropped then, and read again after).
#pragma once

#include <string>

#include <QImage>
#include <QWidget>

namespace zenfa::kit {

class MediaPicture : public QWidget {
public:
    MediaPicture(const QString& path, double side, double radius = 8, QWidget* parent = nullptr);
    bool showsPicture() const { return !picture_.isNull(); }
    // Called with the decoded picture (null when there is none) on the main thread.
    void takePicture(QImage picture);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void read();
    std::string path_;
    double side_, radius_;
    int asked_ = 0;  // the edge in device pixels last asked of the worker
    QImage picture_;
};

// The picture of `bytes` cropped to fill a square of `edge` pixels; null when unreadable.
QImage squareCrop(const QByteArray& bytes, int edge);

}  // namespace zenfa::kit
