// Path text: icons as texts in a subset of the SVG path grammar (M L H V C S A
// Z, either case) on a 24-unit grid, read into painter paths. Each distinct
// text is read once per run and kept in one program-wide cache.
#pragma once

#include <stdexcept>
#include <string>

#include <QPainterPath>
#include <QString>

namespace zenfa::kit {

class PathFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one path text; throws PathFormatError. Keeps nothing between calls.
QPainterPath parseSvgPath(const QString& text);

// Writers: numbers in their shortest form that reads back, always with a point.
QString svgNumber(double v);
QString svgRect(double x, double y, double width, double height, double radius);
QString svgCircle(double cx, double cy, double radius);

// The cached path of a text; reads it on first use. A text that fails to read
// is not cached, so it fails again at every use.
const QPainterPath& cachedPath(const QString& text);
// How many texts have been read into the cache (tests).
int pathReads();

}  // namespace zenfa::kit
