#include "widgets/kit/file_wait.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "widgets/kit/kit_style.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {
namespace {

constexpr int kWaitGap = 10, kWaitLineGap = 2;
constexpr int kBoxPadStart = 10, kBoxPadTop = 10, kBoxPadEnd = 12, kBoxPadBottom = 10;
constexpr double kWaitRing = 2.6;

QFont waitNameFont() { return sansFont(14, 600); }
QFont waitLineFont() { return monoFont(10.5); }

QString titleOf(const WaitCardLook& look) { return look.name.isEmpty() ? look.fallback : look.name; }

// The box a card without a name stands in.
QMargins boxPad(const WaitCardLook& look) {
    return look.name.isEmpty() ? QMargins(kBoxPadStart, kBoxPadTop, kBoxPadEnd, kBoxPadBottom) : QMargins();
}

}  // namespace

double waitRingShare(WaitMarkState state, double share) {
    if (state == WaitMarkState::asks) return 0;
    return std::clamp(share, 0.03, 1.0);
}

void paintFileWaitMark(QPainter& p, const QRectF& box, WaitMarkState state, double share) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor amber = VeskColors::amber();
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::amberSoft());
    p.drawEllipse(box);
    const double ring = waitRingShare(state, share);
    if (ring > 0) {
        const QRectF arc = box.adjusted(kWaitRing / 2 + 1, kWaitRing / 2 + 1, -kWaitRing / 2 - 1, -kWaitRing / 2 - 1);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(VeskColors::line(), kWaitRing));
        p.drawEllipse(arc);
        QPen pen(amber, kWaitRing);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(arc, 90 * 16, -int(std::lround(ring * 360 * 16)));
    }
    const QStringList& glyph = state == WaitMarkState::asks     ? icons::download()
                               : state == WaitMarkState::coming ? icons::pause()
                                                                : icons::play();
    const double g = box.width() * 0.45;
    paintStrokeIcon(p, QRectF(box.center().x() - g / 2, box.center().y() - g / 2, g, g), glyph, amber, 2);
    p.restore();
}

QSize measureWaitCard(const WaitCardLook& look, int maxWidth) {
    const QMargins pad = boxPad(look);
    const int most = std::min(maxWidth, kWaitCardMost);
    const int textRoom = std::max(1, most - pad.left() - pad.right() - kWaitMark - kWaitGap);
    const int words = int(std::ceil(std::max(textWidth(titleOf(look), waitNameFont()),
                                             textWidth(look.line, waitLineFont()))));
    const int textW = std::min(textRoom, words);
    const int textH = int(std::ceil(textHeight(titleOf(look), waitNameFont(), textW, 2) + kWaitLineGap +
                                    textHeight(look.line, waitLineFont(), textW, 2)));
    return QSize(pad.left() + kWaitMark + kWaitGap + textW + pad.right(),
                 pad.top() + std::max(kWaitMark, textH) + pad.bottom());
}

void paintWaitCard(QPainter& p, const QRect& box, const WaitCardLook& look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QMargins pad = boxPad(look);
    if (look.name.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(VeskColors::surface3());
        p.drawRoundedRect(QRectF(box), 14, 14);
    }
    const QRect inner = box.marginsRemoved(pad);
    const QRectF mark(inner.left(), inner.top() + (inner.height() - kWaitMark) / 2.0, kWaitMark, kWaitMark);
    paintFileWaitMark(p, mark, look.state, look.share);
    const double x = mark.right() + kWaitGap, w = std::max(1.0, inner.right() + 1 - x);
    const double nameH = textHeight(titleOf(look), waitNameFont(), w, 2);
    const double lineH = textHeight(look.line, waitLineFont(), w, 2);
    double y = inner.top() + std::max(0.0, (inner.height() - nameH - kWaitLineGap - lineH) / 2);
    drawText(p, QRectF(x, y, w, nameH), titleOf(look), waitNameFont(), VeskColors::text(), Qt::AlignLeft | Qt::AlignTop, 2);
    y += nameH + kWaitLineGap;
    const QColor lineInk = look.state == WaitMarkState::coming ? VeskColors::amberText() : VeskColors::text();
    drawText(p, QRectF(x, y, w, lineH), look.line, waitLineFont(), lineInk, Qt::AlignLeft | Qt::AlignTop, 2);
    p.restore();
}

}  // namespace zenfa::kit
