// Measures of the two-pane home, reading width, sizes and head motion.
#include "wide/wide_layout.h"

#include <algorithm>
#include <cmath>

#include <QLocale>

namespace zenfa::wide {

double listWidthIn(double W, double w) {
    const double upper = std::max(320.0, std::min(520.0, W - kRailWidth - kNarrowestPane));
    return std::clamp(w, 320.0, upper);
}

bool LayoutChooser::choose(double W) {
    const double threshold = wide_ ? 840 : 900;
    wide_ = W >= threshold;
    return wide_;
}

double readGutter(double W, bool desktop) {
    if (!desktop) return 0;
    return std::max(0.0, (W - kReadingWidth) / 2);
}

QString prettySize(long long bytes) {
    const QLocale en(QLocale::English);
    if (bytes < 1024) return en.toString(bytes) + " B";
    if (bytes < 1048576) return en.toString(std::llround(double(bytes) / 1024.0)) + " KB";
    const double mb = double(bytes) / 1048576.0;
    return en.toString(mb, 'f', mb < 100 ? 1 : 0) + " MB";
}

double headLineOpacity(double x) { return std::clamp(x / 24.0, 0.0, 1.0); }
double headTitleOpacity(double x) { return std::clamp((x - 170.0) / 40.0, 0.0, 1.0); }

ParallaxFrame parallaxAt(double offset) {
    const double off = std::clamp(offset, 0.0, 300.0);
    const double k = std::clamp(off / 150.0, 0.0, 1.0);
    return {0.45 * off, 1 - 0.25 * k, 1 - 0.75 * k, off > 0};
}

}  // namespace zenfa::wide
