// Atmosphere painters.
#include "widgets/theme/atmo_painters.h"

#include <cmath>
#include <numbers>

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "widgets/theme/atmosphere.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {

QColor at(const QColor& c, double opacity) {
    return QColor::fromRgba(atOpacity(c.rgba(), opacity));
}
QColor at(Argb c, double opacity) { return QColor::fromRgba(atOpacity(c, opacity)); }

constexpr double kPi = std::numbers::pi;

}  // namespace

void PatternPainter::paint(QPainter& p, QSizeF size) const {
    const double s = scale, w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPen pen(at(colour, 0.55), s);
    if (pattern == Atmo::grid) {
        p.setPen(pen);
        for (double x = 0; x < w; x += 34 * s) p.drawLine(QPointF(x, 0), QPointF(x, h));
        for (double y = 0; y < h; y += 34 * s) p.drawLine(QPointF(0, y), QPointF(w, y));
    } else if (pattern == Atmo::dots) {
        p.setPen(Qt::NoPen);
        p.setBrush(at(colour, 0.7));
        for (double cy = 13 * s; cy < h; cy += 26 * s)
            for (double cx = 13 * s; cx < w; cx += 26 * s) p.drawEllipse(QPointF(cx, cy), 1.2 * s, 1.2 * s);
    } else if (pattern == Atmo::waves) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (double y0 = 15 * s; y0 < h + 5 * s; y0 += 30 * s) {
            QPainterPath path(QPointF(0, y0));
            for (double x = 0; x <= w; x += 4) path.lineTo(x, y0 + 5 * s * std::sin(2 * kPi * x / (48 * s)));
            p.drawPath(path);
        }
    }
    p.restore();
}

void DriftPainter::paint(QPainter& p, QSizeF size) const {
    const double W = size.width(), H = size.height(), ph = phase;
    SeededRandom random(7);  // the same drops and flakes on every frame
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (mood.drift) {
    case AtmoDrift::rain: {
        p.setPen(QPen(at(mood.tone, 0.35), 1));
        for (int i = 0; i < 36; ++i) {
            const double r1 = random.next(), r2 = random.next(), r3 = random.next(), r4 = random.next();
            const double y0 = r2 * H, L = 14 + 18 * r3;
            const double y = std::fmod(y0 + ph * H * (0.6 + 0.6 * r4) * 4, H + L);
            const double x = r1 * W - (y - y0) * 0.08;
            p.drawLine(QPointF(x, y - L), QPointF(x - 0.08 * L, y));
        }
        break;
    }
    case AtmoDrift::snow: {
        p.setPen(Qt::NoPen);
        p.setBrush(at(mood.tone, 0.45));
        for (int i = 0; i < 28; ++i) {
            const double r1 = random.next(), r2 = random.next(), r3 = random.next(), r4 = random.next(),
                         r5 = random.next();
            const double y = std::fmod(r2 * H + ph * H * (0.4 + 0.5 * r4) * 2, H + 8);
            const double x = r1 * W + 12 * r5 * std::sin((i + 6 * ph) * kPi);
            const double radius = 1.2 + 1.8 * r3;
            p.drawEllipse(QPointF(x, y), radius, radius);
        }
        break;
    }
    case AtmoDrift::glow: {
        const double sigma = std::sin(2 * kPi * ph);
        const QPointF centre(W * (0.2 + 0.6 * (0.5 + 0.5 * sigma)), 0.15 * H);
        const double R = 0.9 * std::min(W, H);
        QRadialGradient gradient(centre, R);
        gradient.setColorAt(0, at(mood.tone, 0.22));
        gradient.setColorAt(1, at(mood.tone, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRect(QRectF(centre.x() - R, centre.y() - R, 2 * R, 2 * R));
        break;
    }
    case AtmoDrift::none: break;
    }
    p.restore();
}

void GrainPainter::paint(QPainter& p, QSizeF size) const {
    const double W = size.width(), H = size.height();
    SeededRandom random(11);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(at(colour, 0.35), 0.6));
    for (int i = 0; i < 120; ++i) {
        const double r1 = random.next(), r2 = random.next(), r3 = random.next(), r4 = random.next();
        p.drawLine(QPointF(r1 * W, r2 * H), QPointF(r1 * W + 6 + 14 * r3, r2 * H + 2 * r4 - 1));
    }
    p.restore();
}

void paintAtmoStill(QPainter& p, QSizeF size, Atmo atmo) {
    const QRectF area(QPointF(0, 0), size);
    if (atmo == Atmo::none) return;
    if (atmoIsPattern(atmo)) {
        PatternPainter{atmo, 1.0, VeskColors::line2()}.paint(p, size);
        return;
    }
    if (atmoIsGradient(atmo)) {
        const QColor a = atmoAccent(atmo);
        const Argb m = blendArgb(a.rgba(), VeskColors::ink().rgba(), 0.55);
        QLinearGradient linear(area.topLeft(), area.bottomRight());
        linear.setColorAt(0.0, at(a, 0.17));
        linear.setColorAt(0.5, at(a, 0.05));
        linear.setColorAt(1.0, at(m, 0.13));
        p.fillRect(area, linear);
        // Centre (-0.6, -1.0) in alignment units, radius 1.2 shorter sides.
        const QPointF centre(size.width() * (1 - 0.6) / 2, 0.0);
        QRadialGradient radial(centre, 1.2 * std::min(size.width(), size.height()));
        radial.setColorAt(0, at(a, 0.15));
        radial.setColorAt(1, at(a, 0.0));
        p.fillRect(area, radial);
        return;
    }
    const std::optional<AtmoMood> mood = moodOf(atmo);
    if (!mood) return;
    p.fillRect(area, at(mood->tone, mood->wash));
    if (mood->shade > 0) p.fillRect(area, at(VeskColors::ink(), mood->shade));
    if (atmo == Atmo::paper) GrainPainter{VeskColors::line2()}.paint(p, size);
}

}  // namespace zenfa
