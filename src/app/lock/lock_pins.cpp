// Setting, changing and removing the PINs of the table, on the everyday side
// and inside the decoy.
//
// Slots: 0 app PIN, 1 panic PIN, 2 decoy PIN, 3 vault PIN of the everyday
// vault, 4 the decoy side's wipe PIN, 5 the decoy side's own decoy PIN,
// 6 vault PIN of the decoy side's vault. Inside the decoy nothing may show
// that the other slots exist, so a clash there answers as if it succeeded.
#include <regex>
#include <stdexcept>

#include "app/db/key_store_call.h"
#include "app/lock/lock_state.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/secure_bytes.h"
#include "l10n/l10n.h"
#include "l10n/numbers.h"

namespace zenfa {

namespace {

QCoro::Task<void> pinsRemove(std::string key) {
    auto removing = keyStoreRemove(std::move(key));
    co_await std::move(removing);
}

QCoro::Task<void> pinsWrite(std::string key, std::string value) {
    auto writing = keyStoreWrite(std::move(key), std::move(value));
    co_await std::move(writing);
}

// The keys the lock keeps; turning the lock off deletes them all.
const char* const kLockKeys[] = {
    "vesk.lock.enabled",    "vesk.lock.flags",          "vesk.lock.state",       "vesk.lock.biometric",
    "vesk.lock.biometric.seal", "vesk.lock.panic_enabled", "vesk.lock.d.wipe",   "vesk.lock.d.decoy",
    "vesk.lock.d.bio",      "vesk.lock.pin_hash",       "vesk.lock.pin_salt",    "vesk.lock.panic_hash",
    "vesk.lock.panic_salt", "vesk.lock.misses",         "vesk.lock.until",       "vesk.lock.card",
    "vesk.lock.card.done",  "vesk.lock.d.card.done",    "vesk.lock.set.app",     "vesk.lock.set.wipe"};

const char* const kTaken = "taken";

}  // namespace

std::string tooManyTriesLine(std::int64_t waitMs) {
    const std::int64_t n = waitMs / 1000 + 1;
    if (n <= 90) return l10n().lockTooManyTriesS(whole(n));
    const std::int64_t h = n / 3600, m = (n % 3600) / 60, s = n % 60;
    const std::string wait =
        h < 1 ? whole(m) + ":" + twoDigits(s) : whole(h) + ":" + twoDigits(m) + ":" + twoDigits(s);
    return l10n().lockTooManyTriesFor(wait);
}

std::string pinNotTakenLine(const LockState& state) {
    const std::int64_t left = state.throttleLeftMs();
    if (left <= 0) return std::string(l10n().pinPickDifferent());
    return tooManyTriesLine(left);
}

std::string LockState::legacyWithout(int slot) const {
    Json j = Json::object();
    for (const char* key : {"as", "ah", "ws", "wh"}) j[key] = legacyHashes.at(key);
    if (slot == 0) j["as"] = j["ah"] = "";
    if (slot == 1) j["ws"] = j["wh"] = "";
    return j.dump();
}

QCoro::Task<void> LockState::storeTable(const Json& fresh) {
    const std::string text = fresh.dump();
    co_await pinsWrite("vesk.lock.table", text);
    table = text;
}

QCoro::Task<std::string> LockState::keepOrWriteBack(QCoro::Task<Json> engineCall, std::string taken) {
    Json answer;
    try {
        answer = co_await std::move(engineCall);
    } catch (const PinCollision&) {
        answer = Json();
    }
    if (answer.is_null()) {
        // Inside the decoy the table is written back unchanged, so the store
        // changes as after a success.
        if (inDecoy) co_await pinsWrite("vesk.lock.table", taken);
        co_return std::string();
    }
    co_await storeTable(answer.at("t"));
    co_return std::string(kTaken);
}

QCoro::Task<bool> LockState::setupSlot(std::string pin, int slot, int kind, const VeskContainer& container,
                                       bool tried, std::string wrapPlain) {
    if (!tried && (inDecoy || table)) {
        auto trying = setTry();
        if (!co_await std::move(trying)) co_return false;
    }
    const bool wasOn = enabled;
    const std::string legacy = legacyWithout(slot);
    // No platform PIN key exists on the computer: nothing to read or make.
    const std::string containerId = container.id();
    auto operation = tableOp([&]() -> QCoro::Task<std::string> {
        auto ensuring = ensureTable();
        const std::string taken = co_await std::move(ensuring);
        auto setting = keepOrWriteBack(engine_->setup(pin, taken, legacy, slot, kind, containerId, wrapPlain), taken);
        co_return co_await std::move(setting);
    });
    const std::string outcome = co_await std::move(operation);
    wipe(pin);
    wipe(wrapPlain);
    if (outcome != kTaken) co_return clash();
    if (!inDecoy && (slot == 0 || slot == 1)) co_await markSlot(slot);
    if (slot == 0) {
        co_await pinsRemove("vesk.lock.pin_hash");
        co_await pinsRemove("vesk.lock.pin_salt");
        legacyHashes["as"].clear();
        legacyHashes["ah"].clear();
        co_await pinsWrite("vesk.lock.enabled", "true");
        enabled = true;
        co_await settleFlags();
        if (!wasOn && hideNotifContent) {
            auto hiding = hideNotifContent(true);
            co_await std::move(hiding);
        }
        locked = false;
    }
    emit changed();
    co_return true;
}

QCoro::Task<void> LockState::markSlot(int slot) {
    if (slot == 0 && !appSlotSet) {
        co_await pinsWrite("vesk.lock.set.app", "true");
        appSlotSet = true;
    } else if (slot == 1 && !wipeSlotSet) {
        wipeSlotSet = true;
        co_await writeFlags();
    }
}

int LockState::slotOf(const VeskContainer& vault) {
    if (vault == VeskContainer::everydayVault) return 3;
    if (vault == VeskContainer::decoyVault) return 6;
    throw std::invalid_argument(vault.id() + " is not a vault");
}

QCoro::Task<bool> LockState::setupPin(std::string pin) {
    if (!inDecoy) {
        auto setting = setupSlot(std::move(pin), 0, kEverydayPin, VeskContainer::everyday);
        co_return co_await std::move(setting);
    }
    auto trying = setTry();
    if (!co_await std::move(trying)) co_return false;
    if (decoyWipeDormant) co_await dropDecoyWipe();
    // The answer is not looked at: a clash inside the decoy looks taken.
    auto setting = setupSlot(std::move(pin), 2, kDecoyPin, VeskContainer::decoy, true);
    co_await std::move(setting);
    decoyLockOff = false;
    emit changed();
    co_return true;
}

QCoro::Task<bool> LockState::setupDecoyPin(std::string pin) {
    const bool everydaySide = !inDecoy;
    if (everydaySide) co_await parkFingerForDecoy();
    const bool hadOwn = decoyPinOn;
    bool taken = false;
    std::exception_ptr failed;
    try {
        auto setting = setupSlot(std::move(pin), inDecoy ? 5 : 2, kDecoyPin, VeskContainer::decoy);
        taken = co_await std::move(setting);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) {
        if (everydaySide) co_await unparkFinger();
        std::rethrow_exception(failed);
    }
    if (!everydaySide && taken) {
        decoyPinOn = true;
        co_await writeFlags();
        // The decoy side's fingerprint is not offered while it has its own decoy PIN.
        if (!hadOwn) co_await fingerOff();
        emit changed();
    }
    if (everydaySide) {
        if (taken) {
            fingerParked = false;
            decoyListed = true;
        } else {
            co_await unparkFinger();
        }
        emit changed();
    }
    co_return taken;
}

QCoro::Task<void> LockState::dropLegacyWipe() {
    co_await pinsRemove("vesk.lock.panic_hash");
    co_await pinsRemove("vesk.lock.panic_salt");
    legacyHashes["ws"].clear();
    legacyHashes["wh"].clear();
}

QCoro::Task<bool> LockState::setupPanicPin(std::string pin) {
    if (inDecoy) {
        auto setting = setupSlot(std::move(pin), 4, kPanicPin, VeskContainer::everyday);
        const bool taken = co_await std::move(setting);
        if (taken) {
            decoyWipeOn = true;
            decoyWipeDormant = false;
            co_await writeFlags();
            emit changed();
        }
        co_return taken;
    }
    auto setting = setupSlot(std::move(pin), 1, kPanicPin, VeskContainer::everyday);
    const bool taken = co_await std::move(setting);
    if (taken) {
        panicOn = true;
        co_await writeFlags();
        co_await dropLegacyWipe();
        emit changed();
    }
    co_return taken;
}

QCoro::Task<bool> LockState::setupVaultPin(std::string pin, std::string vaultKey, const VeskContainer* of) {
    static const std::regex hex64("^[0-9a-fA-F]{64}$");
    if (!std::regex_match(vaultKey, hex64)) throw std::invalid_argument("a vault key is 64 hex characters");
    if (!enabled) throw std::logic_error("no app lock");
    const int slot = of ? slotOf(*of) : inDecoy ? 6 : 3;
    const VeskContainer& container = of ? *of : inDecoy ? VeskContainer::decoyVault : VeskContainer::everydayVault;
    auto setting = setupSlot(std::move(pin), slot, kVaultPin, container, false, std::move(vaultKey));
    co_return co_await std::move(setting);
}

QCoro::Task<bool> LockState::rewrapVaultPin(std::string current, std::string fresh) {
    if (!table) throw std::logic_error("no table");
    auto trying = setTry();
    if (!co_await std::move(trying)) co_return false;
    const int slot = inDecoy ? 6 : 3;
    const std::string legacy = legacyWithout(-1);
    auto operation = tableOp([&]() -> QCoro::Task<std::string> {
        if (!table) throw std::logic_error("no table");
        const std::string taken = *table;
        auto rewrapping = keepOrWriteBack(engine_->rewrap(current, fresh, taken, legacy, slot), taken);
        co_return co_await std::move(rewrapping);
    });
    const std::string outcome = co_await std::move(operation);
    wipe(current);
    wipe(fresh);
    if (outcome != kTaken) co_return clash();
    emit changed();
    co_return true;
}

QCoro::Task<PinResult> LockState::confirmPin(std::string pin, bool changesVault) {
    std::string typed = pin;
    auto reading = checkTyped(std::move(pin));
    TypedCheck t = co_await std::move(reading);
    const std::int64_t U = t.U, B = t.B;
    LockCounters c = t.c;
    const Json& a = t.checked.answer;
    const int k = t.k;
    const bool la = t.la, lw = t.lw, keyGiven = t.keyGiven, waiting = t.waiting;
    const std::string& container = t.container;
    const std::string& checkedTable = t.checkedTable;
    const PinChecked& checked = t.checked;
    if (k == kPanicPin || lw) {
        wipe(typed);
        co_return PinResult::panic;
    }
    if (waiting) {
        wipe(typed);
        co_return PinResult::throttled;
    }
    const bool sidePin = inDecoy ? k == kDecoyPin : (k == kEverydayPin || la);
    bool accepted = sidePin;
    if (inVault) {
        const std::string& ownVault = (inDecoy ? VeskContainer::decoyVault : VeskContainer::everydayVault).id();
        const bool vaultPin = k == kVaultPin && container == ownVault && keyGiven;
        accepted = (sidePin && !changesVault) || vaultPin;
    }
    if (accepted) {
        if (c.unavail != counters.unavail) co_await writeCounters(c);
        if (table) co_await afterAccepted(checkedTable, a, typed);
        wipe(typed);
        co_return PinResult::normal;
    }
    wipe(typed);
    const bool miss = !checked.keyFailed || tableVersion(checkedTable) < 3;
    c = miss ? c.miss(U, B) : c.unanswered(U, B);
    co_await writeCounters(c);
    refreshHoldForScreen();
    emit changed();
    co_return miss ? PinResult::invalid : PinResult::unavailable;
}

QCoro::Task<void> LockState::clearSlots(std::vector<int> which) {
    auto operation = tableOp([&]() -> QCoro::Task<std::string> {
        if (!table) co_return std::string();
        std::string next = *table;
        for (int slot : which) {
            auto clearing = engine_->clear(next, slot);
            next = co_await std::move(clearing);
            if (next.rfind("error:", 0) == 0) throw std::logic_error(next);
        }
        co_await pinsWrite("vesk.lock.table", next);
        table = next;
        co_return std::string();
    });
    co_await std::move(operation);
}

QCoro::Task<void> LockState::clearVault(const VeskContainer* of) {
    std::vector<int> which{of ? slotOf(*of) : inDecoy ? 6 : 3};
    auto clearing = clearSlots(std::move(which));
    co_await std::move(clearing);
}

QCoro::Task<void> LockState::dropDecoyWipe() {
    std::vector<int> which{4};
    auto clearing = clearSlots(std::move(which));
    co_await std::move(clearing);
    decoyWipeOn = false;
    decoyWipeDormant = false;
    co_await writeFlags();
}

QCoro::Task<void> LockState::disablePanicPin() {
    if (inDecoy) {
        co_await dropDecoyWipe();
    } else {
        std::vector<int> which{1};
        auto clearing = clearSlots(std::move(which));
        co_await std::move(clearing);
        panicOn = false;
        co_await writeFlags();
        co_await dropLegacyWipe();
    }
    emit changed();
}

QCoro::Task<void> LockState::clearDecoyPins() {
    std::vector<int> which{2, 4, 5, 6};
    auto clearing = clearSlots(std::move(which));
    co_await std::move(clearing);
    co_await pinsRemove("vesk.lock.d.bio");
    decoyWipeOn = false;
    decoyPinOn = false;
    co_await writeFlags();
    // While a decoy exists the fingerprint opens only the decoy.
    if (decoyListed) co_await fingerOff();
    decoyWipeDormant = false;
    decoyListed = false;
    emit changed();
}

QCoro::Task<void> LockState::clearInnerDecoyPin() {
    std::vector<int> which{5};
    auto clearing = clearSlots(std::move(which));
    co_await std::move(clearing);
    decoyPinOn = false;
    co_await writeFlags();
    emit changed();
}

QCoro::Task<void> LockState::disable() {
    if (inDecoy) {
        // Only the decoy side's view: the slots and flags stay, and the lock
        // is on again at the next start.
        decoyLockOff = true;
        decoyWipeDormant = true;
        bool bioStored = false;
        try {
            auto reading = keyStoreRead("vesk.lock.biometric");
            bioStored = (co_await std::move(reading)).value_or("") == "true";
        } catch (const std::exception& e) {
            trace(failureNote("lock", "finger setting unread", e));
        }
        if (biometricOn || bioStored) co_await fingerOff(true);
        emit changed();
        co_return;
    }
    co_await fingerOff();
    auto dropping = tableOp([this]() -> QCoro::Task<std::string> {
        co_await pinsRemove("vesk.lock.table");
        if (table) wipe(*table);
        table.reset();
        co_return std::string();
    });
    co_await std::move(dropping);
    for (const char* key : kLockKeys) co_await pinsRemove(key);
    // The computer keeps no platform PIN key: there is none to drop.
    keyConfirmed = false;
    card.reset();
    cardDone = false;
    decoyCardDone = false;
    appSlotSet = false;
    wipeSlotSet = false;
    for (auto& [key, value] : legacyHashes) {
        wipe(value);
        value.clear();
    }
    counters = LockCounters{};
    refreshHoldForScreen();
    enabled = locked = biometricOn = panicOn = decoyWipeOn = decoyPinOn = false;
    storedFlags.reset();
    emit changed();
}

}  // namespace zenfa
