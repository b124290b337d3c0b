#include "screens/lock/pass_strength.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/lock/pass_rules.h"
#include "l10n/l10n.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

namespace {

constexpr double kBarWidth = 26, kBarHeight = 4, kBarRadius = 2, kBarSpace = 2.5, kGap = 10;
constexpr double kBarsWidth = 3 * (kBarWidth + 2 * kBarSpace);

VeskTextStyle strengthWordStyle() { return VeskType::sans({.color = VeskColors::text(), .height = 1.3, .size = 12}); }

QColor strengthMixed(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

}  // namespace

PassStrength::PassStrength(QWidget* parent) : QWidget(parent) {
    setObjectName("passStrength");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    change_.onChange([this] { update(); });
    setAccessibleName(QString::fromStdString(l10n().passStrengthIs(word(level_).toStdString())));
}

QString PassStrength::word(int level) {
    const AppLocalizations& t = l10n();
    const std::string_view w = level >= 2 ? t.passStrong() : level == 1 ? t.passFair() : t.passWeak();
    return QString::fromUtf8(w.data(), qsizetype(w.size()));
}

QColor PassStrength::levelColour(int level) {
    return level >= 2 ? VeskColors::green() : level == 1 ? VeskColors::amber() : VeskColors::rose();
}

QColor PassStrength::barColour(int bar, int level) const {
    return bar <= level ? levelColour(level) : VeskColors::line();
}

void PassStrength::setPassphrase(const QString& text) {
    const int level = passStrength(text.toStdString());
    if (level == level_) return;
    from_ = level_;
    level_ = level;
    change_.run(0.0, 1.0, motion::stillOr(kChange), motion::easeOutCubic);
    if (motion::motionStill()) change_.jumpTo(1.0);
    setAccessibleName(QString::fromStdString(l10n().passStrengthIs(word(level_).toStdString())));
    updateGeometry();
    update();
}

QSize PassStrength::sizeHint() const {
    const QFontMetricsF metrics(strengthWordStyle().font());
    double widest = 0;
    for (int level = 0; level < 3; ++level) widest = std::max(widest, metrics.horizontalAdvance(word(level)));
    const double height = std::max(kBarHeight, strengthWordStyle().lineHeightPx());
    return QSize(int(std::ceil(kBarsWidth + kGap + widest)), int(std::ceil(height)));
}

void PassStrength::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = change_.value();
    const double middle = height() / 2.0;
    for (int bar = 0; bar < 3; ++bar) {
        const QRectF box(kBarSpace + bar * (kBarWidth + 2 * kBarSpace), middle - kBarHeight / 2, kBarWidth, kBarHeight);
        QPainterPath path;
        path.addRoundedRect(box, kBarRadius, kBarRadius);
        p.fillPath(path, strengthMixed(barColour(bar, from_), barColour(bar, level_), t));
    }
    const VeskTextStyle style = strengthWordStyle();
    p.setFont(style.font());
    const QRectF wordBox(kBarsWidth + kGap, 0, width() - kBarsWidth - kGap, height());
    auto drawWord = [&](int level, double opacity) {
        if (opacity <= 0) return;
        p.setOpacity(opacity);
        p.setPen(style.color);
        p.drawText(wordBox, Qt::AlignLeft | Qt::AlignVCenter, word(level));
    };
    if (t < 1.0 && from_ != level_) drawWord(from_, 1.0 - t);
    drawWord(level_, t);
    p.setOpacity(1.0);
}

}  // namespace zenfa
