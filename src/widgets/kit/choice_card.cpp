#include "widgets/kit/choice_card.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "widgets/kit/kit_style.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {
namespace {

constexpr double kRadius = 14;
constexpr double kRadio = 20;

QFont titleFont() { return serifFont(18, 400); }
QFont bodyFont() { return sansFont(13); }
QFont chipFont() { return monoFont(10, 500, 0.06); }

}  // namespace

// --- choice card -------------------------------------------------------------

ChoiceCard::ChoiceCard(Spec spec, QWidget* parent) : PressScale(parent), spec_(std::move(spec)), sel_(spec_.selected ? 1 : 0) {
    setScaleFactor(style::kCardPress);
    setRingRadius(kRadius);
    setLabel(spec_.title);
    sel_.onChange([this] { update(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (spec_.action && !spec_.muted) {
        setRole(QAccessible::RadioButton);
        setSelected(spec_.selected);
        setTap(spec_.action);
    } else {
        setEnabled(!spec_.muted);
    }
}

void ChoiceCard::setSelectedChoice(bool selected) {
    if (selected == spec_.selected) return;
    spec_.selected = selected;
    setSelected(selected);
    sel_.animateTo(selected ? 1 : 0, motion::stillOr(Millis{220}), motion::easeOutCubic);
}

int ChoiceCard::heightForWidth(int w) const {
    const double inner = w - 14 - 16 - (spec_.action ? kRadio + 12 : 0);
    double h = 14 + textHeight(spec_.title, titleFont(), inner - (spec_.tag ? 60 : 0), 3, 1.25);
    h += 5 + textHeight(spec_.body, bodyFont(), inner, kAnyLines, 1.45);
    if (spec_.note) h += 3 + textHeight(*spec_.note, bodyFont(), inner, kAnyLines, 1.45);
    return int(std::ceil(h + 14));
}

void ChoiceCard::paintContent(QPainter& p) {
    const double t = sel_.value();
    const QRectF box = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(box, kRadius, kRadius);
    if (t > 0) {
        p.setBrush(withOpacity(VeskColors::amber(), 0.10 * t));
        p.drawRoundedRect(box, kRadius, kRadius);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mix(VeskColors::line(), VeskColors::amber(), t), 0.5 + 0.7 * t));
    p.drawRoundedRect(box, kRadius, kRadius);

    double x = 14;
    if (spec_.action) {
        const QRectF radio(x, 14 + 1, kRadio, kRadio);
        const QColor ring = mix(VeskColors::text(), VeskColors::amber(), t);
        p.setPen(QPen(ring, 1.5));
        p.drawEllipse(radio.adjusted(0.75, 0.75, -0.75, -0.75));
        if (t > 0) {
            const double d = 10 * motion::houseCurve(t);
            p.setPen(Qt::NoPen);
            p.setBrush(VeskColors::amber());
            p.drawEllipse(QRectF(radio.center().x() - d / 2, radio.center().y() - d / 2, d, d));
        }
        x += kRadio + 12;
    }
    const double inner = width() - x - 16;
    double y = 14;
    const double titleW = std::min(inner, textWidth(spec_.title, titleFont()) + 1);
    const double titleH = drawText(p, QRectF(x, y, titleW, 200), spec_.title, titleFont(), VeskColors::text(),
                                   Qt::AlignLeft | Qt::AlignTop, 3, 1.25);
    if (spec_.tag) {
        const QFont f = chipFont();
        const double cw = textWidth(*spec_.tag, f) + 18;
        const QRectF chip(x + titleW + 8, y + (titleH - 18) / 2, cw, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(VeskColors::amber(), 0.14));
        p.drawRoundedRect(chip, 9, 9);
        drawText(p, chip, *spec_.tag, f, VeskColors::amberText(), Qt::AlignCenter);
    }
    y += titleH + 5;
    y += drawText(p, QRectF(x, y, inner, 2000), spec_.body, bodyFont(), VeskColors::text2(),
                  Qt::AlignLeft | Qt::AlignTop, kAnyLines, 1.45);
    if (spec_.note)
        drawText(p, QRectF(x, y + 3, inner, 2000), *spec_.note, bodyFont(),
                 spec_.muted ? VeskColors::amberText() : VeskColors::text(), Qt::AlignLeft | Qt::AlignTop, kAnyLines,
                 1.45);
}

// --- icon card ---------------------------------------------------------------

IconCard::IconCard(QStringList icon, const QString& title, const QString& body, Action action, QWidget* parent)
    : PressScale(parent), icon_(std::move(icon)), title_(title), body_(body), leads_(bool(action)) {
    setScaleFactor(style::kCardPress);
    setRingRadius(kRadius);
    setLabel(title + ". " + body);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (action) setTap(std::move(action));
    else setRole(QAccessible::StaticText);
}

void IconCard::paintTile(QPainter& p, const QRectF& tile, const QStringList& icon) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(withOpacity(VeskColors::amber(), 0.55), 0.5));
    p.setBrush(VeskColors::amberSoft());
    p.drawRoundedRect(tile.adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
    const double s = 17;
    paintStrokeIcon(p, QRectF(tile.center().x() - s / 2, tile.center().y() - s / 2, s, s), icon, VeskColors::amber(),
                    style::kIconStroke);
}

int IconCard::heightForWidth(int w) const {
    const double inner = w - 14 - 34 - 14 - (leads_ ? 28 : 16);
    const double h = textHeight(title_, sansFont(14, 600), inner, kAnyLines, 1.35) + 4 +
                     textHeight(body_, sansFont(leads_ ? 12.5 : 13), inner, kAnyLines, 1.5);
    return int(std::ceil(std::max(34.0, h) + 14 + 15));
}

void IconCard::paintContent(QPainter& p) {
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(VeskColors::line(), 0.5));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(box, kRadius, kRadius);
    paintTile(p, QRectF(14, 14, 34, 34), icon_);
    const double x = 14 + 34 + 14;
    const double inner = width() - x - (leads_ ? 28 : 16);
    double y = 14;
    y += drawText(p, QRectF(x, y, inner, 500), title_, sansFont(14, 600), VeskColors::text(),
                  Qt::AlignLeft | Qt::AlignTop, kAnyLines, 1.35);
    y += leads_ ? 3 : 4;
    drawText(p, QRectF(x, y, inner, 2000), body_, sansFont(leads_ ? 12.5 : 13), VeskColors::text2(),
             Qt::AlignLeft | Qt::AlignTop, kAnyLines, 1.5);
    if (leads_) {
        const double s = 18;
        paintStrokeIcon(p, QRectF(width() - 14 - s, (height() - s) / 2, s, s), icons::chevronForward(),
                        VeskColors::amberText(), style::kIconStroke, layoutDirection() == Qt::RightToLeft);
    }
}

// --- icon tap ----------------------------------------------------------------

IconTap::IconTap(QStringList icon, double size, ColourRole colour, const QString& tip, Action action, QWidget* parent)
    : PressScale(parent), icon_(std::move(icon)), size_(size), colour_(colour) {
    setScaleFactor(style::kSmallPress);
    setCircular(true);
    setLabel(tip);
    setHoverTip(tip);
    setTap(std::move(action));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconTap::paintContent(QPainter& p) {
    const QRectF box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    paintStrokeIcon(p, box, icon_, colour_.now(), style::kIconStroke, layoutDirection() == Qt::RightToLeft);
}

// --- step track --------------------------------------------------------------

StepTrack::StepTrack(int count, QWidget* parent) : QWidget(parent), count_(std::max(1, count)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(3);
    setAccessibleName(QString());
}

void StepTrack::setPosition(double x) {
    if (x == x_) return;
    x_ = x;
    update();
}

double StepTrack::fillOf(int segment, double x) { return std::clamp(x + 1 - segment, 0.0, 1.0); }

void StepTrack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const double gap = 4;
    const double w = (width() - gap * (count_ - 1)) / count_;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < count_; ++i) {
        const double left = rtl ? width() - (i + 1) * w - i * gap : i * (w + gap);
        const QRectF seg(left, 0, w, 3);
        p.setBrush(VeskColors::line2());
        p.drawRoundedRect(seg, 2, 2);
        const double f = fillOf(i, x_);
        if (f <= 0) continue;
        QRectF filled = seg;
        filled.setWidth(w * f);
        if (rtl) filled.moveRight(seg.right());
        p.setBrush(VeskColors::amber());
        p.drawRoundedRect(filled, 1.5, 1.5);
    }
}

}  // namespace zenfa::kit
