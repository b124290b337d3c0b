// The photo crop: the square under the circle for zooms and offsets, the
// page's keys, and the photo kept sealed without the original's metadata.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include "core/fs/file_system.h"
#include "desktop/sealed/sealed_format.h"
#include "desktop/sealed/sealed_io.h"
#include "screens/identity/photo_crop.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

Bytes jpegOf(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return Bytes(out.begin(), out.end());
}

// A JPEG with an Exif segment right after its start mark that names a place.
Bytes withExif(Bytes jpeg, const std::string& secret) {
    std::string body = std::string("Exif\0\0", 6) + secret;
    const std::size_t length = body.size() + 2;
    Bytes segment{0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)};
    segment.insert(segment.end(), body.begin(), body.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

bool holds(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(CropSquare, TheSquareUnderTheCircle) {
    struct Case {
        const char* name;
        double w, h, scale;
        QPointF offset;
        CropSquare square;
    };
    const std::vector<Case> cases{
        {"whole height at scale 1", 4000, 3000, 1, {0, 0}, {500, 3000, 0}},
        {"centred at scale 6", 4000, 3000, 6, {0, 0}, {1750, 500, 1250}},
        {"one pixel tall", 4000, 1, 1, {0, 0}, {2000, 1, 0}},
        {"one pixel tall, zoomed", 4000, 1, 6, {0, 0}, {2000, 1, 0}},
        {"moved to the left edge", 4000, 3000, 1, {1e6, 0}, {0, 3000, 0}},
        {"moved to the right edge", 4000, 3000, 1, {-1e6, 0}, {1000, 3000, 0}},
    };
    for (const auto& c : cases) {
        const QPointF held = cropClamp(c.offset, 300, c.scale, c.w, c.h);
        EXPECT_EQ(cropSquare(held, 300, c.scale, c.w, c.h), c.square) << c.name;
    }
    // A square picture at scale 1 cannot move at all.
    EXPECT_EQ(cropClamp({40, -25}, 300, 1, 800, 800), QPointF(0, 0));
}

TEST(PhotoCrop, KeysZoomAndMoveWithinThePictureAndEnterUsesTheHeldSquare) {
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    std::optional<std::optional<CropSquare>> result;
    PhotoCropScreen page(jpegOf(image), [&](std::optional<CropSquare> r) { result = r; });
    page.resize(420, 760);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.show();
    ASSERT_TRUE(page.imageSize());
    EXPECT_EQ(*page.imageSize(), QSize(1200, 800));
    for (int i = 0; i < 20; ++i) QTest::keyClick(&page, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(page.scale(), 6) << "zoom stops at 6";
    for (int i = 0; i < 200; ++i) QTest::keyClick(&page, Qt::Key_Left);
    const QPointF edge = page.offset();
    EXPECT_EQ(edge, cropClamp({1e9, 0}, page.windowSide(), 6, 1200, 800)) << "held at the picture's edge";
    page.use();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->left, 0);
    EXPECT_EQ((*result)->side, 133);

    result.reset();
    PhotoCropScreen broken(Bytes{1, 2, 3}, [&](std::optional<CropSquare> r) { result = r; });
    EXPECT_TRUE(broken.failed());
    broken.use();
    EXPECT_FALSE(result) << "an unreadable picture offers only cancel";
    QTest::keyClick(&broken, Qt::Key_Escape);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

TEST(ProfilePhoto, IsKeptSealedAsAFreshJpegWithoutTheOriginalsMetadata) {
    test::TempFolder folder;
    const std::string docs = folder.file("docs");
    auto areas = std::make_shared<SealedAreas>(docs, folder.file("support"), folder.file("tmp"),
                                               SecureBytes(sealed_format::randomBytes(32)),
                                               SecureBytes(sealed_format::randomBytes(32)));
    areas->putKey("", SecureBytes(sealed_format::randomBytes(32)));
    auto sealed = std::make_shared<SealedFileSystem>(areas, EngineChunkCrypto::shared());
    auto before = installFileSystem(sealed);

    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string secret = "GPS 52.5200N 13.4050E Taken at home";
    const Bytes picked = withExif(jpegOf(image), secret);
    ASSERT_TRUE(holds(picked, secret));

    const Bytes photo = profilePhotoJpeg(picked, cropSquare({0, 0}, 300, 1, 1600, 1200));
    ASSERT_FALSE(photo.empty());
    EXPECT_LE(photo.size(), kProfileMaxBytes);
    EXPECT_FALSE(holds(photo, secret));
    EXPECT_FALSE(holds(photo, "Exif"));

    files().makeFolders(docs + "/media");
    const std::string path = docs + "/media/me.jpg";
    storeProfilePhoto(path, photo);
    EXPECT_EQ(files().read(path), photo);
    // What lies on the disk is sealed: neither the JPEG's start nor its pixels show.
    Bytes stored;
    {
        PlainFileSystem plain;
        stored = plain.read(path);
    }
    EXPECT_NE(stored, photo);
    EXPECT_FALSE(stored.size() > 2 && stored[0] == 0xFF && stored[1] == 0xD8);
    installFileSystem(before);

    QImage back;
    ASSERT_TRUE(back.loadFromData(photo.data(), int(photo.size())));
    EXPECT_EQ(back.size(), QSize(kProfileEdge, kProfileEdge));
    EXPECT_GT(qRed(back.pixel(256, 256)), 200);
}

}  // namespace
}  // namespace zenfa
