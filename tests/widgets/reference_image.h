// Comparison of offscreen renders with the reference images kept beside the
// tests.
//
// Each channel may differ by `tolerance` (6: the palette's neighbouring steps
// are 7 to 15 apart, so a control painted in the wrong step shows); at most
// `looseShare` of the pixels may differ by more (antialiased edges vary a
// little between builds).
//
// A missing reference fails the test. To record references, run the test
// program with ZENFA_RECORD_REFERENCES=1 in the environment: missing ones are
// then written from the render (look at them before committing them), and
// with ZENFA_RECORD_REFERENCES=all every compared reference is rewritten.
// A render that does not match is kept beside its reference as
// "<name>.actual.png".
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QCoreApplication>
#include <QWidget>

#include "support/test_paths.h"

namespace zenfa::test {

// A folder of the source tree, by its path from the top.
inline QString sourceFolder(const QString& relative) {
    return QString::fromStdString(sourcePath(relative.toStdString()));
}

// The channel tolerance of every comparison.
inline constexpr int kChannelTolerance = 6;

enum class Recording { off, missing, all };

inline Recording recordingReferences() {
    const char* v = std::getenv("ZENFA_RECORD_REFERENCES");
    if (!v || !*v || std::strcmp(v, "0") == 0) return Recording::off;
    return std::strcmp(v, "all") == 0 ? Recording::all : Recording::missing;
}

// Share of the pixels of `a` and `b` whose channels differ by more than
// `tolerance`, and the worst difference; images of different sizes differ
// everywhere.
struct ImageDifference {
    double share = 0;
    int worst = 0;
};

inline ImageDifference differenceOf(const QImage& a0, const QImage& b0, int tolerance) {
    if (a0.size() != b0.size()) return {1.0, 255};
    const QImage a = a0.convertToFormat(QImage::Format_ARGB32);
    const QImage b = b0.convertToFormat(QImage::Format_ARGB32);
    long loose = 0;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                    std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
            worst = std::max(worst, d);
            if (d > tolerance) ++loose;
        }
    }
    const long all = std::max<long>(1, long(a.width()) * a.height());
    return {double(loose) / double(all), worst};
}

inline void expectLooksLikeReference(const QImage& render, const QString& folder, const QString& name,
                                     int tolerance = kChannelTolerance, double looseShare = 0.01) {
    const QString path = folder + "/" + name + ".png";
    const QImage image = render.convertToFormat(QImage::Format_ARGB32);
    const Recording recording = recordingReferences();
    QImage reference(path);
    if (reference.isNull() || recording == Recording::all) {
        if (recording == Recording::off) {
            ADD_FAILURE() << "reference " << path.toStdString()
                          << " is missing; run with ZENFA_RECORD_REFERENCES=1 to record it";
            return;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(image.save(path)) << "could not write " << path.toStdString();
        std::printf("[ NOTE     ] reference %s written from this render; look at it and commit it\n",
                    path.toStdString().c_str());
        return;
    }
    const ImageDifference d = differenceOf(image, reference, tolerance);
    const QString actual = folder + "/" + name + ".actual.png";
    if (d.share > looseShare) image.save(actual);
    else QFile::remove(actual);
    EXPECT_LE(d.share, looseShare) << name.toStdString() << ": " << d.share * 100 << " % of the pixels differ, worst by "
                                   << d.worst << " (render kept as " << actual.toStdString() << ")";
}

// The widget shown offscreen and rendered onto a transparent image of its size.
inline QImage renderOffscreen(QWidget* w) {
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    QCoreApplication::processEvents();
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w->render(&img);
    return img;
}

}  // namespace zenfa::test
