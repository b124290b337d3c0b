// What the first-run flow asks of the rest of the program. `onboardingOpsFor`
// fills every entry from the application state; an entry that the state
// cannot answer yet keeps an honest default (no handle, no regeneration), and
// the program or a test replaces entries as they become available.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>

#include "app/contacts/handle_claimer.h"
#include "screens/identity/pair_views.h"

class QWidget;

namespace zenfa {

class AppState;
class DesktopRun;

struct OnboardingOps {
    bool desk = false;            // the computer's variant (desktop flag and a DesktopRun)
    DesktopRun* run = nullptr;    // the computer's tray and autostart settings
    std::function<std::string()> sessionId;  // three words joined by "-", or ""
    // A fresh identity in place of the current one; unset: "Try another" is not offered.
    std::function<QCoro::Task<void>()> regenerateIdentity;
    // Stores the built-in face as the user's avatar.
    std::function<QCoro::Task<void>(int face)> setMyAvatar;
    std::function<std::optional<std::string>()> myHandle;
    std::function<HandleClaimer::Ops()> claimerOps;
    std::function<std::string()> sendMode;
    std::function<bool()> skipDirect;  // direct Tor is blocked and bridges are in use
    std::function<QCoro::Task<void>(std::string mode)> setSendMode;
    std::function<QCoro::Task<void>(std::string mode)> setDeliveryMode;
    // The own invite link, "" while it is not ready, and its QR text.
    std::function<std::string()> inviteLink;
    std::function<std::string()> inviteQr;
    // Calls `changed` while `owner` lives whenever the state may have changed.
    std::function<void(QObject* owner, std::function<void()> changed)> watchState;
    // The pair-code views of the open identity; unset: pairing is not offered.
    std::function<PairCodePanel::Sources()> pairing;
    // Pushes a page over the flow; `closed` runs once when it has gone.
    std::function<void(QWidget* page, std::function<void()> closed)> openPage;
    // The restore page and (on the computer) the page that links this computer
    // to a phone; unset while the program has none, and then not offered.
    std::function<void()> openRestore, openLink;
    // The computer's start was asked to link this computer (read once per run).
    std::function<bool()> takeLinkNext;
    // The language choice of the welcome step's language row; unset: the
    // kit's language sheet, which changes the app language at once.
    std::function<void()> openLanguage;
    // The bridges sheet offered while Tor is not reachable; unset: not offered.
    std::function<void()> openBridges;
    // Onboarding is done: stored and told to the gate.
    std::function<QCoro::Task<void>()> markOnboarded;
};

OnboardingOps onboardingOpsFor(AppState& state);

// The page over the flow is given its close action: a page made through
// `openPage` calls it to leave.
using PageCloser = std::function<void()>;

}  // namespace zenfa
