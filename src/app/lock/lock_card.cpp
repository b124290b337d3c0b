// Moving old PINs into the current table when they are typed, and the
// security card that asks for each other PIN once.
//
// Older versions kept the app and panic PINs as salted hashes beside the
// table, and older tables hold entries the engine re-makes when it sees the
// PIN again. A check that matched may carry a replacement table ("r") and
// what it moved ("mv": "a" app hash to slot 0, "w" panic hash to slot 1,
// "e" the matched entry re-made). A replacement is kept only while the table
// is still the one checked, so another change in between is never undone.
#include "app/db/key_store_call.h"
#include "app/lock/lock_state.h"
#include "app/lock/vesk_container.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/util/secure_bytes.h"

namespace zenfa {

namespace {

std::string movedWord(const Json& answer) {
    return answer.contains("mv") && answer["mv"].is_string() ? answer["mv"].get<std::string>() : "";
}

}  // namespace

bool LockState::keyless(const Json& answer) {
    const int k = answer.contains("k") && answer["k"].is_number() ? answer["k"].get<int>() : 0;
    const bool key = answer.contains("u") && answer["u"].is_string() && !answer["u"].get<std::string>().empty();
    return k == kVaultPin && !key;
}

QCoro::Task<bool> LockState::moveTable(std::string checked, Json answer) {
    if (!answer.contains("r") || !answer["r"].is_object() || table != checked) co_return false;
    const std::string moved = movedWord(answer);
    if (inDecoy && moved != "e") co_return false;
    if (moved == "e" && keyless(answer)) co_return false;
    try {
        auto operation = tableOp([&]() -> QCoro::Task<std::string> {
            if (table != checked) co_return std::string();
            co_await storeTable(answer["r"]);
            if (moved == "a") co_await appMoved();
            if (moved == "w") co_await wipeMoved();
            co_return std::string("moved");
        });
        co_return co_await std::move(operation) == "moved";
    } catch (const std::exception& e) {
        trace("lock: pin not moved (" + exceptionTypeName(e) + ")");
        co_return false;
    }
}

QCoro::Task<void> LockState::afterAccepted(std::string checked, Json answer, std::string pin) {
    const int k = answer.contains("k") && answer["k"].is_number() ? answer["k"].get<int>() : 0;
    const bool la = answer.value("la", false);
    auto moving = moveTable(checked, answer);
    const bool moved = co_await std::move(moving);
    if (!inDecoy) {
        if (la && k != kEverydayPin && !moved) co_await migrateApp(pin);
        if (la && k == kEverydayPin) co_await appStillThere();
    }
    wipe(pin);
}

QCoro::Task<void> LockState::migrateApp(std::string pin) {
    try {
        const std::string legacy = legacyWithout(0);
        const std::string everydayId = VeskContainer::everyday.id();
        auto operation = tableOp([&]() -> QCoro::Task<std::string> {
            auto ensuring = ensureTable();
            const std::string taken = co_await std::move(ensuring);
            auto setting = engine_->setup(pin, taken, legacy, 0, kEverydayPin, everydayId, "");
            const Json answer = co_await std::move(setting);
            co_await storeTable(answer.at("t"));
            co_await appMoved();
            co_return std::string();
        });
        co_await std::move(operation);
    } catch (const std::exception& e) {
        trace(std::string("lock: migrate failed: ") + e.what());
    }
    wipe(pin);
}

QCoro::Task<void> LockState::appStillThere() {
    try {
        co_await appMoved();
    } catch (const std::exception& e) {
        trace("lock: old app hash left (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<void> LockState::appMoved() {
    co_await markSlot(0);
    co_await dropLegacyApp();
}

QCoro::Task<void> LockState::wipeMoved() {
    co_await markSlot(1);
    co_await dropLegacyWipe();
}

QCoro::Task<void> LockState::dropLegacyApp() {
    for (const char* key : {"vesk.lock.pin_hash", "vesk.lock.pin_salt"}) {
        auto removing = keyStoreRemove(key);
        co_await std::move(removing);
    }
    legacyHashes["as"].clear();
    legacyHashes["ah"].clear();
}

bool LockState::updateCard() const {
    const bool done = inDecoy ? decoyCardDone : cardDone;
    // The platform PIN key must be there and confirmed; no note is shown
    // about it (the computer has no such key, so no note either).
    return card == "1" && !done && enabled && !decoyLockOff && keyConfirmed;
}

QCoro::Task<CardAnswer> LockState::cardTry(std::string pin) {
    const std::int64_t started = Clock::current().steadyMs();
    CardAnswer out = CardAnswer::unavailable;
    try {
        auto trying = setTry();
        if (!co_await std::move(trying)) {
            out = CardAnswer::held;
        } else if (table && keyConfirmed) {
            const std::string checked = *table;
            auto checking = check(pin, checked, legacyFor());
            PinChecked answer = co_await std::move(checking);
            if (!answer.keyFailed) {
                co_await cardWrite(checked, answer.answer);
                out = CardAnswer::taken;
            }
            answer.answer = Json();
        }
    } catch (const std::exception& e) {
        trace("lock: card check failed (" + exceptionTypeName(e) + ")");
        out = CardAnswer::unavailable;
    }
    wipe(pin);
    const std::int64_t took = Clock::current().steadyMs() - started;
    if (took < 1'200) co_await sleepFor(Millis(1'200 - took));
    emit changed();
    co_return out;
}

QCoro::Task<void> LockState::cardWrite(std::string checked, Json answer) {
    auto operation = tableOp([&]() -> QCoro::Task<std::string> {
        if (!table) co_return std::string();
        const std::string moved = movedWord(answer);
        const bool keep = answer.contains("r") && answer["r"].is_object() && !inDecoy && table == checked &&
                          !(moved == "e" && keyless(answer));
        if (keep) {
            co_await storeTable(answer["r"]);
            if (moved == "a") co_await appMoved();
            if (moved == "w") co_await wipeMoved();
        } else {
            auto writing = keyStoreWrite("vesk.lock.table", *table);
            co_await std::move(writing);
        }
        co_return std::string();
    });
    co_await std::move(operation);
}

QCoro::Task<void> LockState::cardFinished() {
    if (inDecoy) {
        decoyCardDone = true;
        co_await writeFlags();
    } else {
        auto writing = keyStoreWrite("vesk.lock.card.done", "true");
        co_await std::move(writing);
        cardDone = true;
    }
    emit changed();
}

}  // namespace zenfa
