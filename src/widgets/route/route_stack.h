// The program's own record of navigation stacks: which routes lie above a
// page, whether a page is the one the user sees, and the chat pages that are
// told when the page above them goes away.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "widgets/route/nav_stack.h"

namespace zenfa {

// One ordered list of routes, oldest first: appended at push, first occurrence
// removed at pop or removal.
class RouteStack : public NavObserver {
public:
    std::vector<Route*> above(const Route* route) const;
    const std::vector<Route*>& routes() const { return routes_; }

    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;
    void didRemove(Route* route, Route* previous) override;

private:
    void forget(Route* route);
    std::vector<Route*> routes_;
};

// Told when the page route above its own is pushed or popped.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void didPushNext() {}
    virtual void didPopNext() {}
};

// Route observer of page routes: pages subscribe to hear when they are
// covered or uncovered by another page.
class PageRouteObserver : public NavObserver {
public:
    void subscribe(RouteAware* aware, Route* route);
    void unsubscribe(RouteAware* aware);

    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;
    void didRemove(Route*, Route*) override {}

private:
    std::map<Route*, std::vector<RouteAware*>> listeners_;
};

// The app's root stack: its page route observer and its record, made on first
// use. The shell adds pageRoutes() and then routeStack() as observers.
PageRouteObserver& pageRoutes();
RouteStack& routeStack();

// Where a route lives: the page hosting its stack (nullptr for the root stack),
// that stack's observer and record.
struct RouteWatch {
    Route* host = nullptr;
    PageRouteObserver* observer = nullptr;
    RouteStack* stack = nullptr;
};
// The replaceable lookup; the wide home installs its own while it is shown.
RouteWatch watchOf(Route* route);
void setWatchOf(std::function<RouteWatch(Route*)> lookup);  // empty restores the app's own
RouteWatch appWatch(Route* route);

bool isChatPage(const Route* route);
// True when the page of `route` is the page the user sees.
bool pageInFront(Route* route);
// Brings `stack` back to the first of `pages` still on it; false when none is.
bool backToPage(NavStack& stack, const std::vector<QPointer<QWidget>>& pages);

// The behaviour chat pages share: registered as a chat page from placement
// until it goes, and `backOnTop` called when the page above is popped.
class BackOnTop : public RouteAware {
public:
    BackOnTop(QWidget* page, std::function<void()> backOnTop);
    ~BackOnTop() override;
    BackOnTop(const BackOnTop&) = delete;
    BackOnTop& operator=(const BackOnTop&) = delete;

    // The page's surroundings changed (placed, moved under another route).
    void placed();
    Route* route() const { return route_; }

    void didPopNext() override;

private:
    QPointer<QWidget> page_;
    std::function<void()> backOnTop_;
    Route* route_ = nullptr;
    PageRouteObserver* observer_ = nullptr;
};

}  // namespace zenfa
