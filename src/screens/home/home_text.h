// Small helpers the home's views share: a catalogue text as a QString, and a
// colour at a share of its own opacity.
#pragma once

#include <string_view>

#include <QColor>
#include <QString>

namespace zenfa::home {

inline QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

inline QColor faded(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

}  // namespace zenfa::home
