#include "widgets/kit/link_stubs.h"

#include <cmath>

#include <QFontMetrics>
#include <QPainter>

#include "widgets/kit/kit_style.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {

constexpr int kStubPad = 9, kStubRadius = 9;

QFont stubDomainFont() { return VeskType::mono(10.5).font(); }
QFont stubTitleFont() { return VeskType::sans({.height = 1.3, .size = 13, .weight = 600}).font(); }
QFont stubNoteFont() { return VeskType::mono(9.5).font(); }

QColor stubTitleInk(bool mine) { return mine ? VeskColors::onAmber() : VeskColors::text(); }
QColor stubLineInk(bool mine) { return mine ? VeskColors::onAmber() : VeskColors::text2(); }

QColor stubFaded(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

int stubTitleHeight(const QString& title, int width) {
    return int(std::ceil(textHeight(title, stubTitleFont(), width, 2, 1.3)));
}

}  // namespace

int linkStubHeight(const LinkStubLook& look, int width) {
    const int inner = width - 2 * kStubPad;
    int h = kStubPad + QFontMetrics(stubDomainFont()).height();
    if (!look.title.isEmpty()) {
        h += 4 + stubTitleHeight(look.title, inner);
        if (!look.note.isEmpty()) h += 3 + QFontMetrics(stubNoteFont()).height();
    }
    return h + kStubPad;
}

namespace {

// The stub's rounded ground, tinted by the bubble's ink; answers the padded
// inside. The painter is left antialiased and without a pen.
QRect paintStubGround(QPainter& p, const QRect& box, bool mine) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(stubFaded(stubTitleInk(mine), 0.07));
    p.drawRoundedRect(QRectF(box), kStubRadius, kStubRadius);
    return box.adjusted(kStubPad, kStubPad, -kStubPad, -kStubPad);
}

}  // namespace

void paintLinkStub(QPainter& p, const QRect& box, const LinkStubLook& look) {
    p.save();
    const QRect inner = paintStubGround(p, box, look.mine);
    const QFontMetrics dm(stubDomainFont());
    const int lineH = dm.height();
    paintStrokeIcon(p, QRectF(inner.left(), inner.top() + (lineH - 12) / 2.0, 12, 12), icons::link(), stubLineInk(look.mine),
                    1.6);
    p.setFont(stubDomainFont());
    p.setPen(stubLineInk(look.mine));
    const QRect domainBox(inner.left() + 17, inner.top(), inner.width() - 17, lineH);
    p.drawText(domainBox, Qt::AlignLeft | Qt::AlignVCenter, dm.elidedText(look.domain, Qt::ElideRight, domainBox.width()));
    if (!look.title.isEmpty()) {
        const int top = inner.top() + lineH + 4;
        const int th = stubTitleHeight(look.title, inner.width());
        drawText(p, QRectF(inner.left(), top, inner.width(), th), look.title, stubTitleFont(), stubTitleInk(look.mine),
                 Qt::AlignLeft | Qt::AlignTop, 2, 1.3);
        if (!look.note.isEmpty()) {
            p.setFont(stubNoteFont());
            p.setPen(stubLineInk(look.mine));
            const QFontMetrics nm(stubNoteFont());
            p.drawText(QRect(inner.left(), top + th + 3, inner.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       nm.elidedText(look.note, Qt::ElideRight, inner.width()));
        }
    }
    p.restore();
}

int placeStubHeight(const PlaceStubLook& look, int width) {
    const int column = width - 2 * kStubPad - 30 - 9;
    const int text = stubTitleHeight(look.label, column) + 2 + QFontMetrics(stubDomainFont()).height();
    return 2 * kStubPad + std::max(30, text);
}

void paintPlaceStub(QPainter& p, const QRect& box, const PlaceStubLook& look) {
    p.save();
    const QRect inner = paintStubGround(p, box, look.mine);
    const QColor tone = look.mine ? VeskColors::onAmber() : VeskColors::amber();
    p.setBrush(stubFaded(tone, look.mine ? 0.12 : 0.16));
    const QRectF disc(inner.left(), inner.top(), 30, 30);
    p.drawEllipse(disc);
    paintStrokeIcon(p, QRectF(disc.center().x() - 8.5, disc.center().y() - 8.5, 17, 17), icons::locationPin(), tone, 1.7);
    const int left = inner.left() + 30 + 9, width = inner.right() - left + 1;
    const int th = stubTitleHeight(look.label, width);
    // A real label reads in the direction of its script; the word for a location keeps the text's.
    const Qt::Alignment along = look.labelled && look.label.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    drawText(p, QRectF(left, inner.top(), width, th), look.label, stubTitleFont(), stubTitleInk(look.mine), along | Qt::AlignTop,
             2, 1.3);
    p.setFont(stubDomainFont());
    p.setPen(stubLineInk(look.mine));
    const QFontMetrics dm(stubDomainFont());
    // Coordinates always read left to right.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(QRect(left, inner.top() + th + 2, width, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               dm.elidedText(look.coords, Qt::ElideRight, width));
    p.restore();
}

namespace icons {
const QStringList& link() {
    static const QStringList l{"M10 14a5 5 0 0 0 7 0l3-3a5 5 0 0 0-7-7l-1 1", "M14 10a5 5 0 0 0-7 0l-3 3a5 5 0 0 0 7 7l1-1"};
    return l;
}
const QStringList& locationPin() {
    static const QStringList l{"M12 21s-7-6.2-7-11a7 7 0 0 1 14 0c0 4.8-7 11-7 11z", "M12 7.5a2.5 2.5 0 1 0 0 5a2.5 2.5 0 1 0 0-5"};
    return l;
}
}  // namespace icons

}  // namespace zenfa::kit
