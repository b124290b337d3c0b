// Named curves, the app spring and its curve.
#include "widgets/motion/curves.h"

#include <algorithm>
#include <cmath>

namespace zenfa::motion {
namespace {

constexpr double kPi = 3.14159265358979323846;

double bezierAt(double p1, double p2, double s) {
    const double u = 1.0 - s;
    return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
}

double bezierSlope(double p1, double p2, double s) {
    const double u = 1.0 - s;
    return 3.0 * u * u * p1 + 6.0 * u * s * (p2 - p1) + 3.0 * s * s * (1.0 - p2);
}

// Natural frequency of the damped spring and its decay rate.
const double kOmega = std::sqrt(4.0 * kSpringMass * kSpringStiffness - kSpringDamping * kSpringDamping) /
                      (2.0 * kSpringMass);
constexpr double kDecay = -kSpringDamping / (2.0 * kSpringMass);

}  // namespace

double cubicBezier(double x1, double y1, double x2, double y2, double t) {
    if (t <= 0.0) return 0.0;
    if (t >= 1.0) return 1.0;
    // Find s with x(s) = t: Newton steps, then bisection if they stall.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double err = bezierAt(x1, x2, s) - t;
        if (std::abs(err) < 1e-9) return bezierAt(y1, y2, s);
        const double slope = bezierSlope(x1, x2, s);
        if (std::abs(slope) < 1e-9) break;
        s -= err / slope;
    }
    double lo = 0.0, hi = 1.0;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezierAt(x1, x2, s);
        if (std::abs(x - t) < 1e-10) break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2.0;
    }
    return bezierAt(y1, y2, s);
}

double linear(double t) { return std::clamp(t, 0.0, 1.0); }
double easeIn(double t) { return cubicBezier(0.42, 0.0, 1.0, 1.0, t); }
double easeOut(double t) { return cubicBezier(0.0, 0.0, 0.58, 1.0, t); }
double easeInOut(double t) { return cubicBezier(0.42, 0.0, 0.58, 1.0, t); }
double easeOutCubic(double t) { return cubicBezier(0.215, 0.61, 0.355, 1.0, t); }
double easeInCubic(double t) { return cubicBezier(0.55, 0.055, 0.675, 0.19, t); }
double easeInOutCubic(double t) { return cubicBezier(0.645, 0.045, 0.355, 1.0, t); }
double easeInOutSine(double t) { return cubicBezier(0.445, 0.05, 0.55, 0.95, t); }
double easeOutBack(double t) { return cubicBezier(0.175, 0.885, 0.32, 1.275, t); }

double interval(double a, double b, const Curve& curve, double t) {
    if (t <= a) return 0.0;
    if (t >= b) return 1.0;
    return curve((t - a) / (b - a));
}

Curve intervalCurve(double a, double b, Curve curve) {
    return [a, b, curve = std::move(curve)](double t) { return interval(a, b, curve, t); };
}

SpringSim::SpringSim(double start, double end, double velocity)
    : end_(end), a_(start - end), b_((velocity - kDecay * (start - end)) / kOmega) {}

double SpringSim::x(double t) const {
    return end_ + std::exp(kDecay * t) * (a_ * std::cos(kOmega * t) + b_ * std::sin(kOmega * t));
}

double SpringSim::dx(double t) const {
    const double e = std::exp(kDecay * t);
    const double c = std::cos(kOmega * t), s = std::sin(kOmega * t);
    return e * (kDecay * (a_ * c + b_ * s) + kOmega * (b_ * c - a_ * s));
}

bool SpringSim::isDone(double t) const {
    return std::abs(x(t) - end_) <= kDistanceTolerance && std::abs(dx(t)) <= kVelocityTolerance;
}

SpringSim houseSpring(double start, double end, double velocity) { return SpringSim(start, end, velocity); }

double houseCurve(double t) {
    if (t <= 0.0) return 0.0;
    if (t >= 1.0) return 1.0;
    static const SpringSim shared(0.0, 1.0, 0.0);
    return shared.x(0.3 * t);
}

}  // namespace zenfa::motion
