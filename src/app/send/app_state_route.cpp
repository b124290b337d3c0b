#include "app/send/app_state_route.h"

#include <algorithm>
#include <exception>

#include "app/db/key_store_call.h"
#include "app/engine/vesk_engine.h"
#include "app/send/app_state_outbox.h"
#include "app/state/app_state.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {
std::int64_t wallNow() { return Clock::current().nowMs(); }
QCoro::Task<void> nothingToListen() { co_return; }
}  // namespace

AppStateRoute::AppStateRoute(AppState& state) : state_(state) {
    resubscribe = [] { return nothingToListen(); };
}

const std::string& AppStateRoute::sendMode() const { return state_.sendMode; }

// ---- send mode -------------------------------------------------------------

QCoro::Task<> AppStateRoute::loadSendMode() {
    const std::optional<std::string> stored = co_await keyStoreRead("send_mode");
    const std::string mode = stored && (*stored == "balanced" || *stored == "fast") ? "balanced" : "private";
    state_.sendMode = mode;
    if (mode != stored.value_or("private")) keyStoreEdit({{"send_mode", mode}});
    routeMergeNote = co_await keyStoreRead("route_merge_note");
    if (!routeMergeNote) {
        routeMergeNote = stored && (*stored == "balanced" || *stored == "fast") ? "due" : "done";
        keyStoreEdit({{"route_merge_note", *routeMergeNote}});
    }
    state_.notifyListeners();
}

bool AppStateRoute::routeMergeCardDue() const {
    return routeMergeNote == "due" && state_.sendMode == "balanced" && !inDecoyView();
}

void AppStateRoute::routeMergeCardSeen() {
    if (routeMergeNote == "done") return;
    routeMergeNote = "done";
    state_.notifyListeners();
    keyStoreEdit({{"route_merge_note", "done"}});
}

// Switches run one after another in call order.
struct AppStateRoute::ChainTurn {
    AppStateRoute* route;
    bool await_ready() {
        if (route->chainBusy_) return false;
        route->chainBusy_ = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> h) { route->chainWaiters_.push_back(h); }
    void await_resume() const {}
};

void AppStateRoute::leaveChain() {
    if (chainWaiters_.empty()) {
        chainBusy_ = false;
        return;
    }
    // The turn passes straight to the next switch.
    auto next = chainWaiters_.front();
    chainWaiters_.pop_front();
    next.resume();
}

QCoro::Task<> AppStateRoute::setSendMode(std::string mode) {
    mode = routeOf(mode);
    if (routeMergeNote == "due") routeMergeCardSeen();
    co_await ChainTurn{this};
    std::exception_ptr failure;
    try {
        co_await _switchSendMode(mode);
    } catch (const std::exception& e) {
        failure = std::current_exception();
        trace(std::string("mode: ") + e.what());
    }
    leaveChain();
    if (failure) std::rethrow_exception(failure);
}

std::string AppStateRoute::_engineMode() {
    if (!lastEngineMode) {
        std::string answer;
        try {
            answer = state_.engine().transportMode();
        } catch (const std::exception&) {
            answer.clear();
        }
        lastEngineMode = answer == "private" || answer == "balanced" || answer == "fast" ? routeOf(answer) : "private";
    }
    return *lastEngineMode;
}

QCoro::Task<> AppStateRoute::_switchSendMode(std::string mode) {
    routeUpAt.reset();
    if (mode != "private") typingClear();
    co_await keyStoreWrite("send_mode", mode);
    if (_engineMode() == mode) {
        if (state_.sendMode != mode) {
            state_.sendMode = mode;
            state_.notifyListeners();
        }
        if (!listenShort) co_return;
    } else {
        fastDownSince.reset();
        fallbackShown = false;
        _newTorTry();
        state_.engine().setTransportMode(mode);
        lastEngineMode = mode;
        state_.engine().nostrInit(relaysFor(mode));
        state_.sendMode = mode;
        state_.notifyListeners();
    }
    co_await _moveListeners(mode);
}

QCoro::Task<> AppStateRoute::_moveListeners(std::string mode) {
    try {
        co_await resubscribe();
        listenShort = false;
        trace("mode: " + mode + ", relays rebuilt");
    } catch (const std::exception& e) {
        listenShort = true;
        trace("mode: " + mode + ", runners not moved (" + exceptionTypeName(e) + ")");
    }
}

void AppStateRoute::_newTorTry() {
    freshTry_ = true;
    typingFreshRoute();
}

void AppStateRoute::_newRoute() {
    _newTorTry();
    routeUpAt.reset();
    settleTicks = 15;
}

// ---- readiness ---------------------------------------------------------------

bool AppStateRoute::torReady() const {
    if (state_.sendMode != "private") return true;
    if (!line_.usable) return false;
    return torUp(line_.status);
}

bool AppStateRoute::servicesReady() const {
    if (torAsleep()) return false;
    if (!torUp(line_.status)) return false;
    if (state_.sendMode == "private") return line_.usable;
    return true;
}

// ---- status intake -----------------------------------------------------------

TorState AppStateRoute::takeTorStatus(const std::string& text) {
    const std::int64_t t = wallNow();
    statusSeen = true;
    const bool freshLine = std::exchange(freshTry_, false);
    if (freshLine) {
        bestPct_ = -1;
        progressAt = t;
    }
    const TorLine parsed = parseTorLine(text);
    bool changed = false;
    if (!(parsed == line_)) {
        changed = true;
        if (parsed.generation != line_.generation && settleTicks > 0) {
            settleTicks = 0;
            routeUpAt.reset();
        }
        line_ = parsed;
        state_.torStatus = torStateWord(parsed.status);
        state_.routeGood = parsed.usable;
        if (!torReady()) state_.outbox().routeSeen = false;
        noteTryProgress(t);
    }
    if (freshLine) notReadySince = torReady() ? std::nullopt : std::optional<std::int64_t>(t);
    if (settleTicks > 0) --settleTicks;
    const bool privateUp = state_.sendMode == "private" && line_.usable && torUp(line_.status);
    if (netDetailOnline == false && privateUp) {
        // Tor being up outweighs a platform that says offline.
        netDetailOnline.reset();
        noteOnline(true);
    }
    if (privateUp) {
        routeUpAt = t;
        if (!routeEverUp) {
            routeEverUp = true;
            changed = true;
        }
    }
    if (state_.sendMode == "private" && !torAsleep() && torUp(line_.status) && !torUpOnce && !inDecoyView()) {
        torUpOnce = true;
        keyStoreEdit({{"tor_up_once", "1"}});
    }
    const Hints hints = hintsAt(t);
    if (lastHints != hints) {
        lastHints = hints;
        changed = true;
    }
    if (changed) state_.notifyListeners();
    return line_.status;
}

void AppStateRoute::noteTryProgress(std::int64_t t) {
    try {
        const Json tx = state_.engine().transportState();
        if (tx.is_object() && tx.contains("relays")) _noteRelayHealth(tx["relays"], t);
    } catch (const std::exception&) {
        // a sample that fails is skipped
    }
    if (bestPct_ < line_.percent) {
        bestPct_ = line_.percent;
        progressAt = t;
    }
    if (torReady()) {
        notReadySince.reset();
        bestPct_ = -1;
    } else if (!notReadySince) {
        notReadySince = t;
    }
}

void AppStateRoute::_noteRelayHealth(const Json& relays, std::int64_t t) {
    const bool listed = relays.is_array() && !relays.empty();
    bool anyAnswered = false, anyHealthy = false;
    if (relays.is_array()) {
        for (const Json& entry : relays) {
            if (!entry.is_object()) {
                anyHealthy = true;
                continue;
            }
            if (entry.value("up", Json(false)) == Json(true)) anyAnswered = true;
            const Json fails = entry.value("fails", Json(0));
            const bool noFails = !fails.is_number() || static_cast<std::int64_t>(fails.get<double>()) == 0;
            if (entry.value("backup", Json(false)) != Json(true) && noFails &&
                entry.value("benched", Json(false)) != Json(true))
                anyHealthy = true;
        }
    }
    if (anyAnswered) relayUpAt = t;
    const std::optional<bool> was = relaysUp;
    if (listed) relaysUp = anyAnswered;
    if (anyAnswered && was == false) state_.outbox().outboxRouteBack();
    if (state_.sendMode != "balanced" || !listed || anyHealthy) {
        fastDownSince.reset();
        return;
    }
    if (!fastDownSince) fastDownSince = t;
}

void AppStateRoute::sampleRelayHealth() {
    const std::int64_t t = wallNow();
    const bool wasDown = fastDownSince.has_value();
    try {
        const Json tx = state_.engine().transportState();
        if (tx.is_object() && tx.contains("relays")) _noteRelayHealth(tx["relays"], t);
    } catch (const std::exception&) {
    }
    const bool shown = suggestPrivateFallbackAt(t);
    if (shown != fallbackShown || wasDown != fastDownSince.has_value()) {
        fallbackShown = shown;
        state_.notifyListeners();
    }
}

bool AppStateRoute::suggestPrivateFallbackAt(std::int64_t t) const {
    return !relayHintOff && state_.sendMode == "balanced" && online && !netLimited && fastDownSince &&
           (t - *fastDownSince) / 1000 > 90;
}

// ---- connectivity ----------------------------------------------------------

void AppStateRoute::connectivityEvent(std::vector<std::string> kinds) {
    const bool anyKind = std::any_of(kinds.begin(), kinds.end(), [](const std::string& k) { return k != "none"; });
    std::sort(kinds.begin(), kinds.end());
    std::string names;
    for (const auto& k : kinds) names += (names.empty() ? "" : ",") + k;
    state_.engine().connectivitySeen(anyKind);
    std::optional<bool> flip;
    if (netKinds && !(anyKind == platformOnline && names == *netKinds)) flip = anyKind;
    platformOnline = anyKind;
    netKinds = names;
    if (flip == true) networkMoved();
    if (flip == false) state_.engine().networkChanged(false);
    noteOnline(netDetailOnline.value_or(anyKind));
}

void AppStateRoute::netDetailEvent(const std::string& text) {
    netDetail = text;
    state_.engine().networkDetail(text);
    std::optional<bool> on;
    std::optional<std::int64_t> net;
    bool limited = false;
    try {
        const Json detail = Json::parse(text);
        if (detail.is_object()) {
            if (detail.contains("on") && detail["on"].is_boolean()) on = detail["on"].get<bool>();
            if (detail.contains("net") && detail["net"].is_number_integer()) net = detail["net"].get<std::int64_t>();
            limited = detail.contains("limited") && detail["limited"] == Json(true);
        }
    } catch (const std::exception&) {
        on.reset();
    }
    if (!on) return;
    const bool nowLimited = limited && *on;
    if (nowLimited != netLimited) {
        netLimited = nowLimited;
        state_.notifyListeners();
    }
    netDetailOnline = on;
    const std::optional<std::int64_t> oldNet = netId;
    netId = *on ? net : std::nullopt;
    const bool moved = *on && oldNet && net && *oldNet != *net;
    if (*on != online) {
        if (*on) networkMoved();
        noteOnline(*on);
    } else if (moved) {
        networkMoved();
    }
}

void AppStateRoute::noteOnline(bool isOnline) {
    if (isOnline == online) return;
    online = isOnline;
    state_.networkOnline = isOnline;
    fastDownSince.reset();
    const std::int64_t t = wallNow();
    if (isOnline) {
        const std::optional<std::int64_t> was = std::exchange(offlineAt, std::nullopt);
        if (was && t - *was >= 5'000) routeUpAt.reset();
        if (!was || t - *was >= 60'000) {
            // Held sends try again at once after a long time offline.
            state_.outbox().forgetBackOff();
            state_.outbox().ports().clearAckRetries();
        }
        if (notReadySince) notReadySince = t;
        state_.outbox().routeSeen = false;
    } else {
        offlineAt = t;
    }
    state_.notifyListeners();
}

void AppStateRoute::networkMoved() {
    state_.outbox()._needRouteUp();
    state_.engine().networkChanged(true);
    _newTorTry();
    state_.outbox().outboxRouteBack();
}

void AppStateRoute::flushOnRouteUp() {
    if (linkUp() && !state_.outbox().routeSeen) state_.outbox().outboxRouteBack();
}

}  // namespace zenfa

namespace zenfa {

// Made on first use, so the state's own start-up order is untouched.
AppStateRoute& AppState::transport() {
    if (!transport_) transport_ = std::make_shared<AppStateRoute>(*this);
    return *transport_;
}

}  // namespace zenfa
