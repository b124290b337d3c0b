// What the home cards and the automatic bridges read of the route: whether
// Tor looks blocked, the bridge hints, the first automatic start that is
// stuck, and the captive-portal wait.
#include "app/db/key_store_call.h"
#include "app/engine/vesk_engine.h"
#include "app/engine/bridge_types.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/send/link_view_of.h"
#include "app/state/app_state.h"
#include "app/state/app_state_bridges.h"
#include "core/runtime/clock.h"

namespace zenfa {

namespace {
std::int64_t hintNow() { return Clock::current().nowMs(); }
constexpr std::int64_t kBlockedAfterS = 120;    // not ready this long
constexpr std::int64_t kNoProgressS = 90;       // and no bootstrap step this long
constexpr std::int64_t kBlockedBelowPct = 50;
constexpr std::int64_t kFirstStuckMs = 240'000;
}  // namespace

bool AppStateRoute::_torLooksBlockedAt(std::int64_t t) const {
    if (state_.sendMode != "private" || torReady()) return false;
    if (!notReadySince || (t - *notReadySince) / 1000 < kBlockedAfterS) return false;
    if (progressAt && (t - *progressAt) / 1000 < kNoProgressS) return false;
    return bootstrapPct() < kBlockedBelowPct;
}

bool AppStateRoute::suggestBridgesAt(std::int64_t t) const {
    return !bridgeHintOff && !state_.bridges().bridgeHintOff() && online && !inDecoyView() &&
           state_.bridges().setup().choice == BridgeChoice::direct && _torLooksBlockedAt(t);
}

bool AppStateRoute::suggestBridgesOffAt(std::int64_t t) const {
    const BridgeChoice choice = state_.bridges().setup().choice;
    return choice != BridgeChoice::auto_ && choice != BridgeChoice::direct && online && !inDecoyView() &&
           _torLooksBlockedAt(t);
}

bool AppStateRoute::firstAutoStuckAt(std::int64_t t) const {
    if (torUpOnce || state_.bridges().torUpOnce() || !online) return false;
    if (inDecoyView() || state_.sendMode != "private" || torReady()) return false;
    // Tor up but its route not usable yet: it is only waiting.
    if (!torAsleep() && torUp(line_.status)) return false;
    const BridgeStatus& report = state_.bridges().status();
    if (report.canSend || state_.bridges().setup().choice != BridgeChoice::auto_) return false;
    const std::string& phase = report.phase;
    if (phase == "no_internet" || phase == "offline" || phase == "paused" || phase == "captive") return false;
    if (phase == "exhausted") return true;
    return notReadySince && t - *notReadySince >= kFirstStuckMs;
}

bool AppStateRoute::suggestBridges() const { return suggestBridgesAt(hintNow()); }
bool AppStateRoute::suggestBridgesOff() const { return suggestBridgesOffAt(hintNow()); }
bool AppStateRoute::firstAutoStuck() const { return firstAutoStuckAt(hintNow()); }
bool AppStateRoute::suggestPrivateFallback() const { return suggestPrivateFallbackAt(hintNow()); }

bool AppStateRoute::autoPassRuns() const {
    const BridgeStatus& report = state_.bridges().status();
    return report.mode == "auto" && (report.phase == "trying" || report.phase == "asking");
}

bool AppStateRoute::autoStruggling() const {
    const BridgeStatus& report = state_.bridges().status();
    return state_.bridges().setup().choice == BridgeChoice::auto_ && !inDecoyView() && state_.sendMode == "private" &&
           (report.tryingAnother() || report.exhausted());
}

bool AppStateRoute::fastCaptive() const {
    return state_.sendMode == "balanced" && online && netLimited && fastDownSince.has_value();
}

bool AppStateRoute::captiveWait() const {
    if (inDecoyView()) return false;
    if (state_.sendMode == "private") return state_.bridges().status().phase == "captive";
    return fastCaptive();
}

void AppStateRoute::dismissBridgeHint() {
    bridgeHintOff = true;
    keyStoreEdit({{"bridge_hint_off", "1"}});
    state_.notifyListeners();
}

TorState AppStateRoute::shownTorStatus() const {
    // A computer linked to a phone never publishes an address of its own.
    const bool linked = state_.outbox().ports().linkedToPhone();
    return linked && line_.status == TorState::bootstrapped ? TorState::reachable : line_.status;
}

LinkView AppStateRoute::linkViewAt(std::int64_t t) const {
    LinkFacts f;
    f.startCaught = state_.startCaught;
    f.torWasUp = routeEverUp;
    f.sendMode = state_.sendMode;
    f.now = t;
    f.online = online;
    f.percent = bootstrapPct();
    f.relaysDownSince = fastDownSince;
    f.torStatus = shownTorStatus();
    f.torStartedAt = notReadySince;
    f.torReady = routeOk() && torUp(line_.status);
    f.lastTorReadyAt = routeUpAt;
    return linkViewOf(f);
}

LinkView AppStateRoute::linkView() const { return linkViewAt(hintNow()); }

QCoro::Task<std::string> AppStateRoute::reconnectNow() {
    _newRoute();
    auto asking = state_.engine().reconnectNow();
    std::string answer = co_await std::move(asking);
    if (answer.rfind("error", 0) == 0) settleTicks = 0;
    co_return answer;
}

QCoro::Task<std::string> AppStateRoute::reconnectForWait() {
    _newRoute();
    auto asking = state_.engine().reconnectForWait();
    std::string answer = co_await std::move(asking);
    if (answer.rfind("error", 0) == 0) settleTicks = 0;
    co_return answer;
}

void AppStateRoute::dismissRelayHint() {
    relayHintOff = true;
    state_.notifyListeners();
}

}  // namespace zenfa
