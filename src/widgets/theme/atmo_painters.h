// The painters of the atmospheres: line patterns, the moving moods and the
// paper grain. Each is a plain value with paint(); equal values paint alike,
// so a view repaints only when its painter changed.
#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>

#include "core/theme/atmo.h"

namespace zenfa {

// dots, grid or waves at `scale` (1 in the backdrop, 0.55 in a small swatch).
struct PatternPainter {
    Atmo pattern = Atmo::dots;
    double scale = 1.0;
    QColor colour;

    void paint(QPainter& painter, QSizeF size) const;
    bool operator==(const PatternPainter& o) const {
        return pattern == o.pattern && scale == o.scale && colour == o.colour;
    }
};

// Rain streaks, snow flakes or the wandering glow of a mood at `phase` in [0, 1).
struct DriftPainter {
    AtmoMood mood;
    double phase = 0;

    void paint(QPainter& painter, QSizeF size) const;
};

// 120 fibres of paper grain.
struct GrainPainter {
    QColor colour;

    void paint(QPainter& painter, QSizeF size) const;
    bool operator==(const GrainPainter& o) const { return colour == o.colour; }
};

// The still layers of an atmosphere (everything but the drift), painted in
// `size` with the palette in use. Nothing for none.
void paintAtmoStill(QPainter& painter, QSizeF size, Atmo atmo);

}  // namespace zenfa
