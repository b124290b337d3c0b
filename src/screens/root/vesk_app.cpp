#include "screens/root/vesk_app.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/state/app_state.h"
#include "l10n/app_locale.h"
#include "screens/root/root_gates.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {

namespace {
VeskApp* liveApp = nullptr;
}

VeskApp* liveRoot() { return liveApp; }
NavStack* rootNavigator() {
    return liveApp && liveApp->navigator() ? &liveApp->navigator()->stack() : nullptr;
}

// --- navigator ---------------------------------------------------------------

RootNavigator::RootNavigator(QWidget* parent) : QWidget(parent) { stack_.addObserver(this); }

RootNavigator::~RootNavigator() { stack_.removeObserver(this); }

void RootNavigator::didPush(Route* route, Route*) {
    if (QWidget* content = route->content()) {
        content->setParent(this);
        content->setGeometry(rect());
    }
    showTop();
}

void RootNavigator::didPop(Route* route, Route*) {
    if (QWidget* content = route->content()) content->deleteLater();
    showTop();
}

void RootNavigator::didRemove(Route* route, Route* previous) { didPop(route, previous); }

void RootNavigator::resizeEvent(QResizeEvent*) {
    for (Route* route : stack_.routes())
        if (QWidget* content = route->content()) content->setGeometry(rect());
}

// The top page and the pop-ups above it show; pages below the top page hide.
void RootNavigator::showTop() {
    const auto routes = stack_.routes();
    bool pageSeen = false;
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        QWidget* content = (*it)->content();
        if (!content) continue;
        const bool visible = !pageSeen;
        if ((*it)->isPageRoute()) pageSeen = true;
        content->setVisible(visible);
    }
    for (Route* route : routes)
        if (route->content() && route->content()->isVisible()) route->content()->raise();
}

// --- root view -----------------------------------------------------------------

VeskApp::VeskApp(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    liveApp = this;
    setWindowTitle(QStringLiteral("Zenfa"));
    setAccessibleName(QStringLiteral("Zenfa"));
    setMinimumSize(360, 480);
    resize(1024, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    host_ = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(host_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    linkGate_ = new LinkGate(state_, host_, this);
    layout->addWidget(linkGate_);
    buildNavigator();
    connect(&localeRevision(), &LocaleRevision::changed, this, [this] { languageChanged(); });
    ToastHooks::rootOverlayOf = [] { return liveApp ? static_cast<QWidget*>(liveApp->navigator()) : nullptr; };
}

VeskApp::~VeskApp() {
    if (liveApp == this) {
        liveApp = nullptr;
        ToastHooks::rootOverlayOf = nullptr;
    }
}

OnboardingGate* VeskApp::onboardingGate() const {
    return navigator_ ? navigator_->findChild<OnboardingGate*>() : nullptr;
}

void VeskApp::buildNavigator() {
    navigator_ = new RootNavigator(host_);
    host_->layout()->addWidget(navigator_);
    navigator_->stack().push(std::make_shared<Route>(Route::Kind::page, new OnboardingGate(state_)));
    navigator_->show();
}

void VeskApp::renewRootNavigator() {
    veskClearToasts();
    if (navigator_) navigator_->deleteLater();
    navigator_ = nullptr;
    buildNavigator();
    ++navRevision_;
}

// While locked the navigator is renewed; while open the routes above the
// home route go and the home route is built again in the new language.
void VeskApp::languageChanged() {
    if (state_.locked || !navigator_) {
        renewRootNavigator();
        return;
    }
    NavStack& stack = navigator_->stack();
    const auto routes = stack.routes();
    if (!routes.empty()) stack.pushAndRemoveUntil(std::make_shared<Route>(Route::Kind::page, new OnboardingGate(state_)),
                                                  [](Route*) { return false; });
}

void VeskApp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
    if (painted_) return;
    painted_ = true;
    QTimer::singleShot(0, this, [this] { emit firstFrame(); });
}

}  // namespace zenfa
