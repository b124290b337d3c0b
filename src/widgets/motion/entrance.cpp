// Entrances, staggered lists, glides and the breathing ring.
#include "widgets/motion/entrance.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

#include "core/runtime/trace.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::motion {

bool entranceOff(const QWidget* context) {
    if (motionStill() || accessibleNavigation()) return true;
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (w->property("animationsMuted").toBool()) return true;
    return false;
}

void Entrance::play(const QWidget* context, Motion& driver, Millis duration, std::optional<double> from) {
    timer_.stop();
    driver_ = &driver;
    if (entranceOff(context)) {
        driver.jumpTo(1.0);
        return;
    }
    const double start = from.value_or(driver.value());
    driver.run(start, 1.0, duration);
    timer_.start(duration + Millis{300}, false, [this] { end(); });
    watchFrame(1, start);
}

void Entrance::watchFrame(int frame, double startValue) {
    FrameClock::instance().afterFrame([this, frame, startValue, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired() || gone_ || !driver_ || !driver_->running() || driver_->reversing()) return;
        if (driver_->value() != startValue) return;  // it moves: stop watching
        if (frame >= 3) end();
        else watchFrame(frame + 1, startValue);
    });
}

void Entrance::end() {
    if (gone_ || !driver_ || !driver_->running() || driver_->reversing()) return;
    driver_->jumpTo(1.0);
    trace("entrance put at its end");
}

void Entrance::dispose() {
    gone_ = true;
    timer_.stop();
}

namespace {
std::optional<std::int64_t> gRunStart, gLastStart;
}

void resetStaggerRuns() {
    gRunStart.reset();
    gLastStart.reset();
}

double StaggerPlan::value(double driver) const {
    return interval(double(delay.count()) / double(length.count()), 1.0, easeOut, driver);
}

StaggerPlan planStagger(int index) {
    const std::int64_t now = Clock::current().steadyMs();
    if (!gLastStart || now - *gLastStart > 400) gRunStart = now;
    gLastStart = now;
    const bool burst = now - *gRunStart > 200;
    const std::int64_t d = burst ? 0 : std::clamp<std::int64_t>(std::int64_t(index) * 30, 0, 180);
    return {Millis{d}, Millis{d + (burst ? 140 : 220)}, burst ? 0.03 : 0.08, burst};
}

std::vector<int> staggerIndices(const std::vector<bool>& flexible, int from) {
    std::vector<int> out;
    for (std::size_t i = 0; i < flexible.size(); ++i) out.push_back(flexible[i] ? -1 : from + int(i));
    return out;
}

StaggerIn::StaggerIn(QWidget* child, int index) : QObject(child), child_(child) {
    if (entranceOff(child)) return;  // shows at once
    played_ = true;
    plan_ = planStagger(index);
    auto* effect = new QGraphicsOpacityEffect(child);
    effect->setOpacity(0.0);
    child->setGraphicsEffect(effect);
    driver_.onChange([this, effect] {
        effect->setOpacity(drawn());
        if (!driver_.running() && child_) child_->setGraphicsEffect(nullptr);
    });
    entrance_.play(child, driver_, plan_.length, 0.0);
}

StaggerIn* StaggerIn::apply(QWidget* child, int index) { return new StaggerIn(child, index); }

double StaggerIn::drawn() const { return played_ ? plan_.value(driver_.value()) : 1.0; }

bool ShiftInPlace::moved(double position) {
    const std::optional<double> previous = last_;
    last_ = position;
    if (!previous || motionStill()) return false;
    const double d = *previous - position;
    if (std::abs(d) < 1 || std::abs(d) > 1200) return false;
    offset_ = d + offset_ * (1 - driver_.value());
    driver_.run(0.0, 1.0, Millis{300});
    return true;
}

double ShiftInPlace::offset() const { return offset_ * (1 - houseCurve(driver_.value())); }

BreathingRing::BreathingRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(98, 98);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    pulse_.onChange([this] { update(); });
    pulse_.onDone([this] { pulse_.jumpTo(1.0); });
}

void BreathingRing::showEvent(QShowEvent*) {
    if (motionStill()) {
        pulse_.jumpTo(1.0);  // stopped for good
        started_ = true;
        return;
    }
    if (started_) return;
    started_ = true;
    pulse_.repeat(Millis{2600}, 3);
}

void BreathingRing::paintEvent(QPaintEvent*) {
    const double v = motionStill() ? 1.0 : pulse_.value();
    const double t = easeOut(v);
    const double alpha = (1 - t) * 0.1;
    if (alpha <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = VeskColors::amber();
    c.setAlphaF(float(alpha));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double d = 66 + 32 * t;
    p.drawEllipse(QPointF(49, 49), d / 2, d / 2);
}

}  // namespace zenfa::motion
