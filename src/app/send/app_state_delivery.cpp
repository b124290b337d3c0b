#include "app/send/app_state_delivery.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <regex>

#include "app/engine/engine_answers.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/send/app_state_screen.h"
#include "app/state/app_state.h"
#include "app/state/app_state_bridges.h"
#include "core/runtime/channels.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/store/key_store.h"

namespace zenfa {

namespace {
constexpr Millis kSleepTick{30'000};
constexpr std::int64_t kSleepAfterSecs = 90;
constexpr std::int64_t kSleepAnywaySecs = 600;
constexpr Millis kWakeRetry{15'000};
constexpr std::int64_t kSleepRetryFirstMs = 30'000;
constexpr std::int64_t kSleepRetryMaxMs = 600'000;

const std::string kAlways = "always";

bool torError(const std::string& answer) { return answer.rfind("error", 0) == 0; }

QCoro::Task<void> deliveryNothing() { co_return; }

// Runs a bool task and keeps its answer where the caller can read it.
QCoro::Task<void> deliveryKeep(QCoro::Task<bool> task, std::shared_ptr<bool> into) {
    *into = co_await std::move(task);
}

// Waits for `task` at most `limit`; false when it did not end in time or failed.
QCoro::Task<bool> deliveryWithin(QCoro::Task<bool> task, Millis limit) {
    auto answer = std::make_shared<bool>(false);
    auto waiting = awaitWithin(deliveryKeep(std::move(task), answer), limit, [](std::exception_ptr) {});
    const bool inTime = co_await std::move(waiting);
    co_return inTime && *answer;
}

std::int64_t relayInt(const Json& map, const char* key) {
    if (!map.is_object()) return 0;
    auto it = map.find(key);
    if (it == map.end() || !it->is_number()) return 0;
    return it->is_number_integer() ? it->get<std::int64_t>() : static_cast<std::int64_t>(it->get<double>());
}

bool relayTrue(const Json& map, const char* key) {
    auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

std::int64_t keptTimeOf(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : 0;
}
}  // namespace

AppStateDelivery::AppStateDelivery(AppState& state) : state_(state), screen_(std::make_unique<AppStateScreen>(state)) {
    AppState* s = &state;
    ports.appFront = [s](bool front) { s->engine().appFront(front); };
    ports.torPaused = [s] { return s->engine().torPaused(); };
    ports.torCtl = [s](std::string symbol) { return s->engine().torCtlOnIsolate(std::move(symbol)); };
    ports.startListener = [s](std::string folder) { return s->engine().startListenerBg(std::move(folder)); };
    ports.nostrKick = [s] { return s->engine().nostrKick(); };
    ports.catchupState = [s] { return s->engine().catchupState(); };
    ports.checkInWindow = [s](bool open, int ago) { s->engine().checkInWindow(open, ago); };
    ports.transportState = [s] { return s->engine().transportState(); };
    ports.platform = [](const std::string& method, const Json& arguments) {
        return ChannelRegistry::instance().invoke("vesk/platform", method, arguments);
    };
    ports.listenedFirst = [s](Millis limit) { return s->receive().listenedFirst(limit); };
    ports.typingClear = [s] { s->transport().typingClear(); };
    ports.tidy = [] { return deliveryNothing(); };
    ports.routeBack = [s] { s->outbox().outboxRouteBack(); };
    ports.retryStuckAuto = [s] { s->bridges().retryStuckAuto(); };
    ports.needRouteUp = [s] { s->outbox()._needRouteUp(); };
    ports.askForMissingSlices = [s] { return s->outbox().askForMissingSlices(true); };
    ports.torReady = [s] { return s->transport().torReady(); };
    ports.queued = [s] { return s->outbox().queued(); };
    ports.everydayHeld = [s] { return s->outbox().everydayHeld(); };
    ports.wipeBegun = [s] { return s->wipeBegun; };
    ports.computer = [] { return true; };  // this program is the computer build
    ports.onionOfStart = [](const std::string& start) { return onionOfStart(start); };
    ports.setOnion = [s](const std::string& onion) { s->onion = onion; };
    ports.prefs = [] { return preferencesStore(); };

    history_.hooks.deliveryMode = [this] { return state_.deliveryMode; };
    history_.hooks.wipeBegun = [this] { return ports.wipeBegun(); };
    history_.hooks.quiet = [this] { return ports.quiet(); };
    history_.hooks.writeDeliveryBeat = [this](std::int64_t at) { storePrefs({{"delivery_heartbeat", std::to_string(at)}}); };
}

AppStateDelivery::~AppStateDelivery() { *alive_ = false; }

void AppStateDelivery::storePrefs(std::vector<std::pair<std::string, std::string>> values) {
    std::shared_ptr<KeyStore> store = ports.prefs ? ports.prefs() : nullptr;
    if (!store) return;
    auto job = [store, values = std::move(values)] {
        try {
            for (const auto& [key, value] : values) store->write(key, value);
        } catch (const std::exception&) {
            // a failed store ends silently
        }
        return true;
    };
    runDetached([](auto job) -> QCoro::Task<> {
        auto writing = runOnWorker(std::move(job));
        co_await std::move(writing);
    }(std::move(job)));
}

// ---------------------------------------------------------------- the mode

// `left`: the caller already turned the old helper off. No helper app is ever
// registered on the computer, so leaving one has nothing to turn off here.
QCoro::Task<> AppStateDelivery::setDeliveryMode(std::string mode, bool /*left*/) {
    if (mode == state_.deliveryMode) co_return;
    if (ports.computer() && mode != kAlways) {
        trace("delivery: the computer keeps the mode always");
        co_return;
    }
    state_.deliveryMode = mode;
    storePrefs({{"delivery_mode", state_.deliveryMode}});
    try {
        ports.platform("applyDeliveryMode", Json());
    } catch (const std::exception& e) {
        trace(std::string("delivery: platform did not take the mode: ") + e.what());
    }
    if (state_.deliveryMode == kAlways) {
        sleepCheck_.reset();
        auto waking = _torWake();
        co_await std::move(waking);
    } else if (!state_.inFront) {
        _scheduleSleep();
    }
    history_._startHeartbeat();
    state_.notifyListeners();
}

QCoro::Task<bool> AppStateDelivery::useHelper(std::string) { co_return false; }
QCoro::Task<bool> AppStateDelivery::useGoogle() { co_return false; }
QCoro::Task<int> AppStateDelivery::_helperRound() { co_return 0; }

// ---------------------------------------------------------------- front and back

const std::string& AppStateDelivery::deliveryMode() const { return state_.deliveryMode; }
bool AppStateDelivery::inFront() const { return state_.inFront; }
bool AppStateDelivery::torAsleep() const { return state_.torStopped; }
const std::string& AppStateDelivery::engineFolder() const { return state_.dataPath; }

void AppStateDelivery::appInFront(bool front) {
    state_.inFront = front;
    // The lifecycle report comes from the window: a neighbour that fails is noted, never passed on.
    const auto guarded = [](const char* what, const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            traceFailure("delivery", what, e);
        }
    };
    guarded("engine not told", [this, front] { ports.appFront(front); });
    if (!front) {
        guarded("typing not cleared", ports.typingClear);
        guarded("not tidied", [this] {
            runDetached(ports.tidy(), [](std::exception_ptr e) { trace(failureNote("delivery", "not tidied", e)); });
        });
    } else {
        guarded("outbox not started", ports.routeBack);
        guarded("network not rechecked", ports.recheckNetwork);
        guarded("bridge not retried", ports.retryStuckAuto);
    }
    if (state_.deliveryMode != kAlways) {
        if (front) {
            sleepCheck_.reset();
            runDetached([](AppStateDelivery* self) -> QCoro::Task<> {
                auto waking = self->_torWake();
                const bool woke = co_await std::move(waking);
                if (woke) self->ports.retryStuckAuto();
            }(this), [](std::exception_ptr e) { trace(failureNote("delivery", "tor not woken", e)); });
        } else {
            _scheduleSleep();
        }
    } else if (front) {
        guarded("route not rechecked", ports.backInFront);
    }
}

void AppStateDelivery::_scheduleSleep() {
    sleepCheck_ = std::make_unique<Timer>();
    secsInBack_ = 0;
    sleepCheck_->start(kSleepTick, true, [this] {
        secsInBack_ += kSleepTick.count() / 1000;
        if (state_.inFront || state_.deliveryMode == kAlways) {
            sleepCheck_->stop();
            return;
        }
        const bool busy = ports.queued() > 0 || ports.mediaSending() || checkingIn;
        if (secsInBack_ >= kSleepAfterSecs && (!busy || secsInBack_ >= kSleepAnywaySecs)) {
            sleepCheck_->stop();
            runDetached(_torSleep(), [](std::exception_ptr e) { trace(failureNote("delivery", "tor not stopped", e)); });
        }
    });
}

bool AppStateDelivery::sleepCheckRunning() const { return sleepCheck_ && sleepCheck_->isActive(); }
bool AppStateDelivery::sleepRetryPending() const { return sleepRetry_ && sleepRetry_->isActive(); }
bool AppStateDelivery::wakeRetryPending() const { return wakeRetry_ && wakeRetry_->isActive(); }

QCoro::Task<bool> AppStateDelivery::_torInTurn(std::function<QCoro::Task<bool>()> operation) {
    Completer before = torTail_;
    Completer mine;
    torTail_ = mine;
    co_await before;
    std::exception_ptr failure;
    bool answer = false;
    try {
        auto running = operation();
        answer = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    mine.complete();
    if (failure) std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<> AppStateDelivery::_torSleep() {
    auto stopping = _torInTurn([this] { return sleepInTurn(); });
    co_await std::move(stopping);
}

QCoro::Task<bool> AppStateDelivery::_torWake() {
    auto waking = _torInTurn([this] { return wakeInTurn(); });
    co_return co_await std::move(waking);
}

QCoro::Task<bool> AppStateDelivery::sleepInTurn() {
    if (ports.wipeBegun() || state_.inFront) co_return true;
    wakeRetry_.reset();
    sleepRetry_.reset();
    if (state_.torStopped && ports.torPaused()) co_return true;
    state_.torStopped = state_.torSleptByDelivery = true;
    auto stopping = ports.torCtl("VeskTorStop");
    const std::string answer = co_await std::move(stopping);
    trace("delivery: tor stopped (" + answer + ")");
    if (torError(answer))
        _sleepLater();
    else
        sleepTries_ = 0;
    state_.notifyListeners();
    co_return true;
}

void AppStateDelivery::_sleepLater() {
    const int doublings = std::min(sleepTries_, 5);
    const std::int64_t delay = std::min(kSleepRetryFirstMs << doublings, kSleepRetryMaxMs);
    ++sleepTries_;
    sleepRetry_ = std::make_unique<Timer>();
    sleepRetry_->start(Millis(delay), false, [this] {
        if (!state_.torStopped || ports.wipeBegun() || state_.inFront || state_.deliveryMode == kAlways) return;
        runDetached(_torSleep(), [](std::exception_ptr e) { trace(failureNote("delivery", "tor not stopped", e)); });
    });
}

QCoro::Task<bool> AppStateDelivery::wakeInTurn() {
    wakeRetry_.reset();
    sleepRetry_.reset();
    sleepTries_ = 0;
    if (!state_.torStopped) co_return true;
    auto resuming = ports.torCtl("VeskTorResume");
    const std::string answer = co_await std::move(resuming);
    if (torError(answer)) {
        trace("delivery: tor would not wake: " + answer);
        _wakeLater();
        co_return false;
    }
    state_.torStopped = state_.torSleptByDelivery = false;
    auto starting = ports.startListener(state_.dataPath);
    const std::string start = co_await std::move(starting);
    if (start.empty() || torError(start)) {
        trace("delivery: tor did not start: " + start);
        co_return false;
    }
    ports.setOnion(ports.onionOfStart(start));
    state_.notifyListeners();
    co_return true;
}

void AppStateDelivery::_wakeLater() {
    wakeRetry_ = std::make_unique<Timer>();
    wakeRetry_->start(kWakeRetry, false, [this] {
        if (!state_.torStopped || ports.wipeBegun() || !(state_.inFront || state_.deliveryMode == kAlways)) return;
        runDetached([](AppStateDelivery* self) -> QCoro::Task<> {
            auto waking = self->_torWake();
            co_await std::move(waking);
        }(this));
    });
}

// ---------------------------------------------------------------- drain runs

QCoro::Task<int> AppStateDelivery::drainNow(std::optional<std::int64_t> ago, bool up, std::string why) {
    std::optional<std::int64_t> wokeAt;
    if (ago) wokeAt = now() - *ago;
    for (int i = 0; i < 80 && state_.dataPath.empty(); ++i) co_await sleepFor(Millis(500));
    if (state_.deliveryMode != kAlways && (state_.torStopped || !state_.inFront)) {
        auto checking = checkIn(wokeAt, why);
        const int answer = co_await std::move(checking);
        co_return answer;
    }
    const std::int64_t lastListen = history_.record().lastListen;
    const std::int64_t runSince = history_.pollRunSince();
    const std::int64_t t = now();
    if (state_.deliveryMode == kAlways && up && ports.torReady() && lastListen > 0 && t - lastListen < 10'000 && runSince > 0 &&
        t - runSince >= 120'000)
        co_return 0;
    auto listening = ports.listenedFirst(Millis(30'000));
    co_await std::move(listening);
    const std::int64_t drainBefore = history_.record().lastDrain;
    ports.needRouteUp();
    try {
        ports.nostrKick();
    } catch (const std::exception& e) {
        trace(std::string("drainNow: kick: ") + e.what());
    }
    for (int i = 1; i <= 20; ++i) {
        co_await sleepFor(Millis(1000));
        if (i >= 4 && history_.record().lastDrain != drainBefore) break;
    }
    const bool drained = history_.record().lastDrain != drainBefore;
    trace(std::string("drainNow: drained=") + (drained ? "true" : "false"));
    co_return drained ? 1 : 0;
}

QCoro::Task<int> AppStateDelivery::checkIn(std::optional<std::int64_t> wokeAt, std::string why) {
    if (checkingIn) {
        if (why == "push") knockAgain_ = true;
        co_return 0;
    }
    checkingIn = true;
    state_.outbox().checkingIn = true;
    const std::int64_t start = now();
    std::int64_t t0 = start;
    if (wokeAt && *wokeAt <= start && *wokeAt >= start - 600'000) t0 = *wokeAt;
    const std::int64_t drainBefore = history_.record().lastDrain;
    const bool wasAsleep = state_.torStopped;
    const bool window = wasAsleep && !state_.inFront;
    if (window) {
        try {
            ports.checkInWindow(true, static_cast<int>(std::clamp<std::int64_t>((start - t0) / 1000, 0, 600)));
        } catch (const std::exception&) {
        }
    }
    std::string how = "started";
    std::exception_ptr failure;
    std::string ending;
    try {
        auto body = checkInBody(t0, why, drainBefore, how);
        ending = co_await std::move(body);
    } catch (...) {
        failure = std::current_exception();
    }
    auto closing = endCheckIn(wasAsleep, window, t0, why, failure ? how : ending);
    co_await std::move(closing);
    if (failure) std::rethrow_exception(failure);
    co_return ending.rfind("ok", 0) == 0 && history_.record().lastDrain != drainBefore ? 1 : 0;
}

// Answers the ending word; `how` follows the word reached so far.
QCoro::Task<std::string> AppStateDelivery::checkInBody(std::int64_t t0, std::string why, std::int64_t,
                                                       std::string& how) {
    auto left = [this, t0](std::int64_t secs) { return std::max<std::int64_t>(0, t0 + secs * 1000 - now()); };
    if (left(90) < 5000) co_return "late";
    auto waking = deliveryWithin(_torWake(), Millis(left(90)));
    const bool woke = co_await std::move(waking);
    if (!woke) co_return "nowake";
    const std::int64_t tries = std::min<std::int64_t>(left(90) / 1000, 75);
    for (std::int64_t i = 0; i < tries && !ports.torReady(); ++i) co_await sleepFor(Millis(1000));
    if (!ports.torReady()) {
        how = "notready";
        trace("checkin(" + why + "): tor never became ready");
        co_return "notready";
    }
    auto listening = deliveryWithin(ports.listenedFirst(Millis(std::min<std::int64_t>(left(95), 30'000))),
                                Millis(std::min<std::int64_t>(left(95), 30'000)));
    co_await std::move(listening);
    const bool late = left(105) == 0;
    std::string tail;
    if (late) {
        tail = "_late";
    } else {
        const auto before = ports.catchupState();
        ports.needRouteUp();
        try {
            ports.nostrKick();
        } catch (const std::exception& e) {
            trace(std::string("checkin: kick: ") + e.what());
        }
        const std::int64_t kickAt = now();
        bool progress = false;
        int calm = 0;
        for (;;) {
            const auto reading = ports.catchupState();
            if (reading.second > before.second) progress = true;
            calm = progress && reading.first == 0 ? calm + 1 : 0;
            if (calm >= 4) break;
            if (!progress && reading.first == 0 && (now() - kickAt) / 1000 >= 45) {
                tail = "_norelay";
                break;
            }
            if (left(120) == 0) {
                tail = "_capped";
                break;
            }
            co_await sleepFor(Millis(1000));
        }
    }
    lastRelays_ = _relayCatchupData();
    if (tail == "_norelay") co_return "norelay";
    co_await sleepFor(Millis(2000));
    if (!late) {
        auto asking = awaitWithin(ports.askForMissingSlices(), Millis(3000), [](std::exception_ptr) {});
        co_await std::move(asking);
    }
    for (int i = 0; i < 5 && ports.queued() > 0 && !ports.everydayHeld(); ++i) co_await sleepFor(Millis(1000));
    if (late) co_return "late";
    if (left(120) >= 5000) {
        auto round = deliveryWithin(
            [](AppStateDelivery* self) -> QCoro::Task<bool> {
                auto r = self->_helperRound();
                co_await std::move(r);
                co_return true;
            }(this),
            Millis(std::min<std::int64_t>(left(120), 40'000)));
        co_await std::move(round);
    }
    const std::string word = "ok" + (tail == "_capped" ? std::string("_capped") : std::string());
    lastCheck_ = now();
    std::vector<std::pair<std::string, std::string>> kept{{"delivery_last_check", std::to_string(lastCheck_)}};
    if (why == "push") {
        lastWake_ = lastCheck_;
        kept.emplace_back("delivery_last_wake", std::to_string(lastWake_));
    }
    storePrefs(std::move(kept));
    trace("checkin(" + why + "): done in " + std::to_string((now() - t0) / 1000) + "s");
    co_return word;
}

QCoro::Task<> AppStateDelivery::endCheckIn(bool wasAsleep, bool window, std::int64_t t0, std::string why,
                                           std::string how) {
    if (wasAsleep && !state_.inFront && state_.deliveryMode != kAlways) {
        auto sleeping = awaitWithin(_torSleep(), Millis(6000), [](std::exception_ptr) {});
        co_await std::move(sleeping);
    }
    if (window) {
        try {
            ports.checkInWindow(false, 0);
        } catch (const std::exception&) {
        }
    }
    checkingIn = false;
    state_.outbox().checkingIn = false;
    if (knockAgain_) {
        knockAgain_ = false;
        ports.knockAgain();
    }
    Json record = Json::object();
    record["how"] = how;
    record["secs"] = (now() - t0) / 1000;
    record["why"] = why;
    lastHow_ = record.dump();
    lastTried_ = now();
    storePrefs({{"delivery_last_how", lastHow_},
                {"delivery_last_relays", lastRelays_},
                {"delivery_last_tried", std::to_string(lastTried_)}});
    state_.notifyListeners();
}

std::string AppStateDelivery::_relayCatchupData() {
    try {
        const Json transport = ports.transportState();
        if (!transport.is_object() || !transport.contains("relays") || !transport["relays"].is_array()) return "";
        static const std::regex scheme("^wss?://");
        Json list = Json::array();
        for (const Json& relay : transport["relays"]) {
            if (!relay.is_object() || !relayTrue(relay, "catchup_seen")) continue;
            std::string host = relay.contains("url") && relay["url"].is_string() ? relay["url"].get<std::string>() : "";
            host = std::regex_replace(host, scheme, "", std::regex_constants::format_first_only);
            host = host.substr(0, host.find('/'));
            Json item = Json::object();
            item["host"] = host;
            item["ms"] = relayInt(relay, "catchup_ms");
            item["long"] = relayTrue(relay, "catchup_long");
            item["dropped"] = relayTrue(relay, "catchup_dropped");
            item["connect_ms"] = relayInt(relay, "connect_ms");
            item["pages"] = relayInt(relay, "catchup_pages");
            item["events"] = relayInt(relay, "catchup_events");
            item["subs"] = relayInt(relay, "catchup_subs");
            item["held"] = relayInt(relay, "catchup_subs_dropped");
            list.push_back(std::move(item));
        }
        return list.empty() ? std::string() : list.dump();
    } catch (const std::exception&) {
        return "";
    }
}

std::string AppStateDelivery::lastCheckHow() const {
    if (history_._since(lastTried_) != 0) return lastHow_;
    return ports.quiet() ? std::string() : lastHow_;
}

QCoro::Task<> AppStateDelivery::_loadDeliveryTimes() {
    std::shared_ptr<KeyStore> store = ports.prefs ? ports.prefs() : nullptr;
    if (!store) co_return;
    struct Times {
        std::optional<std::string> check, wake, tried, how, relays;
        bool failed = false;
    };
    auto reading = runOnWorker([store] {
        Times t;
        try {
            t.check = store->read("delivery_last_check");
            t.wake = store->read("delivery_last_wake");
            t.tried = store->read("delivery_last_tried");
            t.how = store->read("delivery_last_how");
            t.relays = store->read("delivery_last_relays");
        } catch (const std::exception&) {
            t.failed = true;  // what was read stays
        }
        return t;
    });
    const Times t = co_await std::move(reading);
    if (t.check) lastCheck_ = keptTimeOf(t.check);
    if (t.wake) lastWake_ = keptTimeOf(t.wake);
    if (t.tried) lastTried_ = keptTimeOf(t.tried);
    if (t.how) lastHow_ = *t.how;
    if (t.relays) lastRelays_ = *t.relays;
}

// ---------------------------------------------------------------- the record

QCoro::Task<> AppStateDelivery::refreshFromDisk() {
    auto loading = history_.loadHeartbeat();
    co_await std::move(loading);
    auto times = _loadDeliveryTimes();
    co_await std::move(times);
    state_.notifyListeners();
}

QCoro::Task<> AppStateDelivery::_judgeLastRun() {
    // A killed run is judged only on a phone; the computer keeps no kill list.
    history_._startHeartbeat();
    co_return;
}

QCoro::Task<> AppStateDelivery::nudgeAnswered() {
    storePrefs({{"delivery_nudge_shown", "true"}});
    state_.notifyListeners();
    co_return;
}

std::optional<Json> AppStateDelivery::lastExit() const {
    if (ports.quiet()) return std::nullopt;
    try {
        Json answer = ports.platform("lastExit", Json());
        if (!answer.is_object()) return std::nullopt;
        Json out = Json::object();
        for (auto it = answer.begin(); it != answer.end(); ++it) out[it.key()] = it.value();
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> AppStateDelivery::processUptimeMs() const {
    try {
        Json answer = ports.platform("processUptimeMs", Json());
        if (answer.is_number_integer()) return answer.get<std::int64_t>();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<bool> AppStateDelivery::isBatteryExempt() const {
    try {
        Json answer = ports.platform("isBatteryExempt", Json());
        if (answer.is_boolean()) return answer.get<bool>();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Made on first use, like the outbox.
AppStateDelivery& AppState::delivery() {
    if (!delivery_) delivery_ = std::make_shared<AppStateDelivery>(*this);
    return *delivery_;
}

}  // namespace zenfa
