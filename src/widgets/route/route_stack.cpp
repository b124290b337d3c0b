// Route record, page observers, the in-front test and back-on-top.
#include "widgets/route/route_stack.h"

#include <algorithm>

namespace zenfa {
namespace {

std::set<const Route*>& chatRoutes() {
    static std::set<const Route*> routes;
    return routes;
}

std::function<RouteWatch(Route*)>& watchLookup() {
    static std::function<RouteWatch(Route*)> lookup;
    return lookup;
}

}  // namespace

std::vector<Route*> RouteStack::above(const Route* route) const {
    auto it = std::find(routes_.begin(), routes_.end(), route);
    if (it == routes_.end()) return {};
    return std::vector<Route*>(std::next(it), routes_.end());
}

void RouteStack::didPush(Route* route, Route*) { routes_.push_back(route); }
void RouteStack::didPop(Route* route, Route*) { forget(route); }
void RouteStack::didRemove(Route* route, Route*) { forget(route); }

void RouteStack::forget(Route* route) {
    auto it = std::find(routes_.begin(), routes_.end(), route);
    if (it != routes_.end()) routes_.erase(it);
}

void PageRouteObserver::subscribe(RouteAware* aware, Route* route) {
    auto& list = listeners_[route];
    if (std::find(list.begin(), list.end(), aware) == list.end()) list.push_back(aware);
}

void PageRouteObserver::unsubscribe(RouteAware* aware) {
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), aware), list.end());
        it = list.empty() ? listeners_.erase(it) : std::next(it);
    }
}

void PageRouteObserver::didPush(Route* route, Route* previous) {
    if (!route || !previous || !route->isPageRoute() || !previous->isPageRoute()) return;
    auto it = listeners_.find(previous);
    if (it == listeners_.end()) return;
    for (RouteAware* aware : std::vector<RouteAware*>(it->second)) aware->didPushNext();
}

void PageRouteObserver::didPop(Route* route, Route* previous) {
    if (!route || !previous || !route->isPageRoute() || !previous->isPageRoute()) return;
    auto it = listeners_.find(previous);
    if (it == listeners_.end()) return;
    for (RouteAware* aware : std::vector<RouteAware*>(it->second)) aware->didPopNext();
}

PageRouteObserver& pageRoutes() {
    static PageRouteObserver observer;
    return observer;
}

RouteStack& routeStack() {
    static RouteStack stack;
    return stack;
}

RouteWatch appWatch(Route*) { return {nullptr, &pageRoutes(), &routeStack()}; }

RouteWatch watchOf(Route* route) {
    const auto& lookup = watchLookup();
    return lookup ? lookup(route) : appWatch(route);
}

void setWatchOf(std::function<RouteWatch(Route*)> lookup) { watchLookup() = std::move(lookup); }

bool isChatPage(const Route* route) { return chatRoutes().count(route) > 0; }

bool pageInFront(Route* route) {
    if (!route || !route->isActive()) return false;
    const RouteWatch watch = watchOf(route);
    if (watch.host && !pageInFront(watch.host)) return false;
    if (route->isCurrent()) return true;
    if (!watch.stack) return false;
    const std::vector<Route*> above = watch.stack->above(route);
    if (above.empty()) return false;
    // Only pop-ups (sheets, dialogs, menus) over it: still in front.
    return std::none_of(above.begin(), above.end(), [](Route* r) { return r->isPageRoute(); });
}

bool backToPage(NavStack& stack, const std::vector<QPointer<QWidget>>& pages) {
    for (const QPointer<QWidget>& page : pages) {
        if (page.isNull()) continue;
        Route* route = Route::enclosing(page);
        if (!route) continue;
        if (!route->stack() || !route->isActive()) continue;
        if (route->stack() != &stack) continue;
        if (!route->isCurrent()) stack.popUntil(route);
        return true;
    }
    return false;
}

BackOnTop::BackOnTop(QWidget* page, std::function<void()> backOnTop)
    : page_(page), backOnTop_(std::move(backOnTop)), observer_(&pageRoutes()) {}

BackOnTop::~BackOnTop() {
    if (observer_) observer_->unsubscribe(this);
    if (route_) chatRoutes().erase(route_);
}

void BackOnTop::placed() {
    Route* route = page_ ? Route::enclosing(page_) : nullptr;
    if (!route || !route->isPageRoute() || route == route_) return;
    if (route_) {
        observer_->unsubscribe(this);
        chatRoutes().erase(route_);
    }
    route_ = route;
    chatRoutes().insert(route);
    observer_ = watchOf(route).observer;
    if (!observer_) observer_ = &pageRoutes();
    observer_->subscribe(this, route);
}

void BackOnTop::didPopNext() {
    if (page_ && backOnTop_) backOnTop_();
}

}  // namespace zenfa
