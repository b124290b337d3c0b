// The right pane of the two-pane home on the computer: its own navigation
// stack, its page count, the chat it shows, and the doors through which the
// program opens conversations and desktop pages (in the pane when the wide
// home is live and the asker belongs to it, else on the asker's own stack).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "widgets/route/nav_stack.h"
#include "widgets/route/route_stack.h"

namespace zenfa::wide {

// Process-wide notifiers of the wide layout.
class WideState : public QObject {
    Q_OBJECT
public:
    static WideState& instance();
    bool wideNow() const { return wide_; }
    std::optional<QString> onScreen() const { return onScreen_; }
    void setWideNow(bool wide);
    void setOnScreen(std::optional<QString> id);

signals:
    void wideNowChanged(bool wide);
    void onScreenChanged();

private:
    bool wide_ = false;
    std::optional<QString> onScreen_;
};

class WidePane : public QObject, public NavObserver {
    Q_OBJECT
public:
    // `root` is the pane's root page (drawn under every other page), owned by the pane.
    explicit WidePane(QWidget* root = nullptr);
    ~WidePane() override;

    NavStack& nav() { return nav_; }
    RouteStack& stack() { return record_; }
    PageRouteObserver& observer() { return observer_; }
    int depth() const { return depth_; }
    Route* host() const { return host_; }
    void setHost(Route* host) { host_ = host; }
    const std::optional<QString>& shownId() const { return shownId_; }
    bool onScreen() const { return onScreen_; }
    void setOnScreen(bool on) { onScreen_ = on; }

    // Opens a page in the pane; a chat already shown comes back instead of stacking twice.
    void show(RoutePtr route, std::optional<QString> id = {});
    bool takes(Route* enclosing) const;
    bool find();
    bool back();
    bool atRoot(const Route* route) const;
    void registerFinder(Route* route, std::function<void()> find);
    void unregisterFinder(Route* route);
    void dispose();

    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;
    void didRemove(Route* route, Route* previous) override;

signals:
    void depthChanged(int depth);

private:
    void setCount(int count);
    NavStack nav_;
    RouteStack record_;
    PageRouteObserver observer_;
    RoutePtr root_;
    Route* host_ = nullptr;
    std::optional<QString> shownId_;
    Route* shownRoute_ = nullptr;
    std::vector<std::pair<Route*, std::function<void()>>> finders_;
    int count_ = 0;
    int depth_ = 0;
    bool disposed_ = false;
    bool onScreen_ = true;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

WidePane* livePane();
void setLivePane(WidePane* pane);

// The pane's stack when the wide home is live and on screen, else `navigator`.
NavStack& chatNavigator(NavStack& navigator);
void chatPush(NavStack& navigator, RoutePtr route, std::optional<QString> id = {});
// Opens `route` from a view whose route is `enclosing` on `ownStack`.
void deskPush(Route* enclosing, NavStack& ownStack, RoutePtr route, std::optional<QString> id = {});

// Whether the first page of the pane hides its back arrow (wide layout, first page).
bool paneBackHidden(const Route* enclosing);

}  // namespace zenfa::wide
