#include "screens/chat/burn_sheet.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/standard_sheets.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

namespace {

QString burnText(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

struct EmberRow {
    double place, delay, size;
    int drift;
};
constexpr EmberRow kEmbers[] = {
    {0.12, 0.0, 1.0, 1},  {0.24, 0.22, 0.7, -1}, {0.34, 0.08, 1.1, 1}, {0.46, 0.4, 0.65, -1},
    {0.55, 0.15, 1.0, 1}, {0.64, 0.55, 0.8, -1}, {0.73, 0.3, 1.05, 1}, {0.82, 0.62, 0.6, -1},
    {0.9, 0.45, 0.85, 1}, {0.3, 0.7, 0.7, -1},   {0.6, 0.8, 0.6, 1},   {0.18, 0.5, 0.75, -1},
};

QColor towardsWhite(QColor c, double k) {
    k = std::clamp(k, 0.0, 1.0);
    return QColor::fromRgbF(float(c.redF() + (1 - c.redF()) * k), float(c.greenF() + (1 - c.greenF()) * k),
                            float(c.blueF() + (1 - c.blueF()) * k));
}

QColor withOpacity(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

// A soft disc standing in for a blurred circle: full colour to the radius
// less the blur, fading out over about two sigmas beyond it.
void softDisc(QPainter& p, QPointF c, double r, double sigma, QColor colour) {
    const double outer = r + 2 * sigma;
    QRadialGradient g(c, outer);
    QColor clear = colour;
    clear.setAlpha(0);
    g.setColorAt(0, colour);
    g.setColorAt(std::clamp((r - sigma) / outer, 0.0, 1.0), colour);
    g.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, outer, outer);
}

}  // namespace

std::vector<std::pair<std::int64_t, QString>> burnTimes(bool shortToo) {
    std::vector<std::pair<std::int64_t, QString>> out;
    if (shortToo) {
        out.emplace_back(30, burnText(l10n().chat30Seconds()));
        out.emplace_back(60, burnText(l10n().chat1Minute()));
        out.emplace_back(300, burnText(l10n().chat5Minutes()));
    }
    out.emplace_back(3600, burnText(l10n().chat1Hour()));
    out.emplace_back(86400, burnText(l10n().chat24Hours()));
    return out;
}

kit::VeskSheet* showBurnSheet(QWidget* from, bool on, std::int64_t seconds, bool shortToo,
                              std::function<void(std::optional<std::int64_t>)> answer) {
    // The composer's keyboard closes first.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    QList<kit::SheetChoice> choices;
    if (on) choices.append({QVariant::fromValue<qlonglong>(0), burnText(l10n().chatTimerOff())});
    for (const auto& [secs, label] : burnTimes(shortToo)) choices.append({QVariant::fromValue<qlonglong>(secs), label});
    const QVariant current = on ? QVariant::fromValue<qlonglong>(seconds) : QVariant();
    return kit::showChoiceSheet(from, choices, current, burnText(l10n().chatTimedMessages()),
                                burnText(l10n().chatHowLongAfterReading()),
                                [answer = std::move(answer)](std::optional<QVariant> picked) {
                                    if (!picked) {
                                        answer(std::nullopt);
                                        return;
                                    }
                                    kit::haptic(kit::Haptic::selectionClick);
                                    answer(picked->toLongLong());
                                });
}

EmberFrame emberFrame(double p, QSizeF size) {
    const double w = size.width(), h = size.height();
    const double lineY = (1 - p) * h;
    EmberFrame f;
    if (p < 0.96) {
        f.band = QRectF(0, lineY - 0.42 * h, w, 0.42 * h + 6);
        f.bandOpacity = (1 - 0.5 * p) * 0.26;
    }
    if (p > 0.02 && p < 0.97) {
        f.line = QRectF(3, lineY - 2.5, w - 6, 5);
        f.lineOpacity = (1 - 0.3 * p) * 0.55;
    }
    for (const EmberRow& e : kEmbers) {
        const double s = e.delay * 0.8;
        const double age = (p - s) / 0.32;
        if (age < 0 || age > 1) continue;
        const double m = 1 - age;
        EmberFrame::Spark spark;
        spark.centre = QPointF(e.place * w + e.drift * age * 8 * e.size, (1 - s) * h - 0.28 * age * h - 2);
        spark.radius = (1.5 * m + 0.6) * e.size;
        spark.opacity = std::clamp(m, 0.0, 1.0);
        spark.whiten = m * 0.55;
        spark.life = m;
        f.sparks.push_back(spark);
    }
    return f;
}

void paintEmbers(QPainter& p, double progress, QSizeF size) {
    const EmberFrame f = emberFrame(progress, size);
    const QColor amber = VeskColors::amber();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (f.band) {
        QLinearGradient g(f.band->topLeft(), f.band->bottomLeft());
        g.setColorAt(0, withOpacity(amber, 0));
        g.setColorAt(1, withOpacity(amber, f.bandOpacity));
        p.fillRect(*f.band, g);
    }
    if (f.line) {
        // The blur of sigma 5 is drawn as widening, fainter strokes round the line.
        const QColor hot = towardsWhite(amber, 0.35);
        p.setPen(Qt::NoPen);
        for (int i = 3; i >= 0; --i) {
            const double grow = i * 2.5;
            p.setBrush(withOpacity(hot, f.lineOpacity / (1 + i)));
            p.drawRoundedRect(f.line->adjusted(-grow, -grow, grow, grow), 3 + grow, 3 + grow);
        }
    }
    for (const auto& s : f.sparks) {
        softDisc(p, s.centre, 2.3 * s.radius, 3, withOpacity(amber, 0.28 * s.life));
        softDisc(p, s.centre, s.radius, 0.7, withOpacity(towardsWhite(amber, s.whiten), s.opacity));
    }
    p.restore();
}

BurnFade::BurnFade(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(child_);
    t_.onChange([this] { update(); });
}

QSize BurnFade::sizeHint() const { return child_->sizeHint(); }

void BurnFade::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }

void BurnFade::setBurning(bool burning) {
    if (burning == burning_) return;
    burning_ = burning;
    if (!burning) {
        t_.jumpTo(0);
        shot_ = QPixmap();
        child_->show();
        update();
        return;
    }
    // The child's look at the moment it starts burning is what burns away.
    shot_ = child_->grab();
    child_->hide();
    embers_ = !motion::motionStill();
    if (embers_) t_.run(0, 1, Millis(kBurnMs), motion::easeIn);
    else t_.run(0, 1, Millis(kFadeMs), motion::linear);
    update();
}

void paintBurning(QPainter& p, const QRect& area, double t, bool embers, const std::function<void(QPainter&)>& draw) {
    if (area.isEmpty() || t >= 1) return;
    if (!embers) {
        p.save();
        p.setOpacity(p.opacity() * (1 - t));
        draw(p);
        p.restore();
        return;
    }
    // The part above the burn line stays, a soft edge fades, below is gone.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage eaten((QSizeF(area.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    eaten.setDevicePixelRatio(dpr);
    eaten.fill(Qt::transparent);
    {
        QPainter q(&eaten);
        q.setRenderHints(p.renderHints());
        q.translate(-area.topLeft());
        draw(q);
        q.resetTransform();
        q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient g(0, 0, 0, area.height());
        g.setColorAt(0, Qt::white);
        g.setColorAt(std::clamp(1 - t - 0.16, 0.0, 1.0), Qt::white);
        g.setColorAt(std::clamp(1 - t + 0.02, 0.0, 1.0), Qt::transparent);
        g.setColorAt(1, Qt::transparent);
        q.fillRect(QRectF(QPointF(0, 0), QSizeF(area.size())), g);
    }
    p.drawImage(area.topLeft(), eaten);
    p.save();
    p.translate(area.topLeft());
    paintEmbers(p, t, QSizeF(area.size()));
    p.restore();
}

void BurnFade::paintEvent(QPaintEvent*) {
    if (!burning_ || shot_.isNull()) return;
    QPainter p(this);
    const QRect area(QPoint(0, 0), shot_.deviceIndependentSize().toSize());
    paintBurning(p, area, t_.value(), embers_, [this](QPainter& q) { q.drawPixmap(0, 0, shot_); });
}

}  // namespace zenfa
