// Avatar numbers, seed bytes, the 24 palettes, the marks and the avatar view.
#include "widgets/kit/avatar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "widgets/kit/kit_style.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {
namespace {
PhotoSource gPhotos;
long long floorMod(long long a, long long b) { return ((a % b) + b) % b; }
}  // namespace

int avatarChoiceCount() { return kAvatarChoiceCount; }

std::vector<std::uint8_t> seedBytes(const QString& text) {
    std::vector<std::uint8_t> out;
    std::uint32_t h = 2166136261u;
    for (QChar c : text) {
        h = (h ^ c.unicode()) * 16777619u;
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(h >> (8 * i)));
    }
    while (out.size() < 16) out.push_back(0);
    return out;
}

int autoFace(const QString& seed) {
    const auto b = seedBytes("face:" + seed);
    const std::size_t n = b.size();
    const long long d = b[n - 4] + 256LL * b[n - 3] + 65536LL * b[n - 2];
    return int(d % kAvatarChoiceCount);
}

std::array<AvatarPalette, 24> avatarPalettes() {
    using C = VeskColors;
    const QColor ink = C::ink(), text = C::text(), violet = C::violet(), rose = C::rose(), green = C::green(),
                 s3 = C::surface3(), l2 = C::line2(), Y = C::yellow(), Yd = C::yellowDeep();
    return {{{ink, Yd, text, Y},       {ink, violet, text, Y},    {ink, rose, text, green},
             {ink, green, text, Y},    {ink, Y, text, rose},      {ink, violet, text, green},
             {ink, green, text, violet}, {ink, rose, text, violet}, {s3, violet, text, rose},
             {s3, Yd, text, green},    {s3, rose, text, Y},       {l2, Yd, text, violet},
             {l2, green, text, rose},  {Yd, rose, ink, text},     {Y, rose, ink, text},
             {Y, violet, ink, text},   {Yd, violet, ink, text},   {violet, rose, ink, text},
             {violet, Y, ink, text},   {green, Y, ink, text},     {Y, green, ink, text},
             {green, rose, ink, text}, {rose, green, ink, text},  {green, violet, ink, text}}};
}

FaceParts faceParts(long long n) {
    auto floorDiv = [](long long a, long long b) { return (a - floorMod(a, b)) / b; };
    return {int(floorMod(floorDiv(n, 48), 24)), int(floorMod(floorDiv(n, 4), 12)), int(floorMod(n, 4))};
}

int initialsPalette(const QString& seed) { return seed.isEmpty() ? 0 : seedBytes(seed)[0] % 24; }

QString avatarInitial(const QString& seed) {
    if (seed.isEmpty() || seed.startsWith('-')) return "?";
    return seed.left(1).toUpper();
}

QString avatarSmallInitials(const QString& seed) {
    const QStringList parts = seed.split('-');
    QString out;
    for (int i = 0; i < std::min<qsizetype>(3, parts.size()); ++i)
        if (!parts[i].isEmpty()) out += parts[i].left(1).toUpper();
    return out;
}

void paintAvatarMark(QPainter& p, const QRectF& box, int mark, int turn, const QColor& color) {
    const double W = box.width(), c = W / 2, r = 0.26 * W;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.translate(c, c);
    p.rotate(90.0 * turn);
    p.translate(-c, -c);
    const QPen pen(color, 0.085 * W, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF circ(c - r, c - r, 2 * r, 2 * r);
    // Qt's arcs run counter-clockwise in 1/16 degrees; ours clockwise in degrees.
    auto arc = [&](const QRectF& rc, double from, double sweep) {
        p.drawArc(rc, int(-from * 16), int(-sweep * 16));
    };
    auto dot = [&](double x, double y, double rad) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(x, y), rad, rad);
        p.restore();
    };
    auto poly = [&](std::initializer_list<QPointF> pts, bool closed) {
        QPainterPath path;
        auto it = pts.begin();
        path.moveTo(*it);
        for (++it; it != pts.end(); ++it) path.lineTo(*it);
        if (closed) path.closeSubpath();
        p.drawPath(path);
    };
    switch (floorMod(mark, 12)) {
        case 0: p.drawEllipse(circ); break;
        case 1: arc(circ, -63, 243); break;
        case 2: arc(circ, 27, 126); arc(circ, 207, 126); break;
        case 3: poly({{c, c - r}, {c + 0.92 * r, c + 0.6 * r}, {c - 0.92 * r, c + 0.6 * r}}, true); break;
        case 4:
            for (double y0 : {c - 0.375 * r, c + 0.375 * r})
                poly({{c - 0.6 * r, y0 - 0.28 * r}, {c, y0 + 0.28 * r}, {c + 0.6 * r, y0 - 0.28 * r}}, false);
            break;
        case 5: poly({{c, c - r}, {c + 0.8 * r, c}, {c, c + r}, {c - 0.8 * r, c}}, true); break;
        case 6:
            dot(c - 0.75 * r, c + 0.22 * r, 0.062 * W);
            dot(c, c - 0.2 * r, 0.062 * W);
            dot(c + 0.75 * r, c + 0.22 * r, 0.062 * W);
            break;
        case 7:
            p.drawLine(QPointF(c - 0.62 * r, c - 0.62 * r), QPointF(c + 0.62 * r, c - 0.62 * r));
            p.drawLine(QPointF(c - 0.95 * r, c), QPointF(c + 0.95 * r, c));
            p.drawLine(QPointF(c - 0.62 * r, c + 0.62 * r), QPointF(c + 0.62 * r, c + 0.62 * r));
            break;
        case 8:
            p.drawLine(QPointF(c - 0.85 * r, c), QPointF(c + 0.85 * r, c));
            p.drawLine(QPointF(c, c - 0.85 * r), QPointF(c, c + 0.55 * r));
            break;
        case 9: {
            QPainterPath w;
            w.moveTo(c - r, c);
            w.cubicTo(c - 0.4 * r, c - 0.85 * r, c + 0.4 * r, c + 0.85 * r, c + r, c);
            p.drawPath(w);
            break;
        }
        case 10: p.drawEllipse(circ); dot(c, c, 0.06 * W); break;
        case 11: {
            arc(circ, 18, 270);
            const double r2 = 0.48 * r;
            arc(QRectF(c - r2, c - r2, 2 * r2, 2 * r2), 198, 252);
            break;
        }
    }
    p.restore();
}

void paintAvatar(QPainter& p, const QRectF& box, const QString& seed, std::optional<long long> avatar) {
    const auto palettes = avatarPalettes();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double size = box.width();
    auto disc = [&](const AvatarPalette& pal) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, pal.from);
        g.setColorAt(1, pal.to);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(box);
    };
    if (avatar) {
        const FaceParts f = faceParts(*avatar);
        disc(palettes[f.palette]);
        paintAvatarMark(p, box, f.mark, f.turn, palettes[f.palette].mark);
        p.restore();
        return;
    }
    const AvatarPalette& pal = palettes[initialsPalette(seed)];
    disc(pal);
    const bool large = size >= 40;
    const QFont initialFont = serifFont((large ? 0.52 : 0.46) * size, 500, true);
    const double lineH = (large ? 0.52 : 0.46) * size;
    if (large) {
        drawText(p, QRectF(box.left(), box.top() + 0.14 * size, size, lineH), avatarInitial(seed), initialFont,
                 pal.mark, Qt::AlignHCenter | Qt::AlignVCenter, 1, 1.0);
        QColor rule = withOpacity(pal.detail, 0.7);
        p.fillRect(QRectF(box.center().x() - 0.15 * size, box.bottom() - 0.27 * size - 0.7, 0.3 * size, 0.7), rule);
        const QFont small = monoFont(0.105 * size, 500, 0.025 / 0.105);
        const double sh = QFontMetricsF(small).height();
        drawText(p, QRectF(box.left(), box.bottom() - 0.12 * size - sh, size, sh), avatarSmallInitials(seed),
                 small, pal.detail, Qt::AlignHCenter | Qt::AlignVCenter);
    } else {
        drawText(p, box, avatarInitial(seed), initialFont, pal.mark, Qt::AlignCenter, 1, 1.0);
    }
    p.restore();
}

void setPhotoSource(PhotoSource source) { gPhotos = std::move(source); }

ZenfaAvatar::ZenfaAvatar(QString seed, double size, std::optional<long long> avatar, bool photo, QWidget* parent)
    : QWidget(parent), seed_(std::move(seed)), size_(size), avatar_(avatar), photo_(photo),
      swap_(motion::stillOr(Millis{260}), motion::easeOutCubic, motion::easeInCubic) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAccessibleName(QString());  // decorative: the rows around it carry the names
    swap_.onChange([this] { update(); });
    swap_.set("face", QVariant());
    if (photo_) refreshPhoto();
}

void ZenfaAvatar::refreshPhoto() {
    if (!photo_ || !gPhotos) return;
    const QImage img = gPhotos(seed_, int(std::ceil(size_ * devicePixelRatioF())));
    swap_.setDuration(motion::stillOr(Millis{260}));
    if (img.isNull()) swap_.set("face", QVariant());
    else swap_.set("photo:" + QString::number(img.cacheKey()), img);
}

void ZenfaAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size_, size_);
    for (const auto& s : swap_.shown()) {
        p.save();
        p.setOpacity(std::clamp(s.value, 0.0, 1.0));
        if (s.entry->payload.canConvert<QImage>() && !s.entry->payload.value<QImage>().isNull()) {
            QPainterPath clip;
            clip.addEllipse(box);
            p.setClipPath(clip);
            const QImage img = s.entry->payload.value<QImage>();
            p.drawImage(box, img, QRectF(img.rect()));
        } else {
            paintAvatar(p, box, seed_, avatar_);
        }
        p.restore();
    }
}

}  // namespace zenfa::kit
