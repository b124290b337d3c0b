// Reads a QR code back from a render with zxing-cpp, a decoder the program
// itself does not use, for tests that check what a code says.
#pragma once

#include <string>

#include <QImage>
#include <QWidget>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace zenfa::test {

inline const char* kNothingRead = "(nothing read)";

// The text of the one QR code in the picture, or `kNothingRead`.
inline std::string readQr(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const auto result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? result.text() : std::string(kNothingRead);
}

// The widget drawn on white, then read.
inline std::string readQrOf(QWidget* w) {
    QImage shot(w->size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    w->render(&shot);
    return readQr(shot);
}

}  // namespace zenfa::test
