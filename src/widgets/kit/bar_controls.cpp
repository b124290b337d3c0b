#include "widgets/kit/bar_controls.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QVBoxLayout>

#include "widgets/kit/kit_style.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {
namespace {

constexpr double kBarTextPad = 10;  // each side of a bar button's text
constexpr double kCardRadius = 14;

QFont barFont(double size, bool bold) { return sansFont(size, bold ? 700 : 500); }

}  // namespace

BarButton::BarButton(const QString& text, ColourRole textColor, Fill fill, Action tap, bool bold, QWidget* parent)
    : PressScale(parent), text_(text), textColor_(textColor), fill_(fill), bold_(bold) {
    setScaleFactor(style::kButtonPress);
    setRingRadius(style::kRingRadius);
    setLabel(text);
    setTap(std::move(tap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double BarButton::fittedSize() const {
    const double room = std::max(1.0, width() - 2 * kBarTextPad);
    const double natural = textWidth(text_, barFont(kTextSize, bold_));
    if (natural <= room) return kTextSize;
    // Text widths grow about linearly with the size; a last check settles rounding.
    double size = std::max(kSmallestText, std::floor(kTextSize * room / natural * 2) / 2);
    while (size > kSmallestText && textWidth(text_, barFont(size, bold_)) > room) size -= 0.5;
    return size;
}

QColor BarButton::fillNow() const { return fill_ == Fill::accent ? VeskColors::amber() : VeskColors::surface2(); }

QSize BarButton::sizeHint() const {
    return QSize(int(std::ceil(textWidth(text_, barFont(kTextSize, bold_)) + 2 * kBarTextPad)), kHeight);
}

QSize BarButton::minimumSizeHint() const { return QSize(40, kHeight); }

void BarButton::paintContent(QPainter& p) {
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(fillNow());
    if (fill_ == Fill::plain) p.setPen(QPen(VeskColors::line2(), 1));
    else p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, style::kButtonRadius, style::kButtonRadius);
    const QRectF textBox = QRectF(rect()).adjusted(kBarTextPad, 0, -kBarTextPad, 0);
    drawText(p, textBox, text_, barFont(fittedSize(), bold_), textColor_.now(), Qt::AlignCenter, 1);
}

TextButton::TextButton(const QString& text, ColourRole color, Action tap, QWidget* parent)
    : PressScale(parent), text_(text), color_(color) {
    setScaleFactor(style::kSmallPress);
    setRingRadius(8);
    setLabel(text);
    setTap(std::move(tap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextButton::sizeHint() const { return QSize(int(std::ceil(textWidth(text_, sansFont(14, 600)))) + 16, 36); }

void TextButton::paintContent(QPainter& p) {
    drawText(p, QRectF(rect()), text_, sansFont(14, 600), color_.now(), Qt::AlignCenter, 1);
}

RuledBar::RuledBar(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(16, 10, 16, 12);
    column_->setSpacing(8);
}

void RuledBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
    paintHairline(p, QRectF(rect()), Qt::TopEdge, VeskColors::line());
}

TintCard::TintCard(bool compact, QWidget* parent)
    : QWidget(parent), compact_(compact), column_(new QVBoxLayout(this)) {
    if (compact) column_->setContentsMargins(12, 8, 12, 8);
    else column_->setContentsMargins(16, 14, 16, 14);
    column_->setSpacing(compact ? 4 : 6);
}

QColor TintCard::groundNow() const { return withOpacity(VeskColors::amber(), 0.10); }

void TintCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(groundNow());
    p.setPen(QPen(withOpacity(VeskColors::amber(), 0.28), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

}  // namespace zenfa::kit
