#include "widgets/kit/typing_mark.h"

#include <cmath>
#include <numbers>

#include <QPainter>

#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

double typingBounce(int i, double v) {
    double f = std::fmod(v - 0.18 * i, 1.0);
    if (f < 0) f += 1.0;
    return f < 0.4 ? std::sin(f / 0.4 * std::numbers::pi) : 0.0;
}

QSizeF typingMarkSize(double dot) { return {3 * dot + 2 * 0.7 * dot, 2.4 * dot}; }

void paintTypingMark(QPainter& p, QPointF at, const QColor& color, std::optional<double> v, double dot) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double bottom = at.y() + 2.4 * dot;
    for (int i = 0; i < 3; ++i) {
        const double s = v ? typingBounce(i, *v) : 0.0;
        QColor c = color;
        c.setAlphaF(float(color.alphaF() * (v ? 0.45 + 0.55 * s : 0.8)));
        p.setBrush(c);
        const double x = at.x() + i * 1.7 * dot;
        p.drawEllipse(QRectF(x, bottom - dot - s * 0.4 * dot, dot, dot));
    }
    p.restore();
}

VeskTextStyle typingStyle(double size, bool mono) {
    if (mono) return VeskType::mono(size, {.color = VeskColors::amberText()});
    return VeskType::sans({.color = VeskColors::amberText(), .size = size});
}

TypingMark::TypingMark(std::optional<QColor> color, double dot, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), dot_(dot) {
    setAccessibleName(QString());
    cycle_.onChange([this] { update(); });
}

QSize TypingMark::sizeHint() const {
    const QSizeF s = typingMarkSize(dot_);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void TypingMark::showEvent(QShowEvent*) {
    if (motion::motionStill()) cycle_.jumpTo(0);
    else if (!cycle_.running()) cycle_.repeat(kTypingCycle);
}

void TypingMark::hideEvent(QHideEvent*) { cycle_.stop(); }

void TypingMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSizeF s = typingMarkSize(dot_);
    const QPointF at(0, (height() - s.height()) / 2);
    paintTypingMark(p, at, color_.value_or(VeskColors::amberText()),
                    cycle_.running() ? std::optional<double>(cycle_.value()) : std::nullopt, dot_);
}

}  // namespace zenfa::kit
