#include "widgets/kit/thread_lines.h"

#include <cmath>

#include <QPainter>

#include "widgets/kit/kit_style.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {

constexpr int kLineIcon = 13, kLineGap = 6, kLinePadX = 12, kLinePadY = 6, kLineMargin = 6;

QFont lineFont() { return VeskType::sans({.height = 1.35, .size = 12}).font(); }

int lineTextWidth(int rowWidth) { return std::max(60, int(rowWidth * 0.8) - 2 * kLinePadX - kLineIcon - kLineGap); }

const QStringList& lineIconPaths(ThreadLineIcon icon) {
    static const QStringList shield{"M12 3l7 3v5c0 4.5-3 8.5-7 10c-4-1.5-7-5.5-7-10V6z", "M9 12l2 2 4-4"};
    static const QStringList devices{"M4 6h11v9H4z", "M2 18h15", "M18 9h4v10h-4z"};
    static const QStringList lock{"M6 11h12v9H6z", "M8.5 11V8a3.5 3.5 0 0 1 7 0v3"};
    static const QStringList update{"M5 12a7 7 0 0 1 12-5l2 2", "M19 4v5h-5", "M19 12a7 7 0 0 1-12 5l-2-2", "M5 20v-5h5"};
    switch (icon) {
    case ThreadLineIcon::shield: return shield;
    case ThreadLineIcon::devices: return devices;
    case ThreadLineIcon::lock: return lock;
    case ThreadLineIcon::update: return update;
    }
    return shield;
}

}  // namespace

int threadLineHeight(const QString& text, int rowWidth) {
    const int h = int(std::ceil(textHeight(text, lineFont(), lineTextWidth(rowWidth), kAnyLines, 1.35)));
    return std::max(h, kLineIcon) + 2 * kLinePadY + 2 * kLineMargin;
}

void paintThreadLine(QPainter& p, const QRect& row, ThreadLineIcon icon, const QString& text) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = lineFont();
    const int maxText = lineTextWidth(row.width());
    const int textW = std::min(maxText, int(std::ceil(textWidth(text, f))) + 1);
    const int textH = int(std::ceil(textHeight(text, f, textW, kAnyLines, 1.35)));
    const int w = textW + kLineIcon + kLineGap + 2 * kLinePadX;
    const int h = std::max(textH, kLineIcon) + 2 * kLinePadY;
    const QRectF pill(row.center().x() - w / 2.0, row.top() + kLineMargin, w, h);
    QColor ground = VeskColors::surface2();
    ground.setAlphaF(0.92f);
    p.setBrush(ground);
    p.setPen(QPen(VeskColors::line(), 0.5));
    p.drawRoundedRect(pill, std::min(h / 2.0, 14.0), std::min(h / 2.0, 14.0));
    const QRectF iconBox(pill.left() + kLinePadX, pill.top() + kLinePadY + 1, kLineIcon, kLineIcon);
    paintStrokeIcon(p, iconBox, lineIconPaths(icon), VeskColors::amber(), 1.6);
    drawText(p, QRectF(iconBox.right() + kLineGap, pill.top() + kLinePadY, textW, textH), text, f, VeskColors::text2(),
             Qt::AlignLeft | Qt::AlignTop, kAnyLines, 1.35);
    p.restore();
}

}  // namespace zenfa::kit
