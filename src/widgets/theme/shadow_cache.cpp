// Blurred box shadows, kept in a small cache.
#include "widgets/theme/shadow_cache.h"

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace zenfa {
namespace {

using Key = std::tuple<int, int, int, int, QRgb>;
std::map<Key, ShadowPixmap> gCache;
int gBlurred = 0;

// One box-blur pass over the alpha channel, horizontally or vertically.
void boxPass(std::vector<float>& a, int w, int h, int r, bool horizontal) {
    std::vector<float> out(a.size());
    const int lines = horizontal ? h : w, len = horizontal ? w : h;
    const float scale = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> float {
            if (i < 0 || i >= len) return 0.0f;
            return horizontal ? a[line * w + i] : a[i * w + line];
        };
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += at(i);
        for (int i = 0; i < len; ++i) {
            (horizontal ? out[line * w + i] : out[i * w + line]) = sum * scale;
            sum += at(i + r + 1) - at(i - r);
        }
    }
    a.swap(out);
}

}  // namespace

ShadowPixmap boxShadow(QSize box, double radius, double blur, const QColor& colour) {
    const Key key{box.width(), box.height(), int(std::lround(radius * 16)), int(std::lround(blur * 16)),
                  colour.rgba()};
    if (auto it = gCache.find(key); it != gCache.end()) return it->second;
    if (gCache.size() >= 64) gCache.clear();

    const double sigma = blur / 2.0;
    const int margin = int(std::ceil(sigma * 3));
    const int w = box.width() + 2 * margin, h = box.height() + 2 * margin;
    QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(margin, margin, box.width(), box.height()), radius, radius);
        p.fillPath(path, Qt::black);
    }
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = float(qAlpha(row[x])) / 255.0f;
    }
    // Three box passes each way approximate the Gaussian.
    if (sigma > 0) {
        const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(alpha, w, h, r, true);
            boxPass(alpha, w, h, r, false);
        }
    }
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = alpha[size_t(y) * w + x] * float(colour.alphaF());
            const int ai = std::clamp(int(std::lround(a * 255)), 0, 255);
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), ai));
        }
    }
    ++gBlurred;
    ShadowPixmap made{QPixmap::fromImage(shadow), margin};
    gCache.emplace(key, made);
    return made;
}

int shadowsBlurred() { return gBlurred; }

}  // namespace zenfa
