// The one application state: a change notifier that owns the ports and the
// state extensions. Only what the engine bridge needs is here so far; the
// fields below that other parts of the state own (session, lock, route,
// delivery) are plain values those parts set, and the route's decisions are
// hooks they install.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "app/engine/engine_ports.h"
#include "app/state/link_view.h"

namespace zenfa {

class AppStateBridges;
class AppStateContacts;
class VeskEngine;

class AppState : public QObject {
    Q_OBJECT
public:
    // Uses the global engine unless one is given (tests). Sets the global state.
    explicit AppState(VeskEngine* engine = nullptr);
    ~AppState() override;

    // The state made last, or null before one exists.
    static AppState* global();

    void notifyListeners() { emit changed(); }

    VeskEngine& engine() const;
    const AppIo& io() const { return io_; }
    AppStateBridges& bridges() { return *bridges_; }
    const AppStateBridges& bridges() const { return *bridges_; }
    AppStateContacts& contacts() { return *contacts_; }
    class AppStateSession& session();  // made on first use

    // Boot.
    bool onboardingDone = false;
    std::string bootStatus;
    bool ready = false;

    // Session and lock.
    bool decoyView = false;      // the decoy side is shown
    bool lockDecoyMode = false;  // the lock state is in its decoy mode
    bool locked = false;         // a lock is set up and the screen is locked
    bool vaultOpen = false;
    bool wipeBegun = false;  // a wipe of the app has begun: no more tidies
    // The lock state changed; runs the bridge listener once it is registered.
    void setLocked(bool nowLocked);

    // Route and delivery.
    std::string sendMode = "private";
    bool networkOnline = true;
    bool torSleptByDelivery = false;
    bool routeGood = false;
    std::string torStatus;  // "starting", "bootstrapped", "publishing", "reachable", or off

    struct RouteHooks {
        std::function<void()> newRoute = [] {};
        std::function<void()> typingBridgesMoved = [] {};
        std::function<bool()> autoStruggling = [] { return false; };
        std::function<bool()> captiveWait = [] { return false; };
        std::function<bool()> firstAutoStuck = [] { return false; };
        std::function<bool()> suggestBridgesOff = [] { return false; };
        std::function<bool()> suggestBridges = [] { return false; };
        // The link view taken at the current time.
        std::function<LinkView()> linkView = [] { return LinkView{}; };
    } route;

    // Tells the engine whether the decoy side is in use ("VeskSetDecoy",
    // looked up at each call; a missing function is ignored).
    std::function<void(bool)> tellEngineDecoy;

    // The lock listener of the bridge settings is registered (once per run).
    bool bridgesOnLockAdded = false;

signals:
    void changed();

private:
    VeskEngine* engine_;
    const AppIo io_;
    std::unique_ptr<AppStateBridges> bridges_;
    std::unique_ptr<AppStateContacts> contacts_;
    std::shared_ptr<class AppStateSession> session_;
};

// The lock state's stored quiet mark, given the value of "vesk.lock.state":
// JSON whose "q" is true; missing gives false, unreadable gives true.
bool quietMark(const std::optional<std::string>& mark);

}  // namespace zenfa
