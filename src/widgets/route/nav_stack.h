// A navigation stack of routes: pages (opaque, full-window) and pop-ups
// (sheets, dialogs, menus) over them. Observers hear every push, pop and
// removal; the program's own record of a stack (RouteStack) is one of them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

namespace zenfa {

class NavStack;

class Route {
public:
    enum class Kind { page, popup };

    explicit Route(Kind kind = Kind::page, QWidget* content = nullptr);
    virtual ~Route();
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

    bool isPageRoute() const { return kind_ == Kind::page; }
    QWidget* content() const { return content_; }
    // The stack it is on (also while being popped), or nullptr.
    NavStack* stack() const { return stack_; }
    // On its stack and not popped or removed.
    bool isActive() const { return stack_ != nullptr && active_; }
    // The topmost active route of its stack.
    bool isCurrent() const;

    // The route whose content is `widget` or one of its ancestors.
    static Route* enclosing(const QWidget* widget);

private:
    friend class NavStack;
    Kind kind_;
    QPointer<QWidget> content_;
    NavStack* stack_ = nullptr;
    bool active_ = false;
};

using RoutePtr = std::shared_ptr<Route>;

class NavObserver {
public:
    virtual ~NavObserver() = default;
    virtual void didPush(Route* route, Route* previous) = 0;
    virtual void didPop(Route* route, Route* previous) = 0;
    virtual void didRemove(Route* route, Route* previous) = 0;
};

class NavStack {
public:
    NavStack() = default;
    ~NavStack();
    NavStack(const NavStack&) = delete;
    NavStack& operator=(const NavStack&) = delete;

    // Observers are told in the order they were added.
    void addObserver(NavObserver* observer);
    void removeObserver(NavObserver* observer);

    void push(RoutePtr route);
    // Pushes `route` and removes the routes below it, from the top down, until
    // one satisfies `keep`.
    void pushAndRemoveUntil(RoutePtr route, const std::function<bool(Route*)>& keep);
    // Pops the top route; false when only one (or none) is left.
    bool pop();
    // Pops until `route` is on top.
    void popUntil(const Route* route);
    // Removes a route that need not be on top, without a pop.
    void remove(Route* route);

    Route* current() const;
    std::vector<Route*> routes() const;

private:
    std::vector<RoutePtr> routes_;
    std::vector<NavObserver*> observers_;
};

}  // namespace zenfa
