#include "screens/root/root_gates.h"

#include <QTimer>
#include <QVBoxLayout>

#include "app/lock/wipe.h"
#include "app/lock/within.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/state/app_state_bridges.h"
#include "core/runtime/channels.h"
#include "core/runtime/trace.h"
#include "l10n/l10n.h"
#include "screens/root/root_pages.h"
#include "screens/root/vesk_app.h"

namespace zenfa {

namespace {

// The earliest moment (steady ms) the splash may end; set once per process.
std::optional<std::int64_t>& splashUntil() {
    static std::optional<std::int64_t> until;
    return until;
}

QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QWidget* made(const RootScreens::Make& make, QWidget* parent, const char* name) {
    QWidget* w = make ? make(parent) : new NotYetPage(QStringLiteral("Zenfa"), parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QVBoxLayout* bareLayout(QWidget* w) {
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

void replaceChild(QWidget* host, QPointer<QWidget>& child, QWidget* next) {
    if (child) child->deleteLater();
    child = next;
    host->layout()->addWidget(next);
    next->show();
}

}  // namespace

bool reopenApp() {
    try {
        const Json answer = ChannelRegistry::instance().invoke("vesk/platform", "reopen");
        return answer.is_boolean() && answer.get<bool>();
    } catch (const std::exception& e) {
        traceFailure("boot", "not reopened", e);
        return false;
    }
}

RootScreens& rootScreens() {
    static RootScreens screens;
    return screens;
}

GateScreen gateScreenFor(const AppState& s, bool holdSplash) {
    if (s.bootError) return GateScreen::failed;
    if (!s.ready || holdSplash || s.bridges().firstRunOpen()) return GateScreen::splash;
    const auto& movedAway = rootScreens().movedAway;
    if ((movedAway ? movedAway(s) : s.moved && !s.decoyView) && !s.movedRead) return GateScreen::moved;
    return s.onboardingDone ? GateScreen::shell : GateScreen::onboarding;
}

LinkGateScreen linkGateScreenNow() {
    const auto& r = rootScreens();
    if (r.deviceUnlinked && r.deviceUnlinked()) return LinkGateScreen::unlinked;
    if (r.linkChecking && r.linkChecking()) return LinkGateScreen::checking;
    return LinkGateScreen::app;
}

// --- onboarding gate ---------------------------------------------------------

OnboardingGate::OnboardingGate(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    bareLayout(this);
    Clock& clock = Clock::current();
    if (!state_.ready) {
        state_.boot().bootWhenWanted();
        if (!splashUntil()) splashUntil() = clock.steadyMs() + kSplashHold.count();
    }
    if (splashUntil() && *splashUntil() > clock.steadyMs()) {
        holdSplash_ = true;
        splashTimer_.start(Millis(*splashUntil() - clock.steadyMs()), false, [this] {
            holdSplash_ = false;
            sync();
        });
    }
    connect(&state_, &AppState::changed, this, [this] { sync(); });
    showScreen(gateScreenFor(state_, holdSplash_));
}

void OnboardingGate::resetSplashForTests() { splashUntil().reset(); }

void OnboardingGate::sync() {
    const GateScreen next = gateScreenFor(state_, holdSplash_);
    if (child_ && next == shown_) {
        if (next == GateScreen::splash) static_cast<BootSplashPage*>(child_.data())->sync();
        if (next != GateScreen::failed || shownError_ == state_.bootError) return;
    }
    showScreen(next);
}

BootFailedChoices OnboardingGate::failureChoices() {
    BootFailedChoices choices;
    choices.retry = [this] {
        holdSplash_ = false;
        runDetached(state_.boot().retryBoot());
    };
    if (state_.keyStoreStuck) choices.reopen = [] { reopenApp(); };
    choices.restore = [] {
        NavStack* root = rootNavigator();
        if (!root) return;
        root->push(std::make_shared<Route>(Route::Kind::page, made(rootScreens().restore, nullptr, "restore")));
    };
    choices.startFresh = [] {
        runDetached(wipeVesk(), [](std::exception_ptr e) { trace(failureNote("boot", "fresh start not made", e)); });
    };
    return choices;
}

void OnboardingGate::showScreen(GateScreen screen) {
    QWidget* next = nullptr;
    switch (screen) {
        case GateScreen::failed:
            next = new BootFailedPage(QString::fromStdString(state_.bootError.value_or("")), failureChoices(), this);
            next->setObjectName(QStringLiteral("failed"));
            break;
        case GateScreen::splash:
            next = new BootSplashPage(state_, this);
            next->setObjectName(QStringLiteral("splash"));
            break;
        case GateScreen::moved: next = made(rootScreens().moved, this, "moved"); break;
        case GateScreen::onboarding: next = made(rootScreens().onboarding, this, "onboarding"); break;
        case GateScreen::shell:
            next = new RootShell(state_, this);
            next->setObjectName(QStringLiteral("shell"));
            break;
    }
    shown_ = screen;
    shownError_ = state_.bootError;
    replaceChild(this, child_, next);
}

// --- root shell --------------------------------------------------------------

RootShell::RootShell(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    bareLayout(this);
    connect(&state_, &AppState::changed, this, [this] { sync(); });
    sync();
}

void RootShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (asked_) return;
    asked_ = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { state_.boot().bootWhenWanted(); });
}

void RootShell::sync() {
    if (!state_.ready) {
        const QString text = q(state_.onboardingDone ? l10n().appBooting() : l10n().appSettingUpYourIdentity());
        if (auto* page = qobject_cast<CentredLinePage*>(child_.data())) {
            page->setLine(text);
            return;
        }
        homeEpoch_.reset();
        replaceChild(this, child_, new CentredLinePage(text, this));
        return;
    }
    // A session switch builds the home screen afresh.
    if (homeEpoch_ == state_.sessionEpoch && child_) return;
    homeEpoch_ = state_.sessionEpoch;
    replaceChild(this, child_, made(rootScreens().home, this, "home"));
}

// --- lock gate ---------------------------------------------------------------

LinkGate::LinkGate(AppState& state, QWidget* child, QWidget* parent) : QWidget(parent) {
    bareLayout(this);
    const auto& layer = rootScreens().lockLayer;
    app_ = layer ? layer(child, this) : child;
    app_->setParent(this);
    layout()->addWidget(app_);
    connect(&state, &AppState::changed, this, [this] { sync(); });
    sync();
}

void LinkGate::sync() {
    const LinkGateScreen next = linkGateScreenNow();
    if (next == shown_ && (next == LinkGateScreen::app || other_)) return;
    shown_ = next;
    if (other_) other_->deleteLater();
    other_ = nullptr;
    if (next == LinkGateScreen::app) {
        app_->show();
        return;
    }
    app_->hide();
    other_ = next == LinkGateScreen::unlinked ? made(rootScreens().unlinked, this, "unlinked")
                                              : made(rootScreens().linkCheck, this, "checking");
    layout()->addWidget(other_);
    other_->show();
}

}  // namespace zenfa
