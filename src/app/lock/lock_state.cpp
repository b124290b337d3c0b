// Loading the lock state, the table chain and checking PINs with throttling.
#include "app/lock/lock_state.h"

#include <vector>

#include <QPointer>

#include "app/db/key_store_call.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/lock_guard.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/secure_bytes.h"

namespace zenfa {

namespace {

const char* const kOldFlagKeys[] = {"vesk.lock.panic_enabled", "vesk.lock.d.wipe", "vesk.lock.d.decoy",
                                    "vesk.lock.d.card.done", "vesk.lock.set.wipe"};

std::optional<std::string> found(const std::map<std::string, std::string>& values, const std::string& key) {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

bool isTrue(const std::map<std::string, std::string>& values, const std::string& key) {
    auto v = found(values, key);
    return v && *v == "true";
}

std::optional<std::int64_t> wholeNumber(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long n = std::stoll(*text, &used);
        if (used != text->size()) return std::nullopt;
        return n;
    } catch (...) {
        return std::nullopt;
    }
}

void wipeAll(std::map<std::string, std::string>& values) {
    for (auto& [key, value] : values) wipe(value);
}

void runDetachedLoad(LockState& state) { runDetached(state.load()); }

QCoro::Task<void> removeKey(std::string key) {
    auto removing = keyStoreRemove(std::move(key));
    co_await std::move(removing);
}

}  // namespace

LockState::LockState(std::shared_ptr<const FfiPinEngine> engine, std::shared_ptr<LockClock> clock)
    : engine_(std::move(engine)), clock_(std::move(clock)) {}

int LockState::tableVersion(const std::string& text) {
    const Json j = Json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("v") || !j["v"].is_number()) return 0;
    return static_cast<int>(j["v"].get<double>());
}

std::string LockState::flagsValue() const {
    std::string out;
    for (bool flag : {panicOn, decoyWipeOn, decoyPinOn, decoyCardDone, wipeSlotSet}) out += flag ? '1' : '0';
    return out;
}

void LockState::setInDecoy(bool on) {
    inDecoy = on;
    if (tellEngineDecoy) tellEngineDecoy(on);
    emit changed();
}

void LockState::setInVault(bool on) {
    inVault = on;
    emit changed();
}

QCoro::Task<void> LockState::readStored() {
    std::vector<std::string> keys = {"vesk.lock.enabled",     "vesk.lock.biometric",  "vesk.containers",
                                     "vesk.lock.table",       "vesk.lock.pin_salt",   "vesk.lock.pin_hash",
                                     "vesk.lock.panic_salt",  "vesk.lock.panic_hash", "vesk.lock.state",
                                     "vesk.lock.misses",      "vesk.lock.until",      "vesk.lock.card",
                                     "vesk.lock.card.done",   "vesk.lock.set.app",    "vesk.lock.flags"};
    for (const char* key : kOldFlagKeys) keys.emplace_back(key);
    auto reading = keyStoreReadSome(keys);
    auto values = co_await std::move(reading);
    enabled = isTrue(values, "vesk.lock.enabled");
    biometricOn = isTrue(values, "vesk.lock.biometric");
    decoyListed = parseContainerList(found(values, "vesk.containers").value_or("")).count(VeskContainer::decoy.id());
    table = found(values, "vesk.lock.table");
    legacyHashes = {{"as", found(values, "vesk.lock.pin_salt").value_or("")},
                    {"ah", found(values, "vesk.lock.pin_hash").value_or("")},
                    {"ws", found(values, "vesk.lock.panic_salt").value_or("")},
                    {"wh", found(values, "vesk.lock.panic_hash").value_or("")}};
    counters = LockCounters::parse(found(values, "vesk.lock.state"));
    if (auto misses = wholeNumber(found(values, "vesk.lock.misses"))) {
        const std::int64_t until = wholeNumber(found(values, "vesk.lock.until")).value_or(0);
        LockCounters c;
        c.run = *misses;
        c.budget = *misses;
        c.holdStart = clock_->uptimeMs();
        c.holdLen = std::max<std::int64_t>(until - Clock::current().nowMs(), 0);
        c.holdBoot = clock_->bootCount();
        counters = c;
        auto writing = keyStoreWrite("vesk.lock.state", c.encode());
        co_await std::move(writing);
        for (const char* key : {"vesk.lock.misses", "vesk.lock.until"}) {
            auto removing = keyStoreRemove(key);
            co_await std::move(removing);
        }
    }
    card = found(values, "vesk.lock.card");
    cardDone = isTrue(values, "vesk.lock.card.done");
    appSlotSet = isTrue(values, "vesk.lock.set.app");
    storedFlags = found(values, "vesk.lock.flags");
    bool* flags[] = {&panicOn, &decoyWipeOn, &decoyPinOn, &decoyCardDone, &wipeSlotSet};
    for (int i = 0; i < 5; ++i)
        *flags[i] = storedFlags && storedFlags->size() == 5 ? (*storedFlags)[i] == '1' : isTrue(values, kOldFlagKeys[i]);
    wipeAll(values);
}

QCoro::Task<void> LockState::load() {
    try {
        auto reading = readStored();
        co_await std::move(reading);
        loadFailed = false;
    } catch (const std::exception& e) {
        trace(std::string("lock: storage read failed: ") + e.what());
        loadFailed = true;
        locked = true;
        loaded = true;
        emit changed();
        QPointer<LockState> self(this);
        Clock::current().schedule(Millis(2'000), [self] {
            if (self) runDetachedLoad(*self);
        });
        co_return;
    }
    auto settling = settleAfterRead();
    co_await std::move(settling);
    locked = enabled;
    loaded = true;
    co_await probeBio();
    if (probeWanted) runDetached(probeBioAgain());
    emit changed();
}

QCoro::Task<void> LockState::settleAfterRead() {
    // The table in the current form.
    if (table && tableVersion(*table) < 2) {
        try {
            auto upgrading = tableOp([this]() -> QCoro::Task<std::string> {
                if (!table || tableVersion(*table) >= 2) co_return table.value_or("");
                auto up = engine_->upgrade(*table);
                std::string fresh = co_await std::move(up);
                auto writing = keyStoreWrite("vesk.lock.table", fresh);
                co_await std::move(writing);
                table = fresh;
                co_return fresh;
            });
            co_await std::move(upgrading);
        } catch (const std::exception& e) {
            trace(std::string("lock: table upgrade failed: ") + e.what());
        }
    }
    // The flags in their five-character form; the old keys go.
    co_await settleFlags();
    // Old hashes the table has replaced.
    try {
        if (appSlotSet && !legacyHashes["ah"].empty()) {
            co_await removeKey("vesk.lock.pin_hash");
            co_await removeKey("vesk.lock.pin_salt");
            legacyHashes["as"].clear();
            legacyHashes["ah"].clear();
        }
        if ((wipeSlotSet || !panicOn) && !legacyHashes["ws"].empty()) {
            co_await removeKey("vesk.lock.panic_hash");
            co_await removeKey("vesk.lock.panic_salt");
            legacyHashes["ws"].clear();
            legacyHashes["wh"].clear();
        }
    } catch (const std::exception& e) {
        trace(failureNote("lock", "old hashes left", e));
    }
    try {
        if (!card && (!legacyHashes["ah"].empty() || !legacyHashes["ws"].empty() ||
                      (table && tableVersion(*table) < 3))) {
            auto writing = keyStoreWrite("vesk.lock.card", "1");
            co_await std::move(writing);
            card = "1";
        }
    } catch (const std::exception& e) {
        trace(failureNote("lock", "card not marked", e));
    }
    if (!standInTable) {
        try {
            auto making = engine_->newTable(kStandInCost);
            standInTable = co_await std::move(making);
        } catch (const std::exception& e) {
            trace(failureNote("lock", "stand-in table not made", e));
        }
    }
    refreshHoldForScreen();
}

QCoro::Task<void> LockState::settleFlags() {
    try {
        if (enabled && storedFlags != flagsValue()) {
            auto writing = keyStoreWrite("vesk.lock.flags", flagsValue());
            co_await std::move(writing);
        }
        if (enabled) {
            auto bio = keyStoreRead("vesk.lock.biometric");
            if (!co_await std::move(bio)) {
                auto writing = keyStoreWrite("vesk.lock.biometric", "false");
                co_await std::move(writing);
            }
        }
        std::vector<std::string> old(std::begin(kOldFlagKeys), std::end(kOldFlagKeys));
        auto present = keyStoreReadSome(old);
        auto there = co_await std::move(present);
        for (const auto& [key, value] : there) co_await removeKey(key);
        storedFlags = flagsValue();
    } catch (const std::exception& e) {
        trace(failureNote("lock", "flags not settled", e));
    }
}

QCoro::Task<void> LockState::writeFlags() {
    auto writing = keyStoreWrite("vesk.lock.flags", flagsValue());
    co_await std::move(writing);
    storedFlags = flagsValue();
}

QCoro::Task<std::string> LockState::tableOp(std::function<QCoro::Task<std::string>()> action) {
    // Waits for the operations begun before this one.
    while (*chainBusy_) co_await sleepFor(Millis(5));
    *chainBusy_ = true;
    struct Free {
        std::shared_ptr<bool> busy;
        ~Free() { *busy = false; }
    } free{chainBusy_};
    auto running = action();
    co_return co_await std::move(running);
}

QCoro::Task<std::string> LockState::ensureTable() {
    // A copy: the task would move out of an lvalue it is handed.
    if (table) co_return std::string(*table);
    auto calibrating = engine_->calibrate();
    const Json cost = co_await std::move(calibrating);
    auto making = engine_->newTable(cost.value("n", kStandInCost));
    std::string fresh = co_await std::move(making);
    if (!card) {
        auto writing = keyStoreWrite("vesk.lock.card", "0");
        co_await std::move(writing);
        card = "0";
    }
    auto writing = keyStoreWrite("vesk.lock.table", fresh);
    co_await std::move(writing);
    table = fresh;
    co_return fresh;
}

std::string LockState::legacyFor() const {
    Json j = Json::object();
    for (const char* key : {"as", "ah", "ws", "wh"}) j[key] = legacyHashes.at(key);
    const std::string everydayId = VeskContainer::everyday.id();
    if (!appSlotSet) j["am"] = Json{{"i", 0}, {"k", 1}, {"c", everydayId}};
    if (!wipeSlotSet && panicOn) j["wm"] = Json{{"i", 1}, {"k", 2}, {"c", everydayId}};
    return j.dump();
}

QCoro::Task<PinChecked> LockState::check(std::string pin, std::string tableText, std::string legacy) {
    // No platform key on this computer: a table bound to one cannot answer.
    PinChecked out;
    out.needsKey = tableVersion(tableText) > 2;
    out.keyFailed = out.needsKey;
    const std::int64_t start = Clock::current().steadyMs();
    try {
        auto checking = engine_->check(std::move(pin), std::move(tableText), std::move(legacy));
        out.answer = co_await std::move(checking);
    } catch (const NotAPin&) {
        out.answer = Json{{"i", -1}, {"k", 0}};
    } catch (const PinKeyBusy&) {
        out.answer = Json{{"i", -1}, {"k", 0}};
        out.keyFailed = true;
        out.needsKey = true;
    }
    const std::int64_t took = Clock::current().steadyMs() - start;
    if (!out.keyFailed && took > slowestCheckMs) slowestCheckMs = took > 2'000 ? 2'000 : took;
    co_return out;
}

QCoro::Task<void> LockState::writeCounters(LockCounters c) {
    auto writing = keyStoreWrite("vesk.lock.state", c.encode());
    co_await std::move(writing);
    counters = c;
}

QCoro::Task<PinResult> LockState::open(PinResult result, std::optional<std::string> vaultKey) {
    if (result != PinResult::normal && result != PinResult::decoy && result != PinResult::vault) co_return result;
    if (!opener) co_return result;
    if (vaultKey) {
        try {
            if (vaultKey->empty()) throw std::runtime_error("no key");
            auto opening = opener(result, vaultKey);
            co_await std::move(opening);
            co_return result;
        } catch (const std::exception& e) {
            trace("lock: vault not opened: " + exceptionTypeName(e));
            if (result == PinResult::vault) result = PinResult::normal;
        }
    }
    try {
        auto opening = opener(result, std::nullopt);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        trace(std::string("lock: session not opened: ") + e.what());
    }
    co_return result;
}

QCoro::Task<LockState::TypedCheck> LockState::checkTyped(std::string pin) {
    TypedCheck t;
    t.U = clock_->uptimeMs();
    t.B = clock_->bootCount();
    t.c = counters.rebased(t.U, t.B);
    t.waiting = t.c.waitLeft(t.U, t.B) > 0;
    if (!standInTable) {
        auto making = engine_->newTable(kStandInCost);
        standInTable = co_await std::move(making);
    }
    t.checkedTable = table ? *table : *standInTable;
    auto checking = check(std::move(pin), t.checkedTable, legacyFor());
    t.checked = co_await std::move(checking);
    if (t.checked.answered) t.c = t.c.answered();
    const Json& a = t.checked.answer;
    t.k = a.contains("k") && a["k"].is_number() ? a["k"].get<int>() : 0;
    t.la = a.value("la", false);
    t.lw = a.value("lw", false);
    t.container = a.contains("c") && a["c"].is_string() ? a["c"].get<std::string>() : "";
    t.keyGiven = a.contains("u") && a["u"].is_string() && !a["u"].get<std::string>().empty();
    co_return t;
}

QCoro::Task<PinResult> LockState::verifyPin(std::string pin) {
    if (containersOpened) {
        auto opened = awaitWithin(containersOpened(), Millis(8'000));
        co_await std::move(opened);
    }
    Clock& clock = Clock::current();
    const std::int64_t started = clock.steadyMs();
    std::string typed = pin;
    auto reading = checkTyped(std::move(pin));
    TypedCheck t = co_await std::move(reading);
    const std::int64_t U = t.U, B = t.B;
    LockCounters c = t.c;
    const bool waiting = t.waiting;
    const std::string checkedTable = t.checkedTable;
    PinChecked& checked = t.checked;
    const Json& a = checked.answer;
    const int k = t.k;
    const bool la = t.la, lw = t.lw;
    const std::string& container = t.container;
    const bool everyday = k == kEverydayPin || la;
    const bool panic = k == kPanicPin || lw;
    const bool decoyVault = k == kVaultPin && container == VeskContainer::decoyVault.id();
    const bool vault = k == kVaultPin && !decoyVault;
    const bool decoy = k == kDecoyPin || decoyVault;
    PinResult result;
    if (panic) {
        result = PinResult::panic;
    } else if (waiting) {
        result = PinResult::throttled;
    } else if (everyday || vault) {
        result = everyday ? PinResult::normal : PinResult::vault;
        c = LockCounters{};
    } else if (decoy && decoyReady && decoyReady()) {
        result = PinResult::decoy;
        LockCounters kept;
        kept.budget = c.budget;
        kept.quiet = true;
        c = kept;
    } else if (!checked.keyFailed) {
        result = PinResult::invalid;
        c = c.miss(U, B);
    } else if (checked.needsKey) {
        result = PinResult::unavailable;
        c = c.unanswered(U, B);
    } else {
        result = PinResult::invalid;
        c = c.miss(U, B);
    }
    auto writing = writeCounters(c);
    co_await std::move(writing);
    std::optional<std::string> vaultKey;
    if (result == PinResult::vault || (result == PinResult::decoy && decoyVault))
        vaultKey = a.contains("u") && a["u"].is_string() ? a["u"].get<std::string>() : std::string();
    auto opening = open(result, std::move(vaultKey));
    result = co_await std::move(opening);
    if (table && (result == PinResult::normal || result == PinResult::vault || result == PinResult::decoy))
        runDetached(afterAccepted(checkedTable, checked.answer, typed));
    wipe(typed);
    checked.answer = Json();
    const std::int64_t target = std::max<std::int64_t>(kMinVerifyMs, slowestCheckMs + kMinVerifyMs / 2);
    const std::int64_t took = clock.steadyMs() - started;
    if (took < target) co_await sleepFor(Millis(target - took));
    if (result == PinResult::normal || result == PinResult::vault || result == PinResult::decoy) {
        locked = false;
        if (biometricOn && resealWanted) runDetached(reseal());
    }
    if (result == PinResult::invalid || result == PinResult::throttled || result == PinResult::unavailable)
        refreshHoldForScreen();
    emit changed();
    co_return result;
}

QCoro::Task<bool> LockState::setTry() {
    const std::int64_t U = clock_->uptimeMs();
    const std::int64_t B = clock_->bootCount();
    LockCounters c = counters.rebased(U, B);
    const bool free = c.waitLeft(U, B) == 0;
    if (free) c = c.miss(U, B);
    auto writing = writeCounters(c);
    co_await std::move(writing);
    refreshHoldForScreen();
    if (!free) emit changed();
    co_return free;
}

void LockState::refreshHoldForScreen() {
    throttleUntil = Clock::current().nowMs() + counters.waitLeft(clock_->uptimeMs(), clock_->bootCount());
}

std::int64_t LockState::throttleLeftMs() const {
    return std::max<std::int64_t>(throttleUntil - Clock::current().nowMs(), 0);
}

QCoro::Task<std::optional<bool>> quietRead() {
    try {
        auto reading = keyStoreRead("vesk.lock.state");
        auto text = co_await std::move(reading);
        if (!text) co_return false;
        const Json j = Json::parse(*text, nullptr, false);
        if (!j.is_object()) co_return std::nullopt;
        co_return j.contains("q") && j["q"].is_boolean() && j["q"].get<bool>();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> quietNow() {
    auto reading = quietRead();
    auto quiet = co_await std::move(reading);
    co_return quiet.value_or(true);
}

QCoro::Task<bool> pinTableKept() {
    try {
        auto reading = keyStoreRead("vesk.lock.table");
        auto text = co_await std::move(reading);
        const bool kept = text.has_value();
        if (text) wipe(*text);
        co_return kept;
    } catch (const std::exception& e) {
        trace(failureNote("lock", "table unread", e));
        co_return true;
    }
}

void LockState::lock() {
    if (!enabled || holding() || decoyLockOff || locked) return;
    locked = true;
    emit changed();
}

bool LockState::holding() const { return holdUntil && Clock::current().nowMs() < *holdUntil; }

LockState::HoldMark LockState::beginHold() {
    holdUntil = Clock::current().nowMs() + 300'000;
    return HoldMark{++holdGen, leftCount, inDecoy, inVault};
}

QCoro::Task<bool> LockState::endHold(HoldMark mark) {
    bool dropped = false;
    if (leftCount != mark.left || inDecoy != mark.decoy || inVault != mark.vault) {
        auto unlocking = guard_->anyUnlock();
        co_await std::move(unlocking);
        if (inDecoy != mark.decoy || inVault != mark.vault) {
            if (pickerCopiesSweep) {
                try {
                    auto sweeping = pickerCopiesSweep();
                    co_await std::move(sweeping);
                } catch (const std::exception& e) {
                    trace(failureNote("lock", "picker copies not swept", e));
                }
            }
            dropped = true;
        }
    }
    QPointer<LockState> self(this);
    Clock::current().schedule(Millis(2'000), [self, gen = mark.gen] {
        if (self && self->holdGen == gen) self->holdUntil.reset();
    });
    co_return dropped;
}

void LockState::leaving() {
    if (!enabled) return;
    lockWhenBack = holding();
    lock();
}

void LockState::left() {
    if (!enabled || !holding()) return;
    holdUntil.reset();
    ++leftCount;
    lock();
}

void LockState::returned() {
    if (!lockWhenBack) return;
    lockWhenBack = false;
    lock();
}

LockState& lockState() {
    static LockState* const state = [] {
        const NativeLibrary library = VeskEngine::instance().library();
        auto* made = new LockState(std::make_shared<FfiPinEngine>(library), std::make_shared<PlatformLockClock>());
        made->tellEngineDecoy = [library](bool decoy) { tellEngineDecoyThrough(library, decoy); };
        lockGuardTest() = [made] { return made->countsLocked(); };
        return made;
    }();
    return *state;
}

}  // namespace zenfa
