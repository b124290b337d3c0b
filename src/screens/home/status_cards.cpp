#include "screens/home/status_cards.h"
#include "screens/home/home_text.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "l10n/l10n.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

namespace {

constexpr int kPadH = 16, kPadV = 10;

QFont labelFont() { return VeskType::mono(12, {.letter = 0.08, .weight = 500}).font(); }
QFont lineFont() { return VeskType::mono(11.5, {.letter = 0, .weight = 500}).font(); }

}  // namespace

StripLook offlineStripLook(std::int64_t queued, std::int64_t parked, const LinkView& link) {
    const std::int64_t waiting = queued - parked;
    const bool up = link.kind == LinkKind::ready || link.kind == LinkKind::relay || link.kind == LinkKind::fast;
    const bool offline = link.kind == LinkKind::offline;
    StripLook look;
    look.shown = !up && (offline || waiting >= 1);
    look.offline = offline;
    look.label = q(offline ? l10n().homeOffline() : l10n().homeWaiting());
    if (waiting <= 0) look.line = q(l10n().homeNothingWaitingToSend());
    else if (offline) look.line = q(l10n().homeWaitingSendsWhenYou(waiting));
    else look.line = q(l10n().homeWaitingState(waiting, link.text));
    return look;
}

OfflineStrip::OfflineStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("no-strip");
    grow_.onChange([this] {
        updateGeometry();
        update();
    });
    breath_.onChange([this] { update(); });
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void OfflineStrip::setLook(StripLook look) {
    const bool was = look_.shown;
    look_ = std::move(look);
    setObjectName(formKey());
    setAccessibleName(look_.shown ? look_.label + " " + look_.line : QString());
    if (was != look_.shown)
        grow_.animateTo(look_.shown ? 1.0 : 0.0, motion::stillOr(Millis{220}),
                        look_.shown ? motion::easeOutCubic : motion::easeInCubic);
    if (look_.shown && !motion::motionStill() && !breath_.running()) breath_.repeat(Millis{1600});
    if (!look_.shown) breath_.stop();
    updateGeometry();
    update();
}

int OfflineStrip::fullHeight(int w) const {
    const double textW = std::max(40.0, w - 2 * kPadH - 7 - 10 - QFontMetricsF(labelFont()).horizontalAdvance(look_.label) - 9);
    const QFontMetricsF m(lineFont());
    const QRectF b = m.boundingRect(QRectF(0, 0, textW, 1000), Qt::TextWordWrap, look_.line);
    const double lineH = std::min(b.height(), 2 * m.lineSpacing());
    return int(std::ceil(2 * kPadV + std::max(lineH, QFontMetricsF(labelFont()).height())));
}

int OfflineStrip::heightForWidth(int w) const {
    return std::max(1, int(std::ceil(fullHeight(w) * motion::easeOutCubic(grow_.value()))));
}

void OfflineStrip::paintEvent(QPaintEvent*) {
    if (grow_.value() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    p.setOpacity(grow_.value());
    // Offline is rose; waiting keeps a fixed amber whatever the accent.
    const QColor tone = look_.offline ? VeskColors::rose() : VeskColors::yellow();
    const QColor text = look_.offline ? VeskColors::rose() : VeskColors::warnText();
    p.fillRect(rect(), faded(tone, 0.14));
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), faded(tone, 0.35));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double full = fullHeight(width());
    auto at = [&](double x, double y, double w, double h) {
        return rtl ? QRectF(width() - x - w, y, w, h) : QRectF(x, y, w, h);
    };
    const double v = breath_.running() ? 0.5 - 0.5 * std::cos(breath_.value() * 2 * M_PI) : 1.0;
    p.setPen(Qt::NoPen);
    p.setBrush(faded(tone, 0.35 + 0.65 * v));
    const double labelH = QFontMetricsF(labelFont()).height();
    p.drawEllipse(at(kPadH, kPadV + labelH / 2 - 3.5, 7, 7));
    const double lw = QFontMetricsF(labelFont()).horizontalAdvance(look_.label);
    p.setFont(labelFont());
    p.setPen(text);
    p.drawText(at(kPadH + 17, kPadV, lw + 1, labelH), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), look_.label);
    p.setFont(lineFont());
    p.setPen(faded(text, 0.85));
    const double x = kPadH + 17 + lw + 9;
    p.drawText(at(x, kPadV, std::max(0.0, width() - x - kPadH), full - 2 * kPadV),
               Qt::TextWordWrap | (rtl ? Qt::AlignRight : Qt::AlignLeft), look_.line);
}

}  // namespace zenfa::home
