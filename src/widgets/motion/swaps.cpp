// Unfold, grow-in, eased size and fade-over.
#include "widgets/motion/swaps.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace zenfa::motion {

SwapFrame fadeSwapFrame(double v) { return {std::clamp(v, 0.0, 1.0), 0, 0}; }

SwapFrame riseSwapFrame(double v, double h) { return {std::clamp(v, 0.0, 1.0), (1 - v) * 0.35 * h, h}; }

SwapFrame unfoldFrame(double v, double h) {
    return {interval(0.25, 1.0, easeOut, v), 0, std::clamp(v, 0.0, 1.0) * h};
}

SwapFrame growInFrame(double t, double h, bool still) {
    if (still) return {std::clamp(t, 0.0, 1.0), 0, h};
    return {easeOut(std::clamp((t - 0.2) / 0.8, 0.0, 1.0)), 0, easeOutCubic(t) * h};
}

double fadeOverOpacity(double t) { return 1 - easeOutCubic(t); }

namespace {
double childHeight(const QWidget* child, int width) {
    return child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
}
}  // namespace

void setViewOpacity(QWidget* child, double o) {
    if (!child) return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(child->graphicsEffect());
    if (o >= 1) {
        if (effect) child->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(child);
        child->setGraphicsEffect(effect);
    }
    effect->setOpacity(o);
}

Unfold::Unfold(QWidget* child, bool open, QWidget* parent)
    : QWidget(parent), child_(child), t_(open ? 1.0 : 0.0), open_(open) {
    child_->setParent(this);
    t_.onChange([this] { apply(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    apply();
}

void Unfold::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    t_.animateTo(open ? 1.0 : 0.0, stillOr(Millis{260}), open ? easeOutCubic : easeInCubic);
}

QSize Unfold::sizeHint() const {
    const SwapFrame f = unfoldFrame(t_.value(), childHeight(child_, std::max(1, width())));
    return QSize(child_->sizeHint().width(), int(std::ceil(f.shownHeight)));
}

void Unfold::apply() {
    const SwapFrame f = unfoldFrame(t_.value(), childHeight(child_, std::max(1, width())));
    setFixedHeight(int(std::ceil(f.shownHeight)));
    child_->setVisible(t_.value() > 0);
    setViewOpacity(child_, f.opacity);
    updateGeometry();
}

void Unfold::resizeEvent(QResizeEvent*) {
    child_->setGeometry(0, 0, width(), int(childHeight(child_, width())));
}

void Unfold::paintEvent(QPaintEvent*) {}

GrowIn::GrowIn(QWidget* child, bool grow, QWidget* parent) : QWidget(parent), child_(child), t_(grow ? 0.0 : 1.0) {
    child_->setParent(this);
    t_.onChange([this] {
        const SwapFrame f = growInFrame(t_.value(), childHeight(child_, std::max(1, width())), motionStill());
        setFixedHeight(int(std::ceil(f.shownHeight)));
        setViewOpacity(child_, f.opacity);
    });
    // The flag is read once: a later change does nothing. Reduced motion still fades in linearly.
    if (grow) t_.animateTo(1.0, Millis{320});
}

QSize GrowIn::sizeHint() const {
    const SwapFrame f = growInFrame(t_.value(), childHeight(child_, std::max(1, width())), motionStill());
    return QSize(child_->sizeHint().width(), int(std::ceil(f.shownHeight)));
}

void GrowIn::resizeEvent(QResizeEvent*) {
    child_->setGeometry(0, 0, width(), int(childHeight(child_, width())));  // clipped from the top
}

EaseSize::EaseSize(QWidget* child, Millis duration, QWidget* parent)
    : QWidget(parent), child_(child), duration_(duration) {
    child_->setParent(this);
    h_.jumpTo(childHeight(child_, 300));
    h_.onChange([this] {
        setFixedHeight(int(std::ceil(h_.value())));
        updateGeometry();
    });
    setFixedHeight(int(std::ceil(h_.value())));
}

void EaseSize::childChanged() {
    const double target = childHeight(child_, std::max(1, width()));
    if (motionStill()) h_.jumpTo(target);  // the bare child, no easing
    else h_.animateTo(target, duration_, easeOutCubic);
}

QSize EaseSize::sizeHint() const {
    const double h = motionStill() ? childHeight(child_, std::max(1, width())) : std::max(h_.value(), held_);
    return QSize(child_->sizeHint().width(), int(std::ceil(h)));
}

void EaseSize::resizeEvent(QResizeEvent*) {
    held_ = height();
    child_->setGeometry(0, 0, width(), int(childHeight(child_, width())));
}

FadeOver::FadeOver(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);  // the cover takes no pointers
    t_.onChange([this] { update(); });
    t_.onDone([this] {
        cover_ = QPixmap();  // dropped when the fade completes
        update();
    });
}

void FadeOver::setCover(const QPixmap& cover) {
    cover_ = cover;
    if (motionStill()) {
        cover_ = QPixmap();  // no cover at all
        return;
    }
    if (!cover_.isNull()) t_.run(0.0, 1.0, Millis{360});
}

double FadeOver::coverOpacity() const { return cover_.isNull() ? 0.0 : fadeOverOpacity(t_.value()); }

void FadeOver::paintEvent(QPaintEvent*) {
    if (cover_.isNull()) return;
    QPainter p(this);
    p.setOpacity(coverOpacity());
    p.drawPixmap(rect(), cover_);
}

}  // namespace zenfa::motion
