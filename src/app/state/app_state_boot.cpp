#include "app/state/app_state_boot.h"

#include <algorithm>

#include <sodium.h>

#include "app/db/db_errors.h"
#include "app/db/key_store_call.h"
#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/shredding.h"
#include "app/lock/vesk_container.h"
#include "app/lock/wipe.h"
#include "app/lock/within.h"
#include "app/session/app_state_session.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_bridges.h"
#include "app/state/app_state_start.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/store/key_store.h"
#include "core/util/secure_bytes.h"
#include "l10n/desktop_flag.h"
#include "l10n/l10n.h"
#include "signal_ffi/zenfa_signal.h"

namespace zenfa {

namespace {

using namespace std::chrono_literals;

// Notes a failed background step in the trace form and lets the caller go on.
std::function<void(std::exception_ptr)> noting(std::string area, std::string notDone) {
    return [area = std::move(area), notDone = std::move(notDone)](std::exception_ptr error) {
        trace(failureNote(area, notDone, error));
    };
}

// Runs a step whose failure ends the boot; an empty step is skipped.
QCoro::Task<> must(const BootSteps::Step& step) {
    if (!step) co_return;
    auto running = step();
    co_await std::move(running);
}

// Runs a step whose failure is noted and skipped.
QCoro::Task<> quietly(const BootSteps::Step& step, std::string area, std::string notDone) {
    if (!step) co_return;
    try {
        auto running = step();
        co_await std::move(running);
    } catch (...) {
        trace(failureNote(area, notDone, std::current_exception()));
    }
}

void startDetached(const BootSteps::Step& step, std::string area, std::string notDone) {
    if (step) runDetached(step(), noting(std::move(area), std::move(notDone)));
}

// A preference read off the main thread.
QCoro::Task<std::optional<std::string>> readPreference(std::string key) {
    auto store = preferencesStore();
    auto reading = runOnWorker([store, key]() { return store->read(key); });
    co_return co_await std::move(reading);
}

QCoro::Task<> removePreferences(std::vector<std::string> keys) {
    auto store = preferencesStore();
    auto removing = runOnWorker([store, keys]() {
        for (const auto& k : keys) store->remove(k);
        return true;
    });
    co_await std::move(removing);
}

bool preferenceTrue(const std::optional<std::string>& value) { return value == "true" || value == "1"; }

std::string sinceText(std::int64_t startedSteady) {
    return "+" + std::to_string(Clock::current().steadyMs() - startedSteady) + "ms";
}

bool usableStart(const std::string& answer) { return !answer.empty() && answer.rfind("error", 0) != 0; }

int& tidyShreds() {
    static int running = 0;
    return running;
}

// Shreds the files one after another in the background.
void shredInTurn(std::vector<std::string> files, std::string area) {
    if (files.empty()) return;
    auto run = [](std::vector<std::string> paths, std::string area) -> QCoro::Task<> {
        try {
            for (auto& path : paths) {
                auto shredding = shredFile(path);
                co_await std::move(shredding);
            }
        } catch (const std::exception& e) {
            traceFailure(area, "not shredded", e);
        }
        --tidyShreds();
    };
    ++tidyShreds();
    runDetached(run(std::move(files), std::move(area)));
}

// Positions of `positions` that lie inside the poll, as the poll's places, ascending.
std::vector<int> placesOf(const RelayPoll& poll, std::vector<int> positions) {
    std::sort(positions.begin(), positions.end());
    std::vector<int> out;
    for (int p : positions)
        if (p >= 0 && std::size_t(p) < poll.places.size()) out.push_back(poll.places[std::size_t(p)]);
    return out;
}

// Waiters of the next relay poll that ends.
std::vector<std::shared_ptr<Completer>>& afterPoll() {
    static std::vector<std::shared_ptr<Completer>> waiters;
    return waiters;
}

}  // namespace

bool tidyShredding() { return tidyShreds() > 0; }

bool ticksStopped(const AppState& state) { return wipeBegun() || state.wipeBegun; }

std::function<QCoro::Task<std::string>(EngineStartOp start)>& engineStartHook() {
    static std::function<QCoro::Task<std::string>(EngineStartOp)> hook;
    return hook;
}

std::function<std::optional<std::string>(const std::string& folder)>& engineDirHook() {
    static std::function<std::optional<std::string>(const std::string&)> hook;
    return hook;
}

QCoro::Task<std::string> startEngineIn(std::string folder, EngineStartOp start) {
    if (auto& hook = engineStartHook()) {
        auto starting = hook(std::move(start));
        co_return co_await std::move(starting);
    }
    auto starting = start(std::move(folder));
    co_return co_await std::move(starting);
}

std::string engineDir(const std::string& folder) {
    if (auto& hook = engineDirHook())
        if (auto dir = hook(folder)) return *dir;
    return folder;
}

struct AppStateBoot::Timers {
    Timer status, sweep, onion, relay;
};

AppStateBoot::AppStateBoot(AppState& state) : state_(state), timers_(std::make_unique<Timers>()) {
    steps_.signalBoot = [this] { return bootSignal(); };
    steps_.openContainers = [this] { return state_.session().openContainers(); };
    steps_.startEngineIn = [this](std::string folder) {
        return zenfa::startEngineIn(std::move(folder),
                                    [this](std::string in) { return engine().startListenerBg(std::move(in)); });
    };
    steps_.takeTorStatus = [this](const std::string& report) {
        state_.torStatus = usableStart(report) ? report : "off";
        return state_.torStatus;
    };
    steps_.setSendMode = [this](std::string mode) -> QCoro::Task<> {
        state_.sendMode = std::move(mode);
        co_return;
    };
    steps_.dropGroupLeftovers = [this](std::int64_t) -> QCoro::Task<> {
        VeskDb& db = live();
        try {
            auto finishing = db.finishEndedWipes();
            co_await std::move(finishing);
        } catch (const std::exception& e) {
            traceFailure("tidy", "ended group wipes not finished", e);
        }
        auto listing = db.dropGroupLeftovers();
        shredInTurn(co_await std::move(listing), "tidy");
    };
    steps_.sweepUnnamedMedia = [this](std::int64_t cutOff) -> QCoro::Task<> {
        VeskDb& db = live();
        auto folder = db.container().mediaDir();
        const std::string media = co_await std::move(folder);
        auto listing = db.sweepableMedia(media, cutOff);
        shredInTurn(co_await std::move(listing), "tidy");
    };
    steps_.sweepUnnamedWallpapers = [this](std::int64_t cutOff) -> QCoro::Task<> {
        auto listing = live().tidyWallpapers(cutOff);
        shredInTurn(co_await std::move(listing), "tidy");
    };
}

AppStateBoot::~AppStateBoot() = default;

VeskEngine& AppStateBoot::engine() { return engine_ ? *engine_ : state_.engine(); }
VeskDb& AppStateBoot::live() { return state_.everydayDb(); }

bool AppStateBoot::timersRunning() const {
    return timers_->status.isActive() || timers_->sweep.isActive() || timers_->onion.isActive() ||
           timers_->relay.isActive();
}

void AppStateBoot::bootWhenWanted() {
    // The computer boots at once; a phone in the back waits for the window.
    if (desktopFlag() || state_.inFront) {
        trace("boot asked");
        runDetached(boot());
        return;
    }
    if (state_.frontWaiting) return;
    trace("boot waits for the window in front");
    state_.frontWaiting = true;
}

void AppStateBoot::cameToFront() {
    state_.inFront = true;
    if (!state_.frontWaiting) return;
    state_.frontWaiting = false;
    trace("boot in front now");
    runDetached(boot());
}

QCoro::Task<> AppStateBoot::boot() {
    std::optional<std::string> failure;
    bool stuck = false;
    try {
        auto running = runBoot();
        co_await std::move(running);
    } catch (const KeyStoreStuck& e) {
        failure = e.what();
        stuck = true;
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure->empty()) failure = exceptionTypeName(e);
    } catch (...) {
        failure = "error: boot failed";
    }
    if (!failure) co_return;
    trace("boot failed: " + *failure);
    state_.bootError = failure;
    state_.keyStoreStuck = stuck;
    state_.booting = false;
    state_.signalReady.complete();
    state_.notifyListeners();
}

QCoro::Task<> AppStateBoot::retryBoot() {
    state_.bootError.reset();
    state_.keyStoreStuck = false;
    state_.notifyListeners();
    auto booting = boot();
    co_await std::move(booting);
}

QCoro::Task<> AppStateBoot::runBoot() {
    AppState& s = state_;
    if (s.ready || s.booting) co_return;
    s.booting = true;
    const std::int64_t bootTime = Clock::current().nowMs();
    const std::int64_t started = Clock::current().steadyMs();

    // The native libraries first: without them nothing below can run.
    auto pause = sleepFor(16ms);
    co_await std::move(pause);
    engine_ = steps_.engine ? &steps_.engine() : &s.engine();
    if (steps_.signalLibrary)
        steps_.signalLibrary();
    else
        ZenfaSignal::shared();
    VeskEngine& eng = *engine_;

    // The files of containers that cannot be in use go before any extra
    // database opens; then the containers open beside the rest of the boot.
    auto opening = [](AppStateBoot& self, std::weak_ptr<int> alive) -> QCoro::Task<> {
        auto sweeping = sweepContainersAtStart();
        co_await std::move(sweeping);
        if (alive.expired()) co_return;
        try {
            auto running = must(self.steps_.openContainers);
            co_await std::move(running);
        } catch (const std::exception& e) {
            if (!alive.expired()) traceFailure("boot", "containers not opened", e);
        }
        if (!alive.expired()) self.state_.containersOpened.complete();
    };
    runDetached(opening(*this, alive_), noting("boot", "containers not opened"));
    VeskDb& db = live();
    auto loading = db.loadIdentity();
    std::optional<RowMap> row = co_await std::move(loading);
    auto decoyMark = must(steps_.readDecoyMark);
    co_await std::move(decoyMark);
    auto linked = quietly(steps_.linkHoldAtStart, "boot", "linked role not read");
    co_await std::move(linked);
    auto router = must(steps_.loadRouter);
    co_await std::move(router);
    auto tidy = tidyAtStart(bootTime);
    co_await std::move(tidy);

    // The identity: made on the first start, loaded on every later one.
    if (!row) {
        const std::string id = eng.generateIdentity();
        if (!usableStart(id)) throw EngineStateError("identity not made: " + id);
        AppState::MainKeys keys{eng.myEdPrivkey(), eng.myXPrivkey()};
        auto saving = db.saveIdentity(id, keys.edPriv, keys.xPriv);
        co_await std::move(saving);
        s.myId = id;
        s.setMainKeys(std::move(keys));
    } else {
        AppState::MainKeys keys{rowTextOr(*row, "ed_priv"), rowTextOr(*row, "x_priv")};
        const std::string id = eng.restoreIdentity(keys.edPriv, keys.xPriv);
        if (!usableStart(id)) throw EngineStateError("identity not loaded: " + id);
        s.myId = id;
        s.setMainKeys(std::move(keys));
        s.identityRestored = true;
    }
    trace("boot identity " + sinceText(started));
    s.bootStatus = std::string(l10n().appOpeningYourChats());
    s.notifyListeners();

    // Links given to the program: later ones as they come, the one it was started with now.
    if (steps_.initialLink && steps_.outsideLink) {
        try {
            if (auto uri = steps_.initialLink(); uri && uri->rfind("zenfa:", 0) == 0)
                steps_.outsideLink(*uri, "deep link (cold start)");
        } catch (const std::exception& e) {
            traceFailure("boot", "start link not taken", e);
        }
    }

    auto contacts = must(steps_.refreshContacts);
    co_await std::move(contacts);
    auto groups = must(steps_.refreshGroups);
    co_await std::move(groups);
    trace("boot chats " + sinceText(started));

    auto onboarding = keyStoreRead("onboarding_done");
    s.onboardingDone = co_await std::move(onboarding) == "true";
    auto movedAt = readPreference("moved.at");
    s.moved = (co_await std::move(movedAt)).has_value();

    if (steps_.settleRequestPopups) {
        try {
            auto settling = steps_.settleRequestPopups(s.onboardingDone);
            co_await std::move(settling);
        } catch (const std::exception& e) {
            traceFailure("boot", "request pop-ups not settled", e);
        }
    }
    if (s.onboardingDone) {
        auto settle = sleepFor(300ms);
        co_await std::move(settle);
    }

    auto kept = s.bridges().readKeptSettings();
    co_await std::move(kept);
    s.bridges().markReady();
    s.bootStatus = std::string(l10n().appStartingTor());
    trace("boot ready " + sinceText(started) + (s.onboardingDone ? " (home)" : " (welcome)"));
    s.notifyListeners();

    if (s.moved) {
        // This installation moved away: nothing else starts.
        s.bootStatus.clear();
        s.signalReady.complete();
        s.booting = false;
        s.notifyListeners();
        co_return;
    }

    if (steps_.signalBoot) {
        auto signal = [](AppStateBoot& self, std::weak_ptr<int> alive) -> QCoro::Task<> {
            try {
                auto running = self.steps_.signalBoot();
                co_await std::move(running);
            } catch (const std::exception& e) {
                traceFailure("signal", "store not opened", e);
            }
            if (alive.expired()) co_return;
            self.signalBooting_ = false;
            self.state_.signalReady.complete();
            if (SignalSession::global().bootstrapped()) {
                auto after = quietly(self.steps_.afterSignal, "signal", "held strangers not let in");
                co_await std::move(after);
            }
        };
        signalBooting_ = true;
        runDetached(signal(*this, alive_));
    } else {
        s.signalReady.complete();
    }

    auto outbox = must(steps_.startOutboxDrain);
    co_await std::move(outbox);
    auto waits = must(steps_.loadFileWaits);
    co_await std::move(waits);
    auto bridges = s.bridges().loadBridges();
    co_await std::move(bridges);
    startDetached(steps_.sweepMediaChunks ? steps_.sweepMediaChunks : BootSteps::Step([this] { return live().sweepMediaChunks(); }),
                  "boot", "media chunks not swept");

    if (steps_.loadDeliveryMode) {
        auto mode = steps_.loadDeliveryMode();
        s.deliveryMode = co_await std::move(mode);
    }
    auto drafts = quietly(steps_.restoreDrafts, "boot", "drafts not restored");
    co_await std::move(drafts);
    auto judged = must(steps_.judgeLastRun);
    co_await std::move(judged);
    auto helper = must(steps_.loadHelper);
    co_await std::move(helper);
    auto asLinked = must(steps_.torAsLinked);
    co_await std::move(asLinked);

    auto tor = startTor(eng);
    co_await std::move(tor);

    record_ = TimerRecord{};
    record_.dataDir = engineDir(documentsFolder());
    record_.listenerStartAt = record_.onionRetryAt = Clock::current().steadyMs();
    record_.traceSteps = desktopFlag();
    if (desktopFlag()) {
        if (auto file = traceFile()) {
            const auto cut = file->find_last_of('/');
            const std::string folder = cut == std::string::npos ? "." : file->substr(0, cut);
            bool on = false;
            try {
                on = eng.traceCrash(folder + "/engine-crash.txt");
            } catch (const std::exception&) {
            }
            trace(on ? "engine crash file on" : "engine crash file off");
        }
    }
    startTimers(eng);

    if (steps_.initConnectivity) steps_.initConnectivity();
    auto sendMode = must(steps_.loadSendMode);
    co_await std::move(sendMode);
    if (s.sendMode == "normal" && steps_.setSendMode) {
        auto setting = steps_.setSendMode("private");
        co_await std::move(setting);
    }
    eng.setTransportMode(s.sendMode);
    s.engineMode = s.sendMode;
    eng.nostrInit(steps_.relaysFor ? steps_.relaysFor(s.sendMode) : std::string());
    std::string hosts = steps_.dropHosts ? steps_.dropHosts() : std::string();
    if (steps_.loadDropHosts) {
        auto reading = steps_.loadDropHosts();
        hosts = co_await std::move(reading);
    }
    if (!hosts.empty()) trace("engine file hosts: " + eng.fileInit(hosts));
    auto prefs = must(steps_.loadPrefs);
    co_await std::move(prefs);
    auto notifications = must(steps_.initNotifications);
    co_await std::move(notifications);
    startDetached(steps_.fillSearch, "boot", "search not filled");

    timers_->sweep.start(kSweepEvery, true, [this] { runDetached(sweepTick(), noting("sweep", "tick not run")); });
    auto listen = must(steps_.listenAtStart);
    co_await std::move(listen);
    timers_->onion.start(kOnionEvery, true, [this] { runDetached(onionDrainTick(), noting("onion", "drain not run")); });
    timers_->relay.start(kRelayEvery, true, [this] { runDetached(relayPollTick(), noting("relay", "poll not run")); });

    auto again = keyStoreRead("onboarding_done");
    s.onboardingDone = co_await std::move(again) == "true";
    s.ready = true;
    trace("boot done " + sinceText(started));
    s.notifyListeners();
}

QCoro::Task<> AppStateBoot::startTor(VeskEngine& eng) {
    AppState& s = state_;
    s.dataPath = engineDir(documentsFolder());
    if (s.deliveryMode == "always" || s.inFront) {
        auto starting = steps_.startEngineIn(s.dataPath);
        const std::string answer = co_await std::move(starting);
        if (usableStart(answer)) {
            s.onion = onionOfStart(answer);
            if (steps_.maybeRepoint) steps_.maybeRepoint();
            s.notifyListeners();
        } else {
            trace("engine start: " + answer.substr(0, 80));
        }
        co_return;
    }
    s.torStopped = true;
    auto stopping = eng.torCtlOnIsolate("VeskTorStop");
    co_await std::move(stopping);
}

void AppStateBoot::startTimers(VeskEngine&) {
    timers_->status.start(kStatusEvery, true, [this] {
        try {
            statusTick();
        } catch (const std::exception& e) {
            traceFailure("status", "tick not run", e);
        }
    });
}

QCoro::Task<> AppStateBoot::bootSignal() {
    std::weak_ptr<int> alive = alive_;
    VeskDb& db = live();
    auto restoredRead = readPreference("signal.restored");
    const bool restored = preferenceTrue(co_await std::move(restoredRead));
    if (alive.expired()) co_return;
    std::optional<std::int64_t> restoredFrom;
    if (restored) {
        auto fromRead = readPreference("signal.restored_from");
        if (auto from = co_await std::move(fromRead)) {
            try {
                restoredFrom = std::stoll(*from);
            } catch (const std::exception&) {
            }
        }
    }
    if (alive.expired() || !state_.mainKeys) co_return;
    auto xPrivBytes = hexDecode(state_.mainKeys->xPriv);
    LsBytes xPriv(xPrivBytes.begin(), xPrivBytes.end());
    sodium_memzero(xPrivBytes.data(), xPrivBytes.size());
    const auto xPubBytes = hexDecode(engine().myXPubkey());
    LsBytes xPub(xPubBytes.begin(), xPubBytes.end());
    auto booting = SignalSession::global().bootstrap(db, std::move(xPriv), std::move(xPub), restored, restoredFrom);
    co_await std::move(booting);
    if (restored && !alive.expired()) {
        auto removing = removePreferences({"signal.restored", "signal.restored_from"});
        co_await std::move(removing);
    }
}

std::vector<std::uint8_t> AppStateBoot::hexDecode(const std::string& text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) break;
        out.push_back(std::uint8_t(hi * 16 + lo));
    }
    return out;
}

QCoro::Task<> AppStateBoot::tidyAtStart(std::int64_t bootTime) {
    const std::int64_t cutOff = bootTime - 600'000;
    try {
        auto repairing = must(steps_.repairVaultMoves);
        co_await std::move(repairing);
    } catch (const std::exception& e) {
        // The other sweeps wait for the next start.
        traceFailure("tidy", "vault moves not repaired", e);
        co_return;
    }
    const std::pair<const char*, std::function<QCoro::Task<>(std::int64_t)>*> sweeps[] = {
        {"group leftovers not dropped", &steps_.dropGroupLeftovers},
        {"unnamed media not swept", &steps_.sweepUnnamedMedia},
        {"unnamed wallpapers not swept", &steps_.sweepUnnamedWallpapers},
    };
    for (const auto& [notDone, sweep] : sweeps) {
        if (!*sweep) continue;
        try {
            auto running = (*sweep)(cutOff);
            co_await std::move(running);
        } catch (const std::exception& e) {
            traceFailure("tidy", notDone, e);
        }
    }
}

// --- ticks -------------------------------------------------------------------

QCoro::Task<> AppStateBoot::relayDrained() {
    auto waiter = std::make_shared<Completer>();
    afterPoll().push_back(waiter);
    Completer held = *waiter;
    co_await held;
}

QCoro::Task<> AppStateBoot::relayPollTick() {
    AppState& s = state_;
    if (ticksStopped(s) || s.relayPolling) co_return;
    s.relayPolling = true;
    auto waiters = std::exchange(afterPoll(), {});
    std::exception_ptr failure;
    try {
        if (steps_.beat) steps_.beat();
        const RelayPoll poll = engine().nostrPoll();
        if (!poll.token.empty()) {
            trace("relay frames in (" + std::to_string(poll.msgs.size()) + ")");
            std::map<int, std::string> kept;
            std::vector<int> failed;
            if (steps_.receiveRelay) {
                auto receiving = steps_.receiveRelay(poll, kept);
                failed = co_await std::move(receiving);
            }
            std::vector<int> keptAt;
            std::vector<std::string> keptTexts;
            for (const auto& [at, text] : kept) {
                keptAt.push_back(at);
                keptTexts.push_back(text);
            }
            engine().nostrAck(poll.token, placesOf(poll, failed), keptTexts, placesOf(poll, keptAt));
            trace("relay frames done (" + std::to_string(failed.size()) + " failed)");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    s.relayPolling = false;
    for (auto& w : waiters) w->complete();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AppStateBoot::onionDrainTick() {
    AppState& s = state_;
    if (ticksStopped(s)) co_return;
    auto unsealing = quietly(steps_.unseal, "vault", "sealed inbox not drained");
    co_await std::move(unsealing);
    if (s.onionDraining) co_return;
    s.onionDraining = true;
    std::exception_ptr failure;
    try {
        std::vector<std::string> frames = engine().drainInbox();
        if (!frames.empty()) {
            trace("onion frames in (" + std::to_string(frames.size()) + ")");
            if (steps_.receiveOnion) {
                auto receiving = steps_.receiveOnion(std::move(frames));
                co_await std::move(receiving);
            }
            trace("onion frames done");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    s.onionDraining = false;
    if (failure) std::rethrow_exception(failure);
}

void AppStateBoot::statusTick() {
    AppState& s = state_;
    if (ticksStopped(s)) return;
    TimerRecord& r = record_;
    VeskEngine& eng = engine();

    if (s.sendMode == "balanced" || !s.drainCounts.empty()) {
        if (++r.healthTicks % 5 == 0 && steps_.sampleRelayHealth) steps_.sampleRelayHealth();
    }

    if (r.watchStart || r.traceSteps) {
        try {
            if (r.watchStart) {
                const bool caught = eng.startCaught();
                if (steps_.takeStartCaught)
                    steps_.takeStartCaught(caught);
                else
                    s.startCaught = caught;
            }
            if (r.traceSteps)
                for (const auto& line : eng.startSteps()) trace(line);
        } catch (const std::exception&) {
            r.watchStart = r.traceSteps = false;
        }
        if (s.startCaught) {
            if (s.torUp || s.sendMode != "private") r.watchStart = false;
        }
        if (++r.watchTicks >= 600) r.watchStart = false;
        if (!r.watchStart && !s.startCaught) {
            if (steps_.takeStartCaught)
                steps_.takeStartCaught(true);
            else
                s.startCaught = true;
        }
    }

    const std::string status = steps_.takeTorStatus ? steps_.takeTorStatus(eng.getStatus()) : eng.getStatus();
    s.bridges().takeBridgeStatus(eng.bridgeStatus());
    if (steps_.flushOnRouteUp) steps_.flushOnRouteUp();

    if (++r.restartTicks % 15 == 0 && steps_.autoRestartTick) steps_.autoRestartTick();

    const std::int64_t now = Clock::current().steadyMs();
    if (status == "off" && !s.torStopped && now - r.listenerStartAt > 45'000) {
        r.listenerStartAt = now;
        restartListener(false);
    }

    if (!s.onion.empty() || s.torStopped || r.onionRetrying || status == "off" || status == "starting") return;
    if (now - r.onionRetryAt > 30'000) {
        r.onionRetryAt = now;
        r.onionRetrying = true;
        restartListener(true);
    }
}

void AppStateBoot::restartListener(bool forOnion) {
    auto run = [](AppStateBoot& self, bool forOnion, std::weak_ptr<int> alive) -> QCoro::Task<> {
        std::string answer;
        try {
            auto starting = self.steps_.startEngineIn(self.record_.dataDir);
            answer = co_await std::move(starting);
        } catch (const std::exception& e) {
            if (!alive.expired()) traceFailure("status", "listener not started", e);
        }
        if (alive.expired()) co_return;
        if (forOnion) self.record_.onionRetrying = false;
        if (!usableStart(answer)) co_return;
        const std::string onion = onionOfStart(answer);
        self.state_.onion = onion;
        if (forOnion && onion.empty()) co_return;
        if (forOnion && self.steps_.maybeRepoint) self.steps_.maybeRepoint();
        self.state_.notifyListeners();
    };
    runDetached(run(*this, forOnion, alive_));
}

QCoro::Task<> AppStateBoot::sweepTick() {
    AppState& s = state_;
    if (ticksStopped(s)) co_return;
    const std::int64_t n = ++record_.sweepTicks;
    if (n % 720 == 0) {
        auto unlisten = quietly(steps_.unlistenOldBlocks, "sweep", "old blocks not unlistened");
        co_await std::move(unlisten);
    }
    const bool minute = n % 12 == 0;
    if (minute) {
        auto check = quietly(steps_.checkFirstListener, "sweep", "first listener not checked");
        co_await std::move(check);
        auto openers = quietly(steps_.sendOpenersAgain, "sweep", "openers not sent again");
        co_await std::move(openers);
    }
    if (!steps_.sweepBurns) co_return;
    std::weak_ptr<int> alive = alive_;
    try {
        auto burning = steps_.sweepBurns(minute);
        const int burnt = co_await std::move(burning);
        if (alive.expired()) co_return;
        record_.burnFailures = 0;
        if (burnt > 0) {
            auto after = quietly(steps_.afterBurns, "sweep", "lists not refreshed");
            co_await std::move(after);
        }
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        traceFailure("sweep", "burns not swept", e);
        if (++record_.burnFailures == 12 && steps_.toast) steps_.toast(std::string(l10n().appTimedMessagesAreNot()));
    }
}

}  // namespace zenfa
