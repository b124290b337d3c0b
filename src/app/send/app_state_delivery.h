// How the program keeps getting messages while it is not in front: the
// delivery mode, Tor's sleep and wake in the back, the platform's drain runs
// and check-ins, and the record of how alive the program has been.
//
// The computer keeps the mode "always": Tor never sleeps there and a drain
// run is always the light one. The helper-app paths exist but never complete
// (no helper app answers on the computer); the sleep, wake and check-in paths
// run whenever the mode is set to one that lets Tor sleep.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QCoroTask>

#include "app/send/run_history.h"
#include "app/session/completer.h"
#include "core/runtime/clock.h"
#include "core/util/json.h"

namespace zenfa {

class AppState;
class AppStateScreen;
class KeyStore;

// What the delivery part reaches outside itself. The defaults go to the
// state's engine, the "vesk/platform" channel, the route, the outbox and the
// preference store; tests replace them.
struct DeliveryPorts {
    // The engine.
    std::function<void(bool front)> appFront;
    std::function<bool()> torPaused;
    // A Tor control ("VeskTorStop", "VeskTorResume") on a worker; "error: timeout" after 70 s.
    std::function<QCoro::Task<std::string>(std::string symbol)> torCtl;
    // Starts the listener in a folder and answers its start text.
    std::function<QCoro::Task<std::string>(std::string folder)> startListener;
    std::function<std::string()> nostrKick;
    // (relay catch-ups running now, relay catch-ups finished so far)
    std::function<std::pair<std::int64_t, std::int64_t>()> catchupState;
    std::function<void(bool open, int ago)> checkInWindow;
    std::function<Json()> transportState;
    // A call on "vesk/platform"; throws when it fails or nobody answers.
    std::function<Json(const std::string& method, const Json& arguments)> platform;

    // The neighbours.
    std::function<QCoro::Task<bool>(Millis limit)> listenedFirst;
    std::function<void()> typingClear = [] {};
    std::function<QCoro::Task<void>()> tidy;
    std::function<void()> routeBack = [] {};
    std::function<void()> recheckNetwork = [] {};
    std::function<void()> retryStuckAuto = [] {};
    std::function<void()> backInFront = [] {};
    std::function<void()> needRouteUp = [] {};
    std::function<QCoro::Task<void>()> askForMissingSlices;
    std::function<bool()> torReady = [] { return true; };
    std::function<std::int64_t()> queued = [] { return std::int64_t{0}; };
    std::function<bool()> everydayHeld = [] { return false; };
    std::function<bool()> mediaSending = [] { return false; };
    std::function<bool()> wipeBegun = [] { return false; };
    std::function<bool()> quiet = [] { return false; };
    std::function<bool()> linked = [] { return false; };
    // The computer build: the mode stays "always".
    std::function<bool()> computer = [] { return true; };
    std::function<std::string(const std::string& start)> onionOfStart;
    std::function<void(const std::string& onion)> setOnion = [](const std::string&) {};
    // Asks the helper app to knock again (no helper app answers on the computer).
    std::function<void()> knockAgain = [] {};

    // The device-wide preference store; none keeps nothing.
    std::function<std::shared_ptr<KeyStore>()> prefs;
};

class AppStateDelivery {
public:
    explicit AppStateDelivery(AppState& state);
    ~AppStateDelivery();
    AppStateDelivery(const AppStateDelivery&) = delete;
    AppStateDelivery& operator=(const AppStateDelivery&) = delete;

    DeliveryPorts ports;
    RunHistory& history() { return history_; }
    AppStateScreen& screen() { return *screen_; }

    // ---- the delivery mode ------------------------------------------------
    // The mode, the front flag, Tor stopped and the engine's folder are the
    // state's own fields (the boot sets them first).
    const std::string& deliveryMode() const;
    QCoro::Task<> setDeliveryMode(std::string mode, bool left = false);
    // No helper app and no push service answer on the computer.
    QCoro::Task<bool> useHelper(std::string package);
    QCoro::Task<bool> useGoogle();
    QCoro::Task<int> _helperRound();
    bool helperOffered() const { return false; }
    bool helperGoneDue() const { return false; }
    bool helperGoneWasGoogle() const { return false; }
    bool helperRelayStopped() const { return false; }

    // ---- front and back, Tor's sleep and wake --------------------------------
    bool inFront() const;
    bool torAsleep() const;
    const std::string& engineFolder() const;
    void appInFront(bool front);
    void _scheduleSleep();
    QCoro::Task<> _torSleep();
    QCoro::Task<bool> _torWake();
    bool sleepCheckRunning() const;
    bool sleepRetryPending() const;
    bool wakeRetryPending() const;
    int sleepTries() const { return sleepTries_; }

    // ---- drain runs and check-ins ----------------------------------------------
    bool checkingIn = false;
    QCoro::Task<int> drainNow(std::optional<std::int64_t> ago, bool up, std::string why);
    QCoro::Task<int> checkIn(std::optional<std::int64_t> wokeAt, std::string why);
    std::string _relayCatchupData();
    QCoro::Task<> _loadDeliveryTimes();
    std::int64_t lastCheckAt() const { return history_._since(lastCheck_); }
    std::int64_t lastWakeAt() const { return history_._since(lastWake_); }
    std::int64_t lastCheckTriedAt() const { return history_._since(lastTried_); }
    std::string lastCheckHow() const;
    std::string lastCheckRelays() const { return ports.quiet() ? std::string() : lastRelays_; }
    bool knockAgainDue() const { return knockAgain_; }

    // ---- the record ------------------------------------------------------
    QCoro::Task<> refreshFromDisk();
    QCoro::Task<> _judgeLastRun();
    bool nudgeDue() const { return history_.nudgeDue(); }
    QCoro::Task<> nudgeAnswered();
    // Platform reads for the diagnostics page; none when the call fails.
    std::optional<Json> lastExit() const;
    std::optional<std::int64_t> processUptimeMs() const;
    std::optional<bool> isBatteryExempt() const;

private:
    struct Ending;
    QCoro::Task<std::string> checkInBody(std::int64_t t0, std::string why, std::int64_t drainBefore,
                                         std::string& how);
    QCoro::Task<> endCheckIn(bool wasAsleep, bool window, std::int64_t t0, std::string why, std::string how);
    // Runs after every earlier Tor operation has ended, whatever its ending.
    QCoro::Task<bool> _torInTurn(std::function<QCoro::Task<bool>()> operation);
    QCoro::Task<bool> sleepInTurn();
    QCoro::Task<bool> wakeInTurn();
    void _sleepLater();
    void _wakeLater();
    void storePrefs(std::vector<std::pair<std::string, std::string>> values);
    std::int64_t now() const { return Clock::current().nowMs(); }

    AppState& state_;
    RunHistory history_;
    std::unique_ptr<AppStateScreen> screen_;
    std::unique_ptr<Timer> sleepCheck_, sleepRetry_, wakeRetry_;
    std::int64_t secsInBack_ = 0;
    int sleepTries_ = 0;
    Completer torTail_ = Completer::completed();
    bool knockAgain_ = false;
    std::int64_t lastCheck_ = 0, lastWake_ = 0, lastTried_ = 0;
    std::string lastHow_, lastRelays_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
