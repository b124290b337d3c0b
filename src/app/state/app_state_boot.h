// The boot of the application state: from nothing to running. It opens the
// everyday database, loads or makes the identity, fills the chat lists and
// marks the state ready for the root view; then it starts the Signal store,
// Tor and the engine listener, and the four periodic timers through which
// frames, onion arrivals and Tor status reach the program (the engine never
// calls back). Every tick does nothing once a wipe has begun.
//
// Steps that belong to other parts of the state (sessions, the outbox, the
// receive side, the route, delivery) are members of `BootSteps` that those
// parts fill; an empty member is skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/engine/engine_answers.h"
#include "core/runtime/clock.h"

namespace zenfa {

class AppState;
class VeskDb;
class VeskEngine;

struct BootSteps {
    using Step = std::function<QCoro::Task<>()>;

    // The native libraries, made ready before anything else; a failure ends
    // the boot. By default the state's engine and the shared Signal library.
    std::function<VeskEngine&()> engine;
    std::function<void()> signalLibrary;

    // --- the boot sequence ---
    // Started, not awaited, after the sweep of unused containers; then
    // `containersOpened` completes.
    Step openContainers;
    Step readDecoyMark;
    Step linkHoldAtStart;
    Step loadRouter;
    Step repairVaultMoves;  // a failure cuts the rest of the start-up tidy short
    // The per-database sweeps of the start-up tidy, given the cut-off (ms).
    std::function<QCoro::Task<>(std::int64_t cutOff)> dropGroupLeftovers;
    std::function<QCoro::Task<>(std::int64_t cutOff)> sweepUnnamedMedia;
    std::function<QCoro::Task<>(std::int64_t cutOff)> sweepUnnamedWallpapers;
    std::function<void(const std::string& uri, const std::string& how)> outsideLink;
    std::function<std::optional<std::string>()> initialLink;
    Step refreshContacts;
    Step refreshGroups;
    std::function<QCoro::Task<>(bool onboarded)> settleRequestPopups;
    Step signalBoot;  // by default the Signal bootstrap below
    Step afterSignal;  // when the Signal store is bootstrapped (lets held strangers in)
    Step startOutboxDrain;
    Step loadFileWaits;
    Step sweepMediaChunks;
    std::function<QCoro::Task<std::string>()> loadDeliveryMode;
    Step restoreDrafts;
    Step judgeLastRun;
    Step loadHelper;
    Step torAsLinked;
    // Starts the engine in a folder and answers its start text; by default the
    // engine's listener (the desktop start may wrap it).
    std::function<QCoro::Task<std::string>(std::string folder)> startEngineIn;
    std::function<void()> maybeRepoint;
    std::function<void()> initConnectivity;
    Step loadSendMode;  // and the own handle and avatar
    std::function<QCoro::Task<>(std::string mode)> setSendMode;
    std::function<std::string(const std::string& mode)> relaysFor;
    std::function<std::string()> dropHosts;
    // The stored file-drop hosts (else the deployment's); when set, it is the one source.
    std::function<QCoro::Task<std::string>()> loadDropHosts;
    Step loadPrefs;  // screen security, typing, heartbeat, first contact
    Step initNotifications;
    Step fillSearch;
    Step listenAtStart;

    // --- the ticks ---
    std::function<void()> beat;
    // Files the polled frames; fills `kept` (position to text) and answers
    // the failed positions.
    std::function<QCoro::Task<std::vector<int>>(const RelayPoll& poll, std::map<int, std::string>& kept)> receiveRelay;
    std::function<QCoro::Task<>(std::vector<std::string> frames)> receiveOnion;
    Step unseal;
    std::function<void()> sampleRelayHealth;
    std::function<void(bool caught)> takeStartCaught;
    // Takes the engine's status report and answers the status word ("off",
    // "starting", "bootstrapped", ...); by default the report as it came.
    std::function<std::string(const std::string& report)> takeTorStatus;
    std::function<void()> flushOnRouteUp;
    std::function<void()> autoRestartTick;
    Step unlistenOldBlocks;
    Step checkFirstListener;
    Step sendOpenersAgain;
    // Burns what is due (`full` once a minute) and answers how many went.
    std::function<QCoro::Task<int>(bool full)> sweepBurns;
    Step afterBurns;  // lists refreshed after a burn
    // Shows a toast on the root view (the view layer sets it).
    std::function<void(const std::string& text)> toast;
};

class AppStateBoot {
public:
    // Periods of the four timers.
    static constexpr Millis kStatusEvery{1000};
    static constexpr Millis kSweepEvery{5000};
    static constexpr Millis kOnionEvery{1000};
    static constexpr Millis kRelayEvery{1000};

    explicit AppStateBoot(AppState& state);
    ~AppStateBoot();
    AppStateBoot(const AppStateBoot&) = delete;
    AppStateBoot& operator=(const AppStateBoot&) = delete;

    BootSteps& steps() { return steps_; }

    // Boots now, or once the window is in front.
    void bootWhenWanted();
    // Runs the boot and turns any failure into the boot-failure state.
    QCoro::Task<> boot();
    // Clears the failure and boots again (the failure screen's retry).
    QCoro::Task<> retryBoot();
    // The window came to the front (a boot waiting for it goes on).
    void cameToFront();

    // The start-up tidy of the everyday database; `bootTime` in ms.
    QCoro::Task<> tidyAtStart(std::int64_t bootTime);

    // The Signal bootstrap over the live database; never raises.
    QCoro::Task<> bootSignal();
    // The bootstrap that boot started still runs.
    bool signalBooting() const { return signalBooting_; }

    // Bytes of a hexadecimal text, two digits a byte; a trailing odd digit is
    // ignored, and so is anything from the first pair that is not hex.
    static std::vector<std::uint8_t> hexDecode(const std::string& text);

    // What the timers share.
    struct TimerRecord {
        std::string dataDir;
        std::int64_t listenerStartAt = 0;
        std::int64_t onionRetryAt = 0;
        bool onionRetrying = false;
        std::int64_t healthTicks = 0;
        bool watchStart = true;
        bool traceSteps = false;
        std::int64_t watchTicks = 0;
        std::int64_t restartTicks = 0;
        std::int64_t burnFailures = 0;
        std::int64_t sweepTicks = 0;
    };
    const TimerRecord& timers() const { return record_; }
    bool timersRunning() const;

    // Completes when a relay poll that began after this call has ended.
    QCoro::Task<> relayDrained();

    // The ticks, as the timers run them.
    QCoro::Task<> relayPollTick();
    QCoro::Task<> onionDrainTick();
    void statusTick();
    QCoro::Task<> sweepTick();

private:
    QCoro::Task<> runBoot();
    QCoro::Task<> startTor(VeskEngine& engine);
    void startTimers(VeskEngine& engine);
    void restartListener(bool forOnion);
    VeskEngine& engine();
    VeskDb& live();

    AppState& state_;
    BootSteps steps_;
    TimerRecord record_;
    VeskEngine* engine_ = nullptr;
    bool signalBooting_ = false;
    struct Timers;
    std::unique_ptr<Timers> timers_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Files that a start-up tidy listed are still being shredded.
bool tidyShredding();

// True when work that ticks must stand still: a wipe has begun.
bool ticksStopped(const AppState& state);

// How the engine is started, and the folder it really works in. Plain until
// the computer's unlock puts its engine files in charge: the hook then starts
// the engine in a folder of its own, whatever folder was asked for.
using EngineStartOp = std::function<QCoro::Task<std::string>(std::string folder)>;
std::function<QCoro::Task<std::string>(EngineStartOp start)>& engineStartHook();
std::function<std::optional<std::string>(const std::string& folder)>& engineDirHook();
// `start(folder)`, or the hook with `start`; answers the start's text.
QCoro::Task<std::string> startEngineIn(std::string folder, EngineStartOp start);
// The hook's folder when it gives one, else `folder`.
std::string engineDir(const std::string& folder);

}  // namespace zenfa
