// Shared-element flights between pages: which end's flight builder is used,
// the flying rectangle, and the safe-area insets that glide during a flight.
#pragma once

#include <functional>
#include <optional>

#include <QMarginsF>
#include <QRectF>
#include <QVariant>
#include <QWidget>

namespace zenfa::kit {

struct HeroEnd {
    QVariant tag;
    bool kitHero = false;                        // a VeskHero, or a plain one
    std::function<QWidget*()> flight;           // builder of the flying view, or none
    std::optional<QMarginsF> insets;             // the end's window insets, when known
};

// The destination's own builder when it has one, else the source's; none
// means the plain flight (the destination's child).
const std::function<QWidget*()>* pickFlight(const HeroEnd& from, const HeroEnd& to);
// The flying rectangle at t (straight line when no curved path is asked for).
QRectF heroRect(const QRectF& from, const QRectF& to, double t);
// Insets during a flight at animation value `t` (0 to 1 on push, 1 to 0 on
// pop): they glide from the source's to the destination's; none when either
// end has no window metrics.
std::optional<QMarginsF> flightInsets(const HeroEnd& from, const HeroEnd& to, double t, bool push);

}  // namespace zenfa::kit
