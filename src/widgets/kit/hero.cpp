// Hero flight choices and tweens.
#include "widgets/kit/hero.h"

namespace zenfa::kit {

const std::function<QWidget*()>* pickFlight(const HeroEnd& from, const HeroEnd& to) {
    if (to.flight) return &to.flight;
    if (from.flight) return &from.flight;
    return nullptr;
}

QRectF heroRect(const QRectF& a, const QRectF& b, double t) {
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return {lerp(a.x(), b.x()), lerp(a.y(), b.y()), lerp(a.width(), b.width()), lerp(a.height(), b.height())};
}

std::optional<QMarginsF> flightInsets(const HeroEnd& from, const HeroEnd& to, double t, bool push) {
    if (!from.insets || !to.insets) return std::nullopt;
    const QMarginsF a = push ? *from.insets : *to.insets;
    const QMarginsF b = push ? *to.insets : *from.insets;
    // `t` is the flight animation's value; on pop it runs backwards (1 to 0),
    // so the insets still start at the source's and end at the destination's.
    const double k = t;
    auto lerp = [k](double x, double y) { return x + (y - x) * k; };
    return QMarginsF(lerp(a.left(), b.left()), lerp(a.top(), b.top()), lerp(a.right(), b.right()),
                     lerp(a.bottom(), b.bottom()));
}

}  // namespace zenfa::kit
