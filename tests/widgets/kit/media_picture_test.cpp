// The media picture: a file's picture cropped to fill its square, and the
// placeholder that stands while it loads or when it cannot be read.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "app/lock/picture_lock.h"
#include "core/fs/file_system.h"

#include "widgets/kit/media_picture.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace {

QByteArray pngOf(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// 60 by 40: red on the left half, blue on the right.
QImage halves() {
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QPainter(&img).fillRect(0, 0, 30, 40, Qt::red);
    return img;
}

TEST(MediaPicture, AWidePictureIsCutToItsMiddleSquare) {
    const QImage square = squareCrop(pngOf(halves()), 20);
    ASSERT_EQ(square.size(), QSize(20, 20));
    EXPECT_EQ(QColor(square.pixel(2, 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(square.pixel(17, 10)), QColor(Qt::blue));
    EXPECT_TRUE(squareCrop("not a picture", 20).isNull());
    EXPECT_TRUE(squareCrop(pngOf(halves()), 0).isNull());
}

TEST(MediaPicture, ShutPicturesDropTheDecodedPictureAndReadItAgainAfter) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/halves.png").toStdString();
    const QByteArray png = pngOf(halves());
    files().write(path, std::span(reinterpret_cast<const std::uint8_t*>(png.data()), std::size_t(png.size())));
    MediaPicture view(QString::fromStdString(path), 40);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    const auto waitFor = [&](bool want) {
        for (int i = 0; i < 200 && view.showsPicture() != want; ++i) QTest::qWait(5);
        return view.showsPicture() == want;
    };
    ASSERT_TRUE(waitFor(true));
    pictureLock().shutPictures();
    EXPECT_FALSE(view.showsPicture());
    view.takePicture(squareCrop(png, 40));  // a read that lands while shut is not kept
    EXPECT_FALSE(view.showsPicture());
    pictureLock().openPictures();
    EXPECT_TRUE(waitFor(true));
}

TEST(MediaPicture, ThePlaceholderAndThePictureLookTheSameInBothPalettes) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QWidget row;
        row.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, VeskColors::surface());
        row.setPalette(palette);
        auto* box = new QHBoxLayout(&row);
        box->setContentsMargins(6, 6, 6, 6);
        auto* waiting = new MediaPicture({}, 40);
        auto* shown = new MediaPicture({}, 40);
        shown->takePicture(squareCrop(pngOf(halves()), 40));
        box->addWidget(waiting);
        box->addWidget(shown);
        row.resize(row.sizeHint());
        EXPECT_FALSE(waiting->showsPicture());
        EXPECT_TRUE(shown->showsPicture());
        test::expectLooksLikeReference(test::renderOffscreen(&row), test::sourceFolder("tests/widgets/kit/reference"),
                                       QString("media-picture-%1").arg(light ? "light" : "dark"));
    }
    VeskColors::setLight(false);
}

}  // namespace
