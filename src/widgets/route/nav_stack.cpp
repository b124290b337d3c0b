// Navigation stack bookkeeping and observer calls.
#include "widgets/route/nav_stack.h"

#include <algorithm>
#include <unordered_map>

namespace zenfa {
namespace {
// Content widget to its route, for Route::enclosing.
std::unordered_map<const QWidget*, Route*>& routeOfContent() {
    static std::unordered_map<const QWidget*, Route*> map;
    return map;
}
}  // namespace

Route::Route(Kind kind, QWidget* content) : kind_(kind), content_(content) {
    if (content) routeOfContent()[content] = this;
}

Route::~Route() {
    auto& map = routeOfContent();
    for (auto it = map.begin(); it != map.end();) {
        it = it->second == this ? map.erase(it) : std::next(it);
    }
}

bool Route::isCurrent() const { return stack_ && active_ && stack_->current() == this; }

Route* Route::enclosing(const QWidget* widget) {
    const auto& map = routeOfContent();
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        auto it = map.find(w);
        if (it != map.end()) return it->second;
    }
    return nullptr;
}

NavStack::~NavStack() {
    for (const RoutePtr& route : routes_) {
        route->stack_ = nullptr;
        route->active_ = false;
    }
}

void NavStack::addObserver(NavObserver* observer) { observers_.push_back(observer); }

void NavStack::removeObserver(NavObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

Route* NavStack::current() const { return routes_.empty() ? nullptr : routes_.back().get(); }

std::vector<Route*> NavStack::routes() const {
    std::vector<Route*> out;
    for (const RoutePtr& r : routes_) out.push_back(r.get());
    return out;
}

void NavStack::push(RoutePtr route) {
    Route* previous = current();
    route->stack_ = this;
    route->active_ = true;
    routes_.push_back(route);
    for (NavObserver* o : std::vector<NavObserver*>(observers_)) o->didPush(route.get(), previous);
}

void NavStack::pushAndRemoveUntil(RoutePtr route, const std::function<bool(Route*)>& keep) {
    push(route);
    // Walk down from just below the new route.
    while (routes_.size() >= 2) {
        RoutePtr below = routes_[routes_.size() - 2];
        if (keep(below.get())) break;
        routes_.erase(routes_.end() - 2);
        below->active_ = false;
        Route* under = routes_.size() >= 2 ? routes_[routes_.size() - 2].get() : nullptr;
        for (NavObserver* o : std::vector<NavObserver*>(observers_)) o->didRemove(below.get(), under);
        below->stack_ = nullptr;
    }
}

bool NavStack::pop() {
    if (routes_.size() < 2) return false;
    RoutePtr top = routes_.back();
    routes_.pop_back();
    top->active_ = false;  // still on this stack while observers hear of the pop
    for (NavObserver* o : std::vector<NavObserver*>(observers_)) o->didPop(top.get(), current());
    top->stack_ = nullptr;
    return true;
}

void NavStack::popUntil(const Route* route) {
    while (current() && current() != route && pop()) {
    }
}

void NavStack::remove(Route* route) {
    auto it = std::find_if(routes_.begin(), routes_.end(), [&](const RoutePtr& r) { return r.get() == route; });
    if (it == routes_.end()) return;
    RoutePtr held = *it;
    Route* previous = it == routes_.begin() ? nullptr : std::prev(it)->get();
    routes_.erase(it);
    held->active_ = false;
    for (NavObserver* o : std::vector<NavObserver*>(observers_)) o->didRemove(held.get(), previous);
    held->stack_ = nullptr;
}

}  // namespace zenfa
