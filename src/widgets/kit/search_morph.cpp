#include "widgets/kit/search_morph.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "widgets/kit/kit_style.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/kit/text_guards.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {

const QStringList kMorphLens{"M11 4a7 7 0 1 0 0 14a7 7 0 1 0 0-14z", "M16.5 16.5L21 21"};
const QStringList kMorphCross{"M7 7l10 10", "M17 7L7 17"};

double between(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

void paintSearchMorph(QPainter& p, const QRectF& box, double t0, const MorphLook& look, bool rtl) {
    const double t = std::clamp(t0, 0.0, 1.0);
    const double w = box.width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = between(19, 14, t);
    QColor border = look.focused ? VeskColors::amber() : VeskColors::line();
    if (look.focused) border.setAlphaF(0.7f);
    const QColor edge = mix(VeskColors::line2(), border, t);
    const double edgeW = between(1.4, look.focused ? 1.0 : 0.6, t);
    const QRectF r = box.adjusted(edgeW / 2, edgeW / 2, -edgeW / 2, -edgeW / 2);
    QPainterPath outline;
    outline.addRoundedRect(r, std::min(radius, r.height() / 2), std::min(radius, r.height() / 2));
    if (t > 0) p.fillPath(outline, mix(VeskColors::surface(), VeskColors::surface2(), t));
    p.setPen(QPen(edge, edgeW));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.setClipPath(outline);
    // The lens: at the door's inset at rest, at the field's in the field.
    const double inset = between(10, 12.6, t);
    const double lens = 18;
    const double lx = rtl ? box.right() - inset - lens : box.left() + inset;
    paintStrokeIcon(p, QRectF(lx, box.center().y() - lens / 2, lens, lens), kMorphLens,
                    look.focused ? VeskColors::amber() : VeskColors::text2(), 1.8);
    const double o = motion::easeOut(std::clamp((t - 0.5) * 2, 0.0, 1.0));
    const double room = w - 77.2;
    if (o > 0 && room > 0) {
        p.setOpacity(o);
        const bool hint = look.text.isEmpty();
        const QString shown = hint ? look.hint : look.text;
        const QFont font = VeskType::sans({.size = hint ? 13.0 : 14.0}).font();
        const auto dir = writtenDir(shown).value_or(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        const QRectF label(rtl ? box.right() - 40.6 - room : box.left() + 40.6, box.top(), room, box.height());
        drawText(p, label, shown, font, hint ? VeskColors::text3() : VeskColors::text(),
                 Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        if (!look.text.isEmpty()) {
            const QRectF cross(rtl ? box.left() + 9 : box.right() - 9 - 14, box.center().y() - 7, 14, 14);
            paintStrokeIcon(p, cross, kMorphCross, VeskColors::text2(), 1.8);
        }
    }
    p.restore();
}

SearchMorph::SearchMorph(MorphLook look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SearchMorph::place(const QRectF& box, double t) {
    box_ = box;
    t_ = t;
    const QRect cover = box.toAlignedRect().adjusted(-2, -2, 2, 2);
    if (geometry() != cover) setGeometry(cover);
    update();
}

void SearchMorph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintSearchMorph(p, box_.translated(-pos()), t_, look_, layoutDirection() == Qt::RightToLeft);
}

}  // namespace zenfa::kit
