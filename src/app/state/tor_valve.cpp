#include "app/state/tor_valve.h"

#include <algorithm>

#include "app/engine/vesk_engine.h"
#include "app/send/app_state_route.h"
#include "app/state/app_state.h"
#include "app/state/app_state_bridges.h"
#include "core/runtime/channels.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

std::function<std::vector<RunDatabase*>()>& databasesOfRun() {
    static std::function<std::vector<RunDatabase*>()> databases = [] { return std::vector<RunDatabase*>{}; };
    return databases;
}

void shutDatabases() {
    std::vector<RunDatabase*> closed;
    for (RunDatabase* db : databasesOfRun()()) {
        if (!db || std::find(closed.begin(), closed.end(), db) != closed.end()) continue;
        closed.push_back(db);
        try {
            db->close();
        } catch (const std::exception& e) {
            trace("restart: a database would not close (" + exceptionTypeName(e) + ")");
        }
    }
}

namespace {
bool platformSays(const char* channel, const char* method) {
    try {
        const Json answer = ChannelRegistry::instance().invoke(channel, method);
        return answer.is_boolean() && answer.get<bool>();
    } catch (...) {
        return false;
    }
}
}  // namespace

QCoro::Task<bool> restartQuietly() {
    if (!platformSays("vesk/restart", "arm")) co_return false;
    shutDatabases();
    co_return platformSays("vesk/restart", "end");
}

bool mediaMoving(const std::set<std::string>& outgoingInFlight,
                 const std::map<std::string, double>& incomingProgress, const std::set<std::string>& stalled) {
    if (!outgoingInFlight.empty()) return true;
    return std::any_of(incomingProgress.begin(), incomingProgress.end(),
                       [&](const auto& entry) { return !stalled.count(entry.first); });
}

QCoro::Task<std::string> TorValve::tryReconnect() {
    if (busy_) co_return "busy";
    const std::int64_t now = Clock::current().nowMs();
    if (lastReconnectMs_ && !lastFailed_ && now - *lastReconnectMs_ < 60'000) co_return "resting";
    busy_ = true;
    emit changed();
    std::string answer;
    try {
        answer = co_await callbacks_.reconnectByHand();
    } catch (...) {
        busy_ = false;
        emit changed();
        throw;
    }
    lastReconnectMs_ = Clock::current().nowMs();
    lastFailed_ = answer.rfind("error", 0) == 0;
    busy_ = false;
    emit changed();
    co_return answer;
}

QCoro::Task<> TorValve::tryRestart() {
    if (busy_ || restartBlocked()) co_return;
    co_await callbacks_.restart();
}

QCoro::Task<> TorValve::autoTry(bool linkUp, std::optional<std::int64_t> lostAtMs) {
    const std::int64_t now = Clock::current().nowMs();
    if (linkUp || !lostAtMs || now - *lostAtMs <= 90'000 || busy_) co_return;
    if (lastReconnectMs_ && *lastReconnectMs_ > *lostAtMs && !lastFailed_) co_return;  // one still waits
    if (lastAutoMs_ && now - *lastAutoMs_ <= 300'000) co_return;
    if (callbacks_.autoPassRunning()) co_return;
    lastAutoMs_ = now;
    busy_ = true;
    emit changed();
    std::string answer;
    try {
        answer = co_await callbacks_.autoReconnect();
    } catch (...) {
    }
    lastReconnectMs_ = Clock::current().nowMs();
    lastFailed_ = answer.rfind("error", 0) == 0;
    busy_ = false;
    emit changed();
}

namespace {
QCoro::Task<std::string> routeReconnect(bool forWait) {
    AppState* state = AppState::global();
    if (!state) co_return "error: no engine";
    auto asking = forWait ? state->transport().reconnectForWait() : state->transport().reconnectNow();
    co_return co_await std::move(asking);
}
}  // namespace

TorValve& torValve() {
    static TorValve valve(TorValve::Callbacks{
        [] { return routeReconnect(false); },
        [] { return routeReconnect(true); },
        []() -> QCoro::Task<> {
            platformSays("vesk/platform", "reopen");
            co_return;
        },
        [] { return false; },
        [] {
            const AppState* state = AppState::global();
            if (!state) return false;
            const BridgeStatus& s = state->bridges().status();
            return s.mode == "auto" && (s.phase == "trying" || s.phase == "asking");
        },
    });
    return valve;
}

}  // namespace zenfa
