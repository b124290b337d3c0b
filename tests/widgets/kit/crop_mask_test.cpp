// The crop mask: the picture shows untouched inside the hole, darkened by the
// shade outside it, and the ring lies on the hole's edge.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "widgets/kit/crop_mask.h"

namespace zenfa::kit {
namespace {

TEST(CropMask, TheHoleShowsThePictureAndTheRestIsShaded) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 100, 50));
    {
        QPainter p(&image);
        paintCropMask(p, QRectF(0, 0, 100, 100), QPointF(50, 50), 60);
    }
    EXPECT_EQ(image.pixelColor(50, 50), QColor(200, 100, 50));  // the centre
    EXPECT_EQ(image.pixelColor(50, 35), QColor(200, 100, 50));  // inside, near the edge
    const QColor corner = image.pixelColor(3, 3);
    const double kept = 1 - cropMaskShade().alphaF();
    EXPECT_NEAR(corner.red(), 200 * kept, 2);
    EXPECT_NEAR(corner.green(), 100 * kept, 2);
    EXPECT_NEAR(corner.blue(), 50 * kept, 2);
    // On the edge the ring lightens the picture well past its own colour.
    const QColor edge = image.pixelColor(50, 20);
    EXPECT_GT(edge.blue(), 150) << edge.name().toStdString();
}

}  // namespace
}  // namespace zenfa::kit
