// The one application state: a change notifier that owns the ports and the
// state extensions. Extensions add behaviour only; the working state they
// share is declared here. Fields that other parts of the state own (session,
// lock, route, delivery) are plain values those parts set, and the route's
// decisions are hooks they install.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "app/engine/engine_ports.h"
#include "app/state/app_state_waits.h"
#include "app/state/link_view.h"
#include "core/util/json.h"

namespace zenfa {

class AppStateBoot;
class AppStateBridges;
class AppStateContacts;
class AppStateOutbox;
class AppStateRoute;
class AppStateReceive;
class VeskDb;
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
    AppStateReceive& receive() { return *receive_; }
    AppStateBoot& boot() { return *boot_; }
    class AppStateSession& session();  // made on first use
    AppStateOutbox& outbox();
    AppStateRoute& transport();
    class AppStateUpkeep& upkeep();  // made on first use
    class AppStateTyping& typing();  // made on first use
    class ContactJoins& contactJoins();  // made on first use
    class AppStatePairing& pairing();  // made on first use
    class AppStateDelivery& delivery();  // made on first use; holds the screen rules too
    class AppStateFiles& fileDrops();  // made on first use

    // The everyday database of this run (the data view's, made on first use; no I/O).
    VeskDb& everydayDb();

    // A peer's identity key was seen to change.
    void keyChanged() { notifyListeners(); }
    // The key of a per-container mark: the container id, a blank and the key.
    static std::string fullKey(const std::string& containerId, const std::string& key);
    // The decoded JSON of a text; none for a text that does not decode.
    static std::optional<Json> jsonOf(const std::optional<std::string>& value);

    // Boot and identity.
    bool onboardingDone = false;  // the secure key "onboarding_done" is "true"
    std::string bootStatus;       // the line under the boot splash
    bool ready = false;           // the gates show the application
    bool booting = false;         // a boot started (cleared when it fails or stops at "moved")
    std::optional<std::string> bootError;
    bool keyStoreStuck = false;  // the last boot failure was the key store not answering
    bool moved = false;          // the preference "moved.at" exists
    bool movedRead = false;      // the user chose to read on after a move
    std::string myId;
    std::string onion;
    bool identityRestored = false;
    // Own Ed25519 and X25519 private keys as hex; zero-filled when replaced
    // and when the state goes.
    struct MainKeys {
        std::string edPriv, xPriv;
    };
    std::optional<MainKeys> mainKeys;
    void setMainKeys(std::optional<MainKeys> keys);
    bool frontWaiting = false;  // the boot waits for the window in front
    Completer signalReady;      // the Signal bootstrap ended, boot stopped at "moved" or failed
    Completer containersOpened;

    // Sessions.
    std::int64_t sessionEpoch = 0;  // raised at every session switch; keys the home screen
    std::map<std::string, std::int64_t> chatRevs;

    // Polling and transport.
    bool relayPolling = false;
    bool onionDraining = false;
    std::map<std::string, std::int64_t> drainCounts;
    std::string deliveryMode = "always";
    bool inFront = false;
    bool torStopped = false;
    bool torUp = false;
    bool startCaught = true;
    std::string dataPath;
    std::string engineMode;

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

    // The joins of the running program to this state (kept for the state's life).
    std::shared_ptr<void> wiring;

signals:
    void changed();

private:
    VeskEngine* engine_;
    const AppIo io_;
    std::unique_ptr<AppStateBridges> bridges_;
    std::unique_ptr<AppStateContacts> contacts_;
    std::unique_ptr<AppStateReceive> receive_;
    std::unique_ptr<AppStateBoot> boot_;
    std::shared_ptr<class AppStateSession> session_;
    std::shared_ptr<AppStateOutbox> outbox_;
    std::shared_ptr<AppStateRoute> transport_;
    std::shared_ptr<class AppStateUpkeep> upkeep_;
    std::shared_ptr<class AppStateTyping> typing_;
    std::shared_ptr<class ContactJoins> contactJoins_;
    std::shared_ptr<class AppStatePairing> pairing_;
    std::shared_ptr<class AppStateDelivery> delivery_;
    std::shared_ptr<class AppStateFiles> fileDrops_;
};

// The lock state's stored quiet mark, given the value of "vesk.lock.state":
// JSON whose "q" is true; missing gives false, unreadable gives true.
bool quietMark(const std::optional<std::string>& mark);

}  // namespace zenfa
