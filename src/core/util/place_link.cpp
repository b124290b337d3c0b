#include "core/util/place_link.h"

#include <cmath>
#include <cstdio>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "core/wire/bidi.h"

namespace zenfa {

namespace placelink {

constexpr int kMaxLink = 600;
constexpr int kMaxLabel = 80;

const QRegularExpression& startPattern() {
    static const QRegularExpression re(QStringLiteral("(?:^|(?<=[\\s(\\[{<«“‘'\"]))geo:"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
const QRegularExpression& pathPattern() {
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{1,3}(?:\\.\\d{1,15})?),([+-]?\\d{1,3}(?:\\.\\d{1,15})?)(?:,[+-]?\\d{1,3}(?:\\.\\d{1,15})?)?((?:;[^;=]+=[^;]*)*)$"));
    return re;
}
const QRegularExpression& qPattern() {
    static const QRegularExpression re(
        QStringLiteral("^([+-]?\\d{1,3}(?:\\.\\d{1,15})?),([+-]?\\d{1,3}(?:\\.\\d{1,15})?)\\s*(?:\\((.*)\\))?$"),
        QRegularExpression::DotMatchesEverythingOption);
    return re;
}

bool isStop(QChar c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == QChar(0xA0); }

int endOf(const QString& text, int pos, int stop) {
    const int limit = std::min<int>(pos + kMaxLink, int(text.size()));
    if (stop >= limit) return stop;
    int open = 0;
    for (int i = pos; i < stop; ++i) {
        if (text[i] == u'(') ++open;
        else if (text[i] == u')') --open;
    }
    if (open <= 0) return stop;
    for (int i = stop; i < limit; ++i) {
        if (text[i] == u'\n') return stop;
        if (text[i] == u')') return i + 1;
    }
    return stop;
}

QString trimTailQ(const QString& s0) {
    QString s = s0;
    const bool paren = s0.contains(u'('), bracket = s0.contains(u'[');
    while (!s.isEmpty()) {
        const QChar c = s.back();
        const bool drop = QStringLiteral(".,;:!?'\"").contains(c) || (c == u')' && !paren) || (c == u']' && !bracket);
        if (!drop) break;
        s.chop(1);
    }
    return s;
}

QString decodePart(const QString& v) {
    QString spaced = v;
    spaced.replace(u'+', u' ');
    // Malformed escapes stay as typed.
    static const QRegularExpression bad(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (bad.match(spaced).hasMatch()) return spaced;
    const QByteArray bytes = QByteArray::fromPercentEncoding(spaced.toUtf8());
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes) return spaced;
    return decoded;
}

std::optional<QString> cleanLabel(const QString& raw) {
    QString s = QString::fromStdString(wire::unmarked(raw.toStdString()));
    for (QChar& c : s)
        if (c.unicode() <= 0x1F || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) c = u' ';
    s = s.simplified();
    if (s.isEmpty()) return std::nullopt;
    const QList<uint> points = s.toUcs4();
    if (points.size() > kMaxLabel) {
        QString cut = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kMaxLabel - 1);
        while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
        return cut + QChar(0x2026);
    }
    return s;
}

bool zero(const QString& s) {
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && v == 0;
}

std::string shortNumber(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5f", x);
    QString s = QString::fromLatin1(buf);
    static const QRegularExpression tail(QStringLiteral("\\.?0+$"));
    s.remove(tail);
    if (s == QLatin1String("-0") || s.isEmpty()) s = QStringLiteral("0");
    return s.toStdString();
}

std::optional<Place> parse(const QString& c) {
    if (c.size() > kMaxLink || !c.toLower().startsWith(QLatin1String("geo:"))) return std::nullopt;
    const QString rest = c.mid(4);
    const qsizetype ask = rest.indexOf(u'?');
    const QString path = ask < 0 ? rest : rest.left(ask);
    const std::optional<QString> query = ask < 0 ? std::nullopt : std::optional<QString>(rest.mid(ask + 1));
    const QRegularExpressionMatch m = pathPattern().match(path);
    if (!m.hasMatch()) return std::nullopt;
    QString lat = m.captured(1), lon = m.captured(2);
    static const QRegularExpression param(QStringLiteral(";([^;=]+)=([^;]*)"));
    for (auto it = param.globalMatch(m.captured(3)); it.hasNext();) {
        const QRegularExpressionMatch pm = it.next();
        const QString key = pm.captured(1).toLower(), value = pm.captured(2);
        if (key == QLatin1String("crs") && value.toLower() != QLatin1String("wgs84")) return std::nullopt;
        if (key == QLatin1String("u")) {
            bool ok = false;
            const double u = value.toDouble(&ok);
            if (!ok || u < 0) return std::nullopt;
        }
    }
    std::optional<QString> zoom, label;
    bool qHad = false;
    if (query) {
        static const QRegularExpression zoomForm(QStringLiteral("^\\d{1,2}(?:\\.\\d)?$"));
        for (const QString& part : query->split(u'&')) {
            const qsizetype eq = part.indexOf(u'=');
            if (eq < 0) continue;
            const QString key = part.left(eq).toLower();
            const QString value = decodePart(part.mid(eq + 1));
            if (key == QLatin1String("z")) {
                if (zoomForm.match(value).hasMatch()) {
                    const double z = value.toDouble();
                    if (z >= 1 && z <= 21) zoom = value;
                }
            } else if (key == QLatin1String("q")) {
                const QRegularExpressionMatch qm = qPattern().match(value.trimmed());
                if (!qm.hasMatch()) continue;
                if (zero(lat) && zero(lon)) {
                    lat = qm.captured(1);
                    lon = qm.captured(2);
                }
                const std::optional<QString> cleaned = cleanLabel(qm.captured(3));
                label = cleaned;
                qHad = true;
            }
        }
        if (!qHad && zero(lat) && zero(lon)) return std::nullopt;
    }
    if (lat.startsWith(u'+')) lat.remove(0, 1);
    if (lon.startsWith(u'+')) lon.remove(0, 1);
    Place p;
    p.lat = lat.toDouble();
    p.lon = lon.toDouble();
    if (p.lat < -90 || p.lat > 90 || p.lon < -180 || p.lon > 180) return std::nullopt;
    QString uri = QStringLiteral("geo:") + lat + u',' + lon + u'?';
    if (zoom) uri += QStringLiteral("z=") + *zoom + u'&';
    uri += QStringLiteral("q=") + lat + u',' + lon;
    if (label) {
        uri += u'(' + QString::fromUtf8(QUrl::toPercentEncoding(*label)) + u')';
        p.label = label->toStdString();
    }
    p.uri = uri.toStdString();
    return p;
}

}  // namespace placelink

std::string Place::coords() const { return placelink::shortNumber(lat) + ", " + placelink::shortNumber(lon); }

std::string trimTail(std::string_view text) {
    return placelink::trimTailQ(QString::fromUtf8(text.data(), qsizetype(text.size()))).toStdString();
}

std::vector<std::pair<int, int>> geoSpans(std::string_view text8) {
    const QString text = QString::fromUtf8(text8.data(), qsizetype(text8.size()));
    std::vector<std::pair<int, int>> out;
    int i = -1;
    for (auto it = placelink::startPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart());
        if (start <= i) continue;
        i = start;
        while (i < text.size() && !placelink::isStop(text[i])) ++i;
        out.emplace_back(start, placelink::endOf(text, start, i));
    }
    return out;
}

std::optional<Place> firstPlace(std::string_view text8) {
    const QString text = QString::fromUtf8(text8.data(), qsizetype(text8.size()));
    for (const auto& [start, end] : geoSpans(text8)) {
        if (end - start > placelink::kMaxLink) continue;
        if (auto p = placelink::parse(placelink::trimTailQ(text.mid(start, end - start)))) return p;
    }
    return std::nullopt;
}

}  // namespace zenfa
