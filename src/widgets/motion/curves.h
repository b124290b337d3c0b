// The named easing curves, the app spring and the curve that follows it.
//
// All are plain functions so views and tests evaluate them the same way. A
// curve maps t in [0, 1] to a progress; the ends are pinned at 0 and 1.
#pragma once

#include <functional>

namespace zenfa::motion {

using Curve = std::function<double(double)>;

// Standard cubic Bezier from (0, 0) to (1, 1) with control points (x1, y1), (x2, y2).
double cubicBezier(double x1, double y1, double x2, double y2, double t);

double linear(double t);
double easeIn(double t);
double easeOut(double t);
double easeInOut(double t);
double easeOutCubic(double t);
double easeInCubic(double t);
double easeInOutCubic(double t);
double easeInOutSine(double t);
double easeOutBack(double t);

// 0 up to a, 1 from b, `curve` of (t - a) / (b - a) between.
double interval(double a, double b, const Curve& curve, double t);
Curve intervalCurve(double a, double b, Curve curve);

// The app spring: mass 1, stiffness 520, damping 34.
inline constexpr double kSpringMass = 1.0;
inline constexpr double kSpringStiffness = 520.0;
inline constexpr double kSpringDamping = 34.0;

// An under-damped spring from `start` to `end`, positions over seconds.
class SpringSim {
public:
    SpringSim(double start, double end, double velocity);
    double x(double seconds) const;
    double dx(double seconds) const;
    bool isDone(double seconds) const;
    double end() const { return end_; }

    static constexpr double kDistanceTolerance = 0.005;
    static constexpr double kTimeTolerance = 0.001;
    static constexpr double kVelocityTolerance = 0.05;

private:
    double end_, a_, b_;
};

SpringSim houseSpring(double start, double end, double velocity = 0.0);

// The spring released from rest at 0 towards 1, read after 0.3 * t seconds.
double houseCurve(double t);

}  // namespace zenfa::motion
