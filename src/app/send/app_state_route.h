// The route part of the application state: the send mode and its switches,
// the link state taken from the platform and the engine's status line, and
// the readiness tests every send asks (`torReady`, `linkUp`, `servicesReady`).
//
// Private mode never fails open: `torReady` holds there only while the last
// status line said Tor is up and its route usable, and a line that cannot be
// read says neither.
#pragma once

#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/send/tor_status.h"
#include "app/state/link_view.h"
#include "core/util/json.h"

namespace zenfa {

class AppState;

class AppStateRoute {
public:
    explicit AppStateRoute(AppState& state);

    // ---- send mode ---------------------------------------------------------
    const std::string& sendMode() const;
    QCoro::Task<> loadSendMode();
    // Queues a switch; completes when this switch has run, with its failure if it failed.
    QCoro::Task<> setSendMode(std::string mode);
    std::string relaysFor(const std::string& mode) const { return relayList(routeOf(mode)); }
    static std::string routeOf(const std::string& mode) { return mode == "fast" ? "balanced" : mode; }
    std::optional<std::string> lastEngineMode;
    std::optional<std::string> routeMergeNote;
    bool routeMergeCardDue() const;
    void routeMergeCardSeen();
    void _newTorTry();
    void _newRoute();
    // A new route, then the engine's reconnect; an answer that is an error
    // ends the settling count. The answer is passed on.
    QCoro::Task<std::string> reconnectNow();
    QCoro::Task<std::string> reconnectForWait();
    std::string _engineMode();
    bool listenShort = false;

    // What the neighbours supply: the relay list of a mode, listening again on
    // every key, clearing typing boards and typing back-offs, the decoy view.
    std::function<std::string(const std::string& mode)> relayList = [](const std::string&) { return std::string(); };
    // The file-drop hosts handed to the engine at start (label to address, as
    // JSON); none by default, and then drops fall back to message slices.
    std::function<std::string()> dropHosts = [] { return std::string(); };
    std::function<QCoro::Task<void>()> resubscribe;
    std::function<void()> typingClear = [] {};
    std::function<void()> typingFreshRoute = [] {};
    std::function<bool()> inDecoyView = [] { return false; };
    std::function<bool()> quiet = [] { return false; };
    std::function<bool()> torAsleep = [] { return false; };

    // ---- status intake ---------------------------------------------------
    TorState takeTorStatus(const std::string& line);
    TorState torStatus() const { return line_.status; }
    std::int64_t bootstrapPct() const { return line_.percent; }
    bool routeOk() const { return line_.usable; }
    std::int64_t routeGen() const { return line_.generation; }
    bool statusSeen = false;
    std::optional<std::int64_t> notReadySince, progressAt, routeUpAt;
    int settleTicks = 0;
    bool routeEverUp = false;
    bool torUpOnce = false;
    bool relayHintOff = false;
    std::optional<bool> relaysUp;
    std::optional<std::int64_t> relayUpAt, fastDownSince;
    bool fallbackShown = false;
    void sampleRelayHealth();
    void _noteRelayHealth(const Json& relays, std::int64_t now);
    bool suggestPrivateFallbackAt(std::int64_t t) const;

    // ---- hints for the home cards and the automatic bridges -----------------
    // Suggest bridges, suggest bridges off, first automatic start stuck.
    struct Hints {
        bool bridges = false, bridgesOff = false, firstAutoStuck = false;
        bool operator==(const Hints&) const = default;
    };
    std::optional<Hints> lastHints;
    // Set when the user dismissed the bridge hint in this run; the kept
    // dismissal is read by the bridge settings.
    bool bridgeHintOff = false;
    bool _torLooksBlockedAt(std::int64_t t) const;
    bool suggestBridgesAt(std::int64_t t) const;
    bool suggestBridgesOffAt(std::int64_t t) const;
    bool firstAutoStuckAt(std::int64_t t) const;
    Hints hintsAt(std::int64_t t) const { return {suggestBridgesAt(t), suggestBridgesOffAt(t), firstAutoStuckAt(t)}; }
    bool suggestBridges() const;
    bool suggestBridgesOff() const;
    bool firstAutoStuck() const;
    bool suggestPrivateFallback() const;
    bool autoPassRuns() const;
    bool autoStruggling() const;
    bool fastCaptive() const;
    bool captiveWait() const;
    void dismissBridgeHint();
    void dismissRelayHint();
    // The Tor status as screens show it, and the link summary they draw.
    TorState shownTorStatus() const;
    LinkView linkViewAt(std::int64_t t) const;
    LinkView linkView() const;

    // ---- connectivity -----------------------------------------------------
    bool online = true;
    bool platformOnline = true;
    std::optional<std::string> netKinds, netDetail;
    std::optional<bool> netDetailOnline;
    std::optional<std::int64_t> netId, offlineAt;
    bool netLimited = false;
    void connectivityEvent(std::vector<std::string> kinds);
    void netDetailEvent(const std::string& text);
    void noteOnline(bool isOnline);
    void networkMoved();
    void flushOnRouteUp();

    bool torReady() const;
    bool linkUp() const { return online && torReady(); }
    bool servicesReady() const;

private:
    struct ChainTurn;
    QCoro::Task<> _switchSendMode(std::string mode);
    QCoro::Task<> _moveListeners(std::string mode);
    void leaveChain();
    void noteTryProgress(std::int64_t now);

    AppState& state_;
    TorLine line_;
    bool freshTry_ = false;
    std::int64_t bestPct_ = -1;
    bool chainBusy_ = false;
    std::deque<std::coroutine_handle<>> chainWaiters_;
};

}  // namespace zenfa
