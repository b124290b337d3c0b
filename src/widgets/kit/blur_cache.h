// Blurred images (glows, shadows) made once per size and colour and cached:
// never blurred again per frame.
#pragma once

#include <functional>

#include <QImage>
#include <QString>

namespace zenfa::kit {

// Gaussian-like blur (three box passes) of an ARGB32 premultiplied image.
QImage blurred(const QImage& src, double sigma);

// A cached image under `key`, made by `make` on first use.
const QImage& cachedImage(const QString& key, const std::function<QImage()>& make);
int blurCacheMisses();

}  // namespace zenfa::kit
