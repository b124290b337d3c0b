// The path-text reader, its writers and the program-wide path cache.
#include "widgets/kit/path_text.h"

#include <charconv>
#include <cmath>
#include <optional>

#include <QHash>

namespace zenfa::kit {
namespace {

constexpr double kPi = 3.14159265358979323846;

class Reader {
public:
    explicit Reader(const QString& text) : text_(text) {}

    QPainterPath read() {
        while (true) {
            skip();
            if (pos_ >= text_.size()) return path_;
            const QChar c = text_.at(pos_);
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            QChar cmd;
            if (letter) {
                cmd = c;
                ++pos_;
                command_ = c;
            } else {
                if (command_.isNull()) fail("command expected in " + text_);
                cmd = command_;
                if (cmd == 'M') cmd = 'L';
                if (cmd == 'm') cmd = 'l';
                if (cmd == 'Z' || cmd == 'z') {
                    // Numbers after a close without a new letter: nothing to do
                    // with them; stop rather than closing again and again.
                    fail("command expected in " + text_);
                }
            }
            step(cmd);
        }
    }

private:
    [[noreturn]] void fail(const QString& message) { throw PathFormatError(message.toStdString()); }

    void skip() {
        while (pos_ < text_.size()) {
            const QChar c = text_.at(pos_);
            if (c != ' ' && c != ',' && c != '\n') break;
            ++pos_;
        }
    }

    double number() {
        skip();
        const qsizetype start = pos_;
        if (pos_ < text_.size() && (text_.at(pos_) == '-' || text_.at(pos_) == '+')) ++pos_;
        bool point = false;
        while (pos_ < text_.size()) {
            const QChar c = text_.at(pos_);
            if (c >= '0' && c <= '9') {
                ++pos_;
            } else if (c == '.' && !point) {
                point = true;
                ++pos_;
            } else {
                break;
            }
        }
        if (pos_ == start) fail(QString("number expected at %1 in %2").arg(start).arg(text_));
        const QString piece = text_.mid(start, pos_ - start);
        bool ok = false;
        const double v = piece.toDouble(&ok);
        if (!ok) fail("invalid number \"" + piece + "\" in " + text_);
        return v;
    }

    bool flag() {
        skip();
        if (pos_ >= text_.size()) fail("flag expected in " + text_);
        const QChar c = text_.at(pos_++);
        if (c != '0' && c != '1') fail("flag expected in " + text_);
        return c == '1';
    }

    void step(QChar letter) {
        const bool rel = letter == letter.toLower();
        const QPointF base = cur_;
        auto pt = [&](double x, double y) { return rel ? QPointF(x + base.x(), y + base.y()) : QPointF(x, y); };
        const char up = char(letter.toUpper().unicode());
        std::optional<QPointF> keep;
        switch (up) {
            case 'M': {
                const double x = number(), y = number();
                cur_ = start_ = pt(x, y);
                path_.moveTo(cur_);
                break;
            }
            case 'L': {
                const double x = number(), y = number();
                cur_ = pt(x, y);
                path_.lineTo(cur_);
                break;
            }
            case 'H': {
                const double x = number();
                cur_ = QPointF(rel ? x + base.x() : x, cur_.y());
                path_.lineTo(cur_);
                break;
            }
            case 'V': {
                const double y = number();
                cur_ = QPointF(cur_.x(), rel ? y + base.y() : y);
                path_.lineTo(cur_);
                break;
            }
            case 'C': {
                const double x1 = number(), y1 = number(), x2 = number(), y2 = number(), x = number(), y = number();
                const QPointF c2 = pt(x2, y2);
                cur_ = pt(x, y);
                path_.cubicTo(pt(x1, y1), c2, cur_);
                keep = c2;
                break;
            }
            case 'S': {
                const QPointF c1 = lastControl_ ? 2 * base - *lastControl_ : base;
                const double x2 = number(), y2 = number(), x = number(), y = number();
                const QPointF c2 = pt(x2, y2);
                cur_ = pt(x, y);
                path_.cubicTo(c1, c2, cur_);
                keep = c2;
                break;
            }
            case 'A': {
                const double rx = number(), ry = number(), rot = number();
                const bool large = flag(), sweep = flag();
                const double x = number(), y = number();
                const QPointF to = pt(x, y);
                arc(base, to, rx, ry, rot, large, sweep);
                cur_ = to;
                break;
            }
            case 'Z':
                path_.closeSubpath();
                cur_ = start_;
                break;
            default:
                fail(QString("unsupported command ") + letter + " in " + text_);
        }
        lastControl_ = keep;
    }

    // SVG 1.1 endpoint-to-centre arc conversion, drawn as cubic pieces.
    void arc(QPointF from, QPointF to, double rx, double ry, double rotDeg, bool large, bool sweep) {
        if (from == to) return;
        rx = std::abs(rx);
        ry = std::abs(ry);
        if (rx == 0 || ry == 0) {
            path_.lineTo(to);
            return;
        }
        const double phi = rotDeg * kPi / 180.0, cp = std::cos(phi), sp = std::sin(phi);
        const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
        const double x1p = cp * dx + sp * dy, y1p = -sp * dx + cp * dy;
        const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
        const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
        double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
        if (large == sweep) coef = -coef;
        const double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
        const double cx = cp * cxp - sp * cyp + (from.x() + to.x()) / 2;
        const double cy = sp * cxp + cp * cyp + (from.y() + to.y()) / 2;
        auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        const double t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
        double dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
        if (!sweep && dt > 0) dt -= 2 * kPi;
        if (sweep && dt < 0) dt += 2 * kPi;
        const int pieces = int(std::ceil(std::abs(dt) / (kPi / 2) - 1e-9));
        const double step = dt / std::max(1, pieces);
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        double t = t1;
        auto onEllipse = [&](double a) {
            const double ex = rx * std::cos(a), ey = ry * std::sin(a);
            return QPointF(cx + cp * ex - sp * ey, cy + sp * ex + cp * ey);
        };
        auto deriv = [&](double a) {
            const double ex = -rx * std::sin(a), ey = ry * std::cos(a);
            return QPointF(cp * ex - sp * ey, sp * ex + cp * ey);
        };
        for (int i = 0; i < pieces; ++i) {
            const double t2 = t + step;
            const QPointF p1 = onEllipse(t), p2 = onEllipse(t2);
            const QPointF end = i == pieces - 1 ? to : p2;
            path_.cubicTo(p1 + k * deriv(t), p2 - k * deriv(t2), end);
            t = t2;
        }
    }

    const QString& text_;
    qsizetype pos_ = 0;
    QChar command_;
    QPointF cur_{0, 0}, start_{0, 0};
    std::optional<QPointF> lastControl_;
    QPainterPath path_;
};

QHash<QString, QPainterPath>& cache() {
    static QHash<QString, QPainterPath> paths;
    return paths;
}
int gReads = 0;

}  // namespace

QPainterPath parseSvgPath(const QString& text) {
    Reader reader(text);
    QPainterPath p = reader.read();
    p.setFillRule(Qt::WindingFill);
    return p;
}

QString svgNumber(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, end);
    if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) s += ".0";
    return QString::fromStdString(s);
}

QString svgRect(double x, double y, double w, double h, double r) {
    const auto n = svgNumber;
    if (r <= 0) return "M" + n(x) + " " + n(y) + "h" + n(w) + "v" + n(h) + "h" + n(-w) + "z";
    const QString a = "a" + n(r) + " " + n(r) + " 0 0 1 ";
    return "M" + n(x + r) + " " + n(y) + "h" + n(w - 2 * r) + a + n(r) + " " + n(r) + "v" + n(h - 2 * r) + a +
           n(-r) + " " + n(r) + "h" + n(-(w - 2 * r)) + a + n(-r) + " " + n(-r) + "v" + n(-(h - 2 * r)) + a +
           n(r) + " " + n(-r) + "z";
}

QString svgCircle(double cx, double cy, double r) {
    const auto n = svgNumber;
    return "M" + n(cx - r) + " " + n(cy) + "a" + n(r) + " " + n(r) + " 0 1 0 " + n(2 * r) + " 0a" + n(r) + " " +
           n(r) + " 0 1 0 " + n(-2 * r) + " 0z";
}

const QPainterPath& cachedPath(const QString& text) {
    auto& c = cache();
    auto it = c.find(text);
    if (it != c.end()) return *it;
    QPainterPath p = parseSvgPath(text);  // throws before anything is cached
    ++gReads;
    return *c.insert(text, std::move(p));
}

int pathReads() { return gReads; }

}  // namespace zenfa::kit
