// The root view: the program's window. Around its navigator stands the lock
// gate; the navigator's first route is the onboarding gate with the root
// shell inside. A language change rebuilds the home route; while the app is
// locked it renews the navigator instead, so that no page opened before the
// lock survives it.
#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "widgets/route/nav_stack.h"

namespace zenfa {

class AppState;
class LinkGate;
class OnboardingGate;

// The page stack of the root: the top page fills it, pop-ups stand above.
class RootNavigator : public QWidget, public NavObserver {
    Q_OBJECT
public:
    explicit RootNavigator(QWidget* parent = nullptr);
    ~RootNavigator() override;
    NavStack& stack() { return stack_; }

    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;
    void didRemove(Route* route, Route* previous) override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void showTop();
    NavStack stack_;
};

class VeskApp : public QWidget {
    Q_OBJECT
public:
    explicit VeskApp(AppState& state, QWidget* parent = nullptr);
    ~VeskApp() override;

    RootNavigator* navigator() const { return navigator_; }
    OnboardingGate* onboardingGate() const;
    LinkGate* linkGate() const { return linkGate_; }

    // Drops every route of the navigator and shows the home route afresh.
    void renewRootNavigator();
    int navRevision() const { return navRevision_; }

    // Emitted once, after the first frame was painted.
signals:
    void firstFrame();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void buildNavigator();
    void languageChanged();

    AppState& state_;
    QWidget* host_ = nullptr;
    LinkGate* linkGate_ = nullptr;
    QPointer<RootNavigator> navigator_;
    int navRevision_ = 0;
    bool painted_ = false;
};

// The live root view and its navigator, or null.
VeskApp* liveRoot();
NavStack* rootNavigator();

}  // namespace zenfa
