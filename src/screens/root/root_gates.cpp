#include "screens/root/root_gates.h"

#include <algorithm>

#include <QPainter>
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
#include "widgets/motion/curves.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/theme/vesk_colors.h"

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

// The last picture of the screen that leaves, over the one that comes: the
// old picture fades out while the new screen fades in from the surface.
class SwitchCover : public QWidget {
public:
    SwitchCover(QWidget* host, const QPixmap& old, GateSwitch kind) : QWidget(host), old_(old), kind_(kind) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("switchCover"));
        setGeometry(host->rect());
        t_.onChange([this] { update(); });
        t_.onDone([this] { deleteLater(); });
        t_.run(0, 1, durationOf(kind));
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const GateFrame f = gateFrame(kind_, t_.value());
        QPainter p(this);
        p.setOpacity(1 - f.inOpacity);
        p.fillRect(rect(), VeskColors::surface());
        p.setOpacity(f.outOpacity);
        p.drawPixmap(rect(), old_);
    }

private:
    QPixmap old_;
    GateSwitch kind_;
    motion::Motion t_;
};

// Covers `host` with the picture of `child` as it stands, unless motion is still
// or nothing was on screen yet.
QWidget* coverSwitch(QWidget* host, QWidget* child, GateSwitch kind) {
    if (motion::motionStill() || !child || !child->isVisible() || host->width() <= 0 || host->height() <= 0)
        return nullptr;
    // SwitchCover has no meta object of its own, so it is told by its C++
    // type: a cast through Qt's would take every child widget for a cover.
    for (QObject* c : host->children())
        if (auto* cover = dynamic_cast<SwitchCover*>(c)) cover->deleteLater();
    return new SwitchCover(host, child->grab(), kind);
}

void replaceChild(QWidget* host, QPointer<QWidget>& child, QWidget* next) {
    if (child) child->deleteLater();
    child = next;
    host->layout()->addWidget(next);
    next->show();
}

}  // namespace

Millis durationOf(GateSwitch kind) {
    switch (kind) {
        case GateSwitch::screens: return Millis{440};
        case GateSwitch::intoHome: return Millis{360};
        case GateSwitch::link: return Millis{320};
    }
    return Millis{0};
}

GateFrame gateFrame(GateSwitch kind, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto over = [t](double from, double span) { return std::clamp((t - from) / span, 0.0, 1.0); };
    switch (kind) {
        // The old screen is gone by a third of the way; the new one comes in after it.
        case GateSwitch::screens: return {motion::easeIn(1 - over(0, 0.35)), motion::easeOutCubic(over(0.35, 0.65))};
        // The home screen lies ready beneath the fading first run.
        case GateSwitch::intoHome: return {1 - motion::easeOutCubic(t), 1};
        case GateSwitch::link: return {1 - t, t};
    }
    return {0, 1};
}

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
    if (child_) coverSwitch(this, child_, shown_ == GateScreen::onboarding && screen == GateScreen::shell
                                               ? GateSwitch::intoHome
                                               : GateSwitch::screens);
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
    QPointer<QWidget> cover = coverSwitch(this, other_ ? other_.data() : app_.data(), GateSwitch::link);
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
    if (cover) cover->raise();
}

}  // namespace zenfa
