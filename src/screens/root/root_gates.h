// The three views at the top of the program. The onboarding gate asks for the
// boot, holds the splash for at least 2.5 s and then shows the boot failure,
// the splash, the moved notice, onboarding or the root shell. The root shell
// shows the booting line until the state is ready, then the home screen. The
// link gate (the lock gate of the root) shows the unlinked notice or the link check instead of the
// program, and otherwise hands the program to the app lock layer.
//
// Screens that other parts of the program make are `RootScreens` members;
// an empty one shows a page that says the screen is not there yet.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "core/runtime/clock.h"

namespace zenfa {

class AppState;
struct BootFailedChoices;

struct RootScreens {
    using Make = std::function<QWidget*(QWidget* parent)>;
    Make onboarding;  // the first-run flow; it calls `markOnboarded` when done
    Make home;        // the home screen with the chat lists
    Make moved;       // the notice of an installation that moved away
    Make unlinked;    // this computer's link to the phone has ended
    Make linkCheck;   // the link to the phone is being checked
    Make restore;     // the restore of a backup, opened from the boot failure
    // The app lock layer around the program (the lock screens build it).
    std::function<QWidget*(QWidget* child, QWidget* parent)> lockLayer;
    // The installation moved away and the current container is not quiet.
    std::function<bool(const AppState&)> movedAway;
    // The end of this computer's link to the phone, and whether it is being checked.
    std::function<bool()> deviceUnlinked;
    std::function<bool()> linkChecking;
};
RootScreens& rootScreens();

// Asks the host to close and open the program again; answers whether it went.
bool reopenApp();

enum class GateScreen { failed, splash, moved, onboarding, shell };
// What the onboarding gate shows for the state.
GateScreen gateScreenFor(const AppState& state, bool holdSplash);

// How the gates change their screen: between the gate's screens (440 ms),
// from the first run into the home screen (a cross-fade of 360 ms), and
// between the program and the link notices (320 ms). At once when motion is still.
enum class GateSwitch { screens, intoHome, link };
Millis durationOf(GateSwitch kind);
// The opacities of the leaving and the coming screen at `t` (0 to 1) of a switch.
struct GateFrame {
    double outOpacity = 0, inOpacity = 1;
};
GateFrame gateFrame(GateSwitch kind, double t);

enum class LinkGateScreen { unlinked, checking, app };
LinkGateScreen linkGateScreenNow();

class OnboardingGate : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kSplashHold{2500};

    explicit OnboardingGate(AppState& state, QWidget* parent = nullptr);
    GateScreen shown() const { return shown_; }
    QWidget* shownChild() const { return child_; }
    bool holdingSplash() const { return holdSplash_; }

    // Tests: the splash hold starts again with the next gate.
    static void resetSplashForTests();

private:
    void sync();
    void showScreen(GateScreen screen);
    BootFailedChoices failureChoices();

    AppState& state_;
    bool holdSplash_ = false;
    GateScreen shown_ = GateScreen::splash;
    QPointer<QWidget> child_;
    std::optional<std::string> shownError_;
    Timer splashTimer_;
};

class RootShell : public QWidget {
    Q_OBJECT
public:
    explicit RootShell(AppState& state, QWidget* parent = nullptr);
    bool showsHome() const { return homeEpoch_.has_value(); }
    QWidget* shownChild() const { return child_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    AppState& state_;
    QPointer<QWidget> child_;
    std::optional<std::int64_t> homeEpoch_;
    bool asked_ = false;
};

class LinkGate : public QWidget {
    Q_OBJECT
public:
    LinkGate(AppState& state, QWidget* child, QWidget* parent = nullptr);
    LinkGateScreen shown() const { return shown_; }
    // The link state changed.
    void sync();

private:
    QPointer<QWidget> app_;
    QPointer<QWidget> other_;
    LinkGateScreen shown_ = LinkGateScreen::app;
};

}  // namespace zenfa
