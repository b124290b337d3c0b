// The wide pane model, its globals and the doors to open pages.
#include "wide/wide_pane.h"

#include <algorithm>

#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa::wide {
namespace {
WidePane* gLive = nullptr;
}

WideState& WideState::instance() {
    static WideState state;
    return state;
}

void WideState::setWideNow(bool wide) {
    if (wide_ == wide) return;
    wide_ = wide;
    emit wideNowChanged(wide);
}

void WideState::setOnScreen(std::optional<QString> id) {
    if (onScreen_ == id) return;
    onScreen_ = std::move(id);
    emit onScreenChanged();
}

WidePane* livePane() { return gLive; }
void setLivePane(WidePane* pane) { gLive = pane; }

WidePane::WidePane(QWidget* root) {
    // Observers in this order: the record, the page observer, the page count.
    nav_.addObserver(&record_);
    nav_.addObserver(&observer_);
    nav_.addObserver(this);
    root_ = std::make_shared<Route>(Route::Kind::page, root);
    nav_.push(root_);
}

WidePane::~WidePane() {
    dispose();
    nav_.removeObserver(this);
    nav_.removeObserver(&observer_);
    nav_.removeObserver(&record_);
}

void WidePane::show(RoutePtr route, std::optional<QString> id) {
    if (id && id == shownId_ && shownRoute_ && shownRoute_->isActive()) {
        nav_.popUntil(shownRoute_);
        return;
    }
    shownId_ = id;
    shownRoute_ = route.get();
    WideState::instance().setOnScreen(id);
    if (depth_ == 0 && count_ == 0) {
        nav_.push(std::move(route));
    } else {
        Route* root = root_.get();
        nav_.pushAndRemoveUntil(std::move(route), [root](Route* r) { return r == root; });
    }
}

bool WidePane::takes(Route* enclosing) const {
    if (!host_ || !onScreen_ || !enclosing) return false;
    if (enclosing == host_) return true;
    return !enclosing->isPageRoute() && enclosing->stack() == host_->stack() && host_->isActive();
}

bool WidePane::find() {
    for (const auto& [route, action] : finders_) {
        if (route->stack() == &nav_ && route->isActive() && nav_.current() == route) {
            action();
            return true;
        }
    }
    return false;
}

bool WidePane::back() {
    if (depth_ == 0 && count_ == 0) return false;
    if (onScreen_) nav_.pop();
    return true;
}

bool WidePane::atRoot(const Route* route) const {
    if (!route || route->stack() != &nav_) return false;
    const auto& routes = record_.routes();
    return routes.size() >= 2 && routes[1] == route;
}

void WidePane::registerFinder(Route* route, std::function<void()> find) {
    unregisterFinder(route);
    finders_.emplace_back(route, std::move(find));
}

void WidePane::unregisterFinder(Route* route) {
    finders_.erase(std::remove_if(finders_.begin(), finders_.end(), [route](const auto& f) { return f.first == route; }),
                   finders_.end());
}

void WidePane::dispose() {
    disposed_ = true;
    finders_.clear();
}

void WidePane::didPush(Route*, Route* previous) {
    if (previous) setCount(count_ + 1);
}
void WidePane::didPop(Route* route, Route*) {
    if (route == shownRoute_) shownRoute_ = nullptr;
    unregisterFinder(route);
    setCount(count_ - 1);
}
void WidePane::didRemove(Route* route, Route*) {
    unregisterFinder(route);
    setCount(count_ - 1);
}

void WidePane::setCount(int count) {
    count_ = std::max(0, count);
    if (count_ == 0) {
        shownId_.reset();
        shownRoute_ = nullptr;
    }
    // Applied after the frame, not while the stack is being changed.
    motion::FrameClock::instance().afterFrame([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired() || disposed_) return;
        if (depth_ != count_) {
            depth_ = count_;
            emit depthChanged(depth_);
        }
        if (count_ == 0) WideState::instance().setOnScreen(std::nullopt);
    });
}

NavStack& chatNavigator(NavStack& navigator) {
    if (gLive && gLive->onScreen()) return gLive->nav();
    return navigator;
}

void chatPush(NavStack& navigator, RoutePtr route, std::optional<QString> id) {
    if (gLive && &navigator == &gLive->nav()) gLive->show(std::move(route), std::move(id));
    else navigator.push(std::move(route));
}

void deskPush(Route* enclosing, NavStack& ownStack, RoutePtr route, std::optional<QString> id) {
    if (gLive && gLive->takes(enclosing)) gLive->show(std::move(route), std::move(id));
    else ownStack.push(std::move(route));
}

bool paneBackHidden(const Route* enclosing) {
    if (!gLive || !enclosing) return false;
    return WideState::instance().wideNow() && gLive->atRoot(enclosing);
}

}  // namespace zenfa::wide
