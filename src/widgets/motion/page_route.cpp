// The page route's transition, the back preview and the stack view.
#include "widgets/motion/page_route.h"

#include <algorithm>
#include <map>

#include <QPainter>
#include <QPainterPath>

#include "widgets/kit/kit_style.h"

namespace zenfa::motion {

PreviewFrame pageTransitionFrame(double p, bool reverse, QSizeF size, bool still) {
    p = std::clamp(p, 0.0, 1.0);
    PreviewFrame f;
    f.opacity = reverse ? easeInCubic(p) : easeOutCubic(p);
    f.dy = still ? 0.0 : (1 - f.opacity) * 0.035 * size.height();
    return f;
}

namespace {
std::map<const QWidget*, PageTransition>& transitions() {
    static std::map<const QWidget*, PageTransition> all;
    return all;
}
Millis durationOf(const QWidget* page, bool reverse) {
    const PageTransition* t = pageTransitionOf(page);
    if (t && t->duration) return t->duration(reverse);
    return reverse ? kPageReverse : kPageForward;
}
}  // namespace

void setPageTransition(QWidget* page, PageTransition transition) {
    if (!page) return;
    const bool known = transitions().count(page) > 0;
    transitions()[page] = std::move(transition);
    if (!known) QObject::connect(page, &QObject::destroyed, [page] { transitions().erase(page); });
}

const PageTransition* pageTransitionOf(const QWidget* page) {
    auto it = transitions().find(page);
    return it == transitions().end() ? nullptr : &it->second;
}

PreviewFrame gesturePreviewFrame(double p, std::optional<double> commit, bool fromLeftEdge, QSizeF size) {
    PreviewFrame f;
    double q;
    if (!commit) {
        q = std::clamp(1 - p, 0.0, 1.0);
        f.opacity = 1;
    } else {
        const double q0 = std::clamp(1 - *commit, 0.0, 1.0);
        q = q0 + (1 - q0) * 0.4 * (1 - p);
        f.opacity = std::clamp(p, 0.0, 1.0);
    }
    const double e = easeOutCubic(q);
    f.scale = 1 - 0.08 * e;
    f.dx = (fromLeftEdge ? 1 : -1) * 0.06 * e * size.width();
    f.radius = 28 * e;
    return f;
}

// A page in transition is drawn from its snapshot on this layer, which lies
// above every page of the stack: a page that comes in covers the live page it
// comes over, and a page that leaves fades over the live page below it. The
// layer takes no input; it shows only while a snapshot is up.
class PageStackView::Layer : public QWidget {
public:
    explicit Layer(PageStackView* view) : QWidget(view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        view_->paintTransitions(p);
    }

private:
    PageStackView* view_;
};

PageStackView::PageStackView(NavStack& stack, QWidget* parent)
    : QWidget(parent), stack_(stack), layer_(new Layer(this)) {
    stack_.addObserver(this);
    for (Route* r : stack_.routes()) didPush(r, nullptr);
}

PageStackView::~PageStackView() { stack_.removeObserver(this); }

std::optional<double> PageStackView::transitionOf(Route* route) const {
    auto it = shown_.find(route);
    if (it == shown_.end()) return std::nullopt;
    return it->second.t->value();
}

bool PageStackView::transitioning() const {
    for (const auto& [r, s] : shown_)
        if (s.t->running()) return true;
    return false;
}

PreviewFrame PageStackView::frameOf(Route* route) const {
    auto it = shown_.find(route);
    if (it == shown_.end()) return {};
    const double p = it->second.t->value();
    if (gesture_ && route == gestureRoute_) return gesturePreviewFrame(p, commit_, fromLeft_, size());
    const PageTransition* own = pageTransitionOf(it->second.page);
    if (own && own->frame && !gesture_) return own->frame(p, it->second.t->reversing(), size(), motionStill());
    return pageTransitionFrame(p, it->second.t->reversing(), size(), motionStill());
}

void PageStackView::stepped(Route* route) {
    auto it = shown_.find(route);
    if (it == shown_.end() || !it->second.page) return;
    const PageTransition* own = pageTransitionOf(it->second.page);
    if (!own || !own->step) return;
    own->step(it->second.t->value(), it->second.leaving);
    if (!it->second.snapshot.isNull()) it->second.snapshot = it->second.page->grab();
}

void PageStackView::snapshot(Shown& s) {
    if (!s.page) return;
    s.page->setGeometry(rect());
    s.snapshot = s.page->grab();
    s.page->hide();
}

void PageStackView::didPush(Route* route, Route* previous) {
    QWidget* page = route->content();
    if (!page) return;
    page->setParent(this);
    page->setGeometry(rect());
    Shown s{page, std::make_unique<Motion>(previous ? 0.0 : 1.0), false, {}};
    Motion* t = s.t.get();
    t->onChange([this, route] {
        stepped(route);
        restack();
    });
    t->onDone([this, route] {
        stepped(route);
        settle(route);
    });
    order_.push_back(route);
    auto& slot = shown_[route] = std::move(s);
    if (previous) {
        snapshot(slot);
        t->animateTo(1.0, durationOf(page, false));  // reduced motion still fades; it only does not rise
    } else {
        page->show();
    }
    restack();
}

void PageStackView::didPop(Route* route, Route*) {
    auto it = shown_.find(route);
    if (it == shown_.end()) return;
    // The page below shows again at once; this one leaves over it.
    for (auto r = order_.rbegin(); r != order_.rend(); ++r) {
        if (*r != route && shown_.count(*r)) {
            if (shown_[*r].page) shown_[*r].page->show();
            break;
        }
    }
    Shown& s = it->second;
    s.leaving = true;
    if (!gesture_ || gestureRoute_ != route) {
        snapshot(s);
        s.t->animateTo(0.0, durationOf(s.page, true));
    } else {
        snapshot(s);
        s.t->animateTo(0.0, Millis(std::int64_t(kPageReverse.count() * s.t->value())));
    }
    restack();
}

void PageStackView::didRemove(Route* route, Route*) { drop(route); }

void PageStackView::settle(Route* route) {
    auto it = shown_.find(route);
    if (it == shown_.end()) return;
    if (it->second.leaving) {
        if (gesture_ && gestureRoute_ == route) {
            gesture_ = false;
            commit_.reset();
            gestureRoute_ = nullptr;
        }
        drop(route);
        return;
    }
    if (it->second.page) it->second.page->show();
    it->second.snapshot = {};
    // Opaque: the pages below stay alive but need not be drawn.
    for (Route* r : order_)
        if (r != route && shown_.count(r) && !shown_[r].leaving && shown_[r].page) shown_[r].page->hide();
    restack();
}

void PageStackView::drop(Route* route) {
    auto it = shown_.find(route);
    if (it == shown_.end()) return;
    QPointer<QWidget> page = it->second.page;
    std::unique_ptr<Motion> t = std::move(it->second.t);
    // A popped route may be gone by the end of its leave: it is not read then.
    const bool left = it->second.leaving;
    shown_.erase(it);
    order_.erase(std::remove(order_.begin(), order_.end(), route), order_.end());
    if (page && (left || !route->isActive())) page->deleteLater();
    // A dropped page draws nothing more, even when its view goes before the frame ends.
    if (t) t->stop();
    // The driver may be the one ticking now: release it after the frame.
    FrameClock::instance().afterFrame([t = std::shared_ptr<Motion>(std::move(t))] {});
    restack();
}

void PageStackView::resizeEvent(QResizeEvent*) {
    for (auto& [r, s] : shown_)
        if (s.page) s.page->setGeometry(rect());
    layer_->setGeometry(rect());
}

void PageStackView::restack() {
    const bool any = std::any_of(shown_.begin(), shown_.end(), [](const auto& e) { return !e.second.snapshot.isNull(); });
    if (!any) {
        layer_->hide();
        return;
    }
    layer_->setGeometry(rect());
    layer_->raise();  // pages are added on top; the layer stays above them all
    layer_->show();
    layer_->update();
}

void PageStackView::paintTransitions(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (Route* route : order_) {
        const Shown& s = shown_.at(route);
        if (s.snapshot.isNull()) continue;
        const PreviewFrame f = frameOf(route);
        p.save();
        p.setOpacity(f.opacity);
        p.translate(f.dx, f.dy);
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.scale(f.scale, f.scale);
        p.translate(-c);
        if (f.radius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), f.radius, f.radius);
            p.setClipPath(clip);
        }
        p.drawPixmap(QRectF(rect()), s.snapshot, QRectF(s.snapshot.rect()));
        p.restore();
    }
}

bool PageStackView::gestureStart(const GestureGate& gate, bool fromLeftEdge, double progress) {
    Route* top = stack_.current();
    if (gate.fromButton || gate.locked || motionStill() || !top || !isVisible() || !gate.popAllowed ||
        stack_.routes().size() < 2 || !shown_.count(top))
        return false;
    gesture_ = true;
    commit_.reset();
    fromLeft_ = fromLeftEdge;
    gestureRoute_ = top;
    kit::haptic(kit::Haptic::selectionClick);
    // The page below shows, unmoved, under the preview.
    for (auto r = order_.rbegin(); r != order_.rend(); ++r) {
        if (*r != top && shown_.count(*r)) {
            if (shown_[*r].page) shown_[*r].page->show();
            break;
        }
    }
    Shown& s = shown_[top];
    snapshot(s);
    s.t->jumpTo(1 - progress);
    restack();
    return true;
}

void PageStackView::gestureProgress(double progress) {
    if (!gesture_ || !gestureRoute_ || !shown_.count(gestureRoute_)) return;
    if (commit_) return;  // closing: the route runs on by itself
    shown_[gestureRoute_].t->jumpTo(1 - progress);
    restack();
}

void PageStackView::gestureCommit(bool locked) {
    if (!gesture_) return;
    if (locked) {
        gestureCancel();  // never closes a page under the lock cover
        return;
    }
    commit_ = shown_.count(gestureRoute_) ? shown_[gestureRoute_].t->value() : 1.0;
    stack_.pop();
}

void PageStackView::gestureCancel() {
    if (!gesture_ || !gestureRoute_ || !shown_.count(gestureRoute_)) {
        gesture_ = false;
        return;
    }
    Shown& s = shown_[gestureRoute_];
    const double v = s.t->value();
    QPointer<PageStackView> self(this);
    s.t->onDone([self, route = gestureRoute_] {
        if (!self) return;
        self->gesture_ = false;
        self->gestureRoute_ = nullptr;
        self->settle(route);
    });
    if (v >= 1) {
        gesture_ = false;
        gestureRoute_ = nullptr;
        s.t->jumpTo(1.0);
        return;
    }
    s.t->animateTo(1.0, Millis(std::int64_t(kPageForward.count() * (1 - v))));
}

}  // namespace zenfa::motion
