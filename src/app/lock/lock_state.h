// The one app-lock state: whether the lock is on and the app locked now,
// the PIN table the engine checks, the PIN-try counters and the open side.
// What it keeps across restarts lives in the secure key store under keys
// that begin "vesk.lock."; nothing of it lives in a database.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QCoroTask>

#include "app/lock/lock_counters.h"
#include "app/lock/lock_guard.h"
#include "app/lock/pin_engine.h"

namespace zenfa {

class VeskContainer;

enum class PinResult { normal, decoy, vault, panic, invalid, throttled, unavailable };
// The answer of one PIN typed on the security card.
enum class CardAnswer { taken, unavailable, held };
// The note the lock screen shows about the fingerprint.
enum class FingerNote { tryAgain, lockedOut, refused };

// The host's side of fingerprint unlock. Every call that fails, or that the
// host does not answer, gives the neutral answer: false, "error", no seal.
class PlatformLockBio {
public:
    virtual ~PlatformLockBio() = default;
    virtual bool ready();
    virtual std::string state();
    virtual std::optional<std::string> seal(const std::string& opens);
    struct Opened {
        std::string r = "error";
        std::optional<std::string> p, s;
    };
    virtual Opened unlock(const std::string& title, const std::string& cancel, const std::string& seal);
    virtual void disable();
    // The platform's biometric query; this computer has none.
    virtual bool canCheck() { return false; }
    virtual bool supported() { return false; }
    virtual int enrolledKinds() { return 0; }
};

// The result of one table check.
struct PinChecked {
    Json answer;
    bool keyFailed = false;  // the platform key did not answer
    bool needsKey = false;   // the table is bound to a platform key
    bool answered = false;   // the key was usable and answered
};

class LockState : public QObject {
    Q_OBJECT
public:
    // Every verification takes at least this long.
    static constexpr std::int64_t kMinVerifyMs = 450;
    static constexpr int kStandInCost = 14;

    LockState(std::shared_ptr<const FfiPinEngine> engine, std::shared_ptr<LockClock> clock);

    // Loads and settles the stored state; while the store cannot be read the
    // app stays locked and the load runs again every 2 s.
    QCoro::Task<void> load();

    // Matches a typed PIN against every slot at once, opens the matching
    // session and counts misses.
    QCoro::Task<PinResult> verifyPin(std::string pin);
    QCoro::Task<PinChecked> check(std::string pin, std::string table, std::string legacy);
    // Before a PIN-changing step: false while a wait runs; else a miss is
    // counted in advance.
    QCoro::Task<bool> setTry();
    std::int64_t throttleLeftMs() const;
    void refreshHoldForScreen();

    // Runs table changes one after another; a failed one never blocks the next.
    QCoro::Task<std::string> tableOp(std::function<QCoro::Task<std::string>()> action);
    // The stored table, made (at the calibrated cost) and stored when none is.
    QCoro::Task<std::string> ensureTable();
    // The old hashes and the hints of the slots they belong to.
    std::string legacyFor() const;
    static int tableVersion(const std::string& table);

    // The rule the lock guard follows.
    bool countsLocked() const { return !loaded || (locked && (enabled || loadFailed)); }
    void setInDecoy(bool on);
    void setInVault(bool on);
    std::string flagsValue() const;

    const FfiPinEngine& engine() const { return *engine_; }

    // Locks now unless the lock is off, a hold runs, the lock was turned off
    // inside the decoy, or the app is locked already.
    void lock();
    // Runs an outside activity (a picker, a share sheet, a save dialog) with
    // the app kept open for at most 300 s; a result that comes after the
    // user switched to another container raises LockDropped.
    template <typename T>
    QCoro::Task<T> hold(std::function<QCoro::Task<T>()> action);
    bool holding() const;
    // The app goes to the back; the window said "left"; the app is back.
    void leaving();
    void left();
    void returned();
    // The guard the holds wait on; the shared one unless a test sets another.
    void useGuard(LockGuard& guard) { guard_ = &guard; }

    bool enabled = false;
    bool loaded = false;
    bool loadFailed = false;
    bool locked = true;
    bool biometricOn = false;
    bool decoyListed = false;
    std::optional<std::string> table;
    std::optional<std::string> standInTable;
    std::map<std::string, std::string> legacyHashes{{"as", ""}, {"ah", ""}, {"ws", ""}, {"wh", ""}};
    LockCounters counters;
    std::int64_t throttleUntil = 0;  // wall-clock ms
    bool inDecoy = false;
    bool inVault = false;
    bool panicOn = false, decoyWipeOn = false, decoyPinOn = false, decoyCardDone = false, wipeSlotSet = false;
    bool appSlotSet = false;
    std::optional<std::string> card;
    bool cardDone = false;
    std::optional<std::string> storedFlags;
    std::int64_t slowestCheckMs = 0;
    bool decoyLockOff = false;
    std::optional<std::int64_t> holdUntil;  // wall-clock ms
    std::uint64_t holdGen = 0;
    std::uint64_t leftCount = 0;
    bool lockWhenBack = false;

    // Set once by the start: opens the session of a result (with the vault
    // key of a vault slot); the containers being open; whether the decoy is
    // set up and open; tells the engine which side is open.
    std::function<QCoro::Task<void>(PinResult, std::optional<std::string> vaultKey)> opener;
    std::function<QCoro::Task<void>()> containersOpened;
    std::function<bool()> decoyReady;
    std::function<void(bool decoy)> tellEngineDecoy;
    // Sweeps the copies file pickers left (run when a hold is dropped).
    std::function<QCoro::Task<void>()> pickerCopiesSweep;

    // Changing the PINs of the current side. A set-up answers false when the
    // PIN was not taken: it clashes with another slot, or a hold runs. Inside
    // the decoy a clash answers true and stores nothing. Engine and key
    // errors pass to the caller.
    QCoro::Task<bool> setupPin(std::string pin);
    QCoro::Task<bool> setupDecoyPin(std::string pin);
    QCoro::Task<bool> setupPanicPin(std::string pin);
    // `of`: a vault container; none means the current side's vault.
    QCoro::Task<bool> setupVaultPin(std::string pin, std::string vaultKey, const VeskContainer* of = nullptr);
    QCoro::Task<bool> rewrapVaultPin(std::string current, std::string fresh);
    // Whether a typed PIN is the current side's PIN, before a change.
    QCoro::Task<PinResult> confirmPin(std::string pin, bool changesVault = false);
    QCoro::Task<void> clearVault(const VeskContainer* of = nullptr);
    QCoro::Task<void> clearDecoyPins();
    QCoro::Task<void> clearInnerDecoyPin();
    QCoro::Task<void> disablePanicPin();
    // Turns the lock off; inside the decoy only as the decoy side sees it.
    QCoro::Task<void> disable();
    QCoro::Task<void> settleFlags();
    QCoro::Task<void> writeFlags();

    // Old hashes and old table entries moved into the current table.
    QCoro::Task<bool> moveTable(std::string checked, Json answer);
    static bool keyless(const Json& answer);
    QCoro::Task<void> migrateApp(std::string pin);
    QCoro::Task<void> appStillThere();
    QCoro::Task<void> appMoved();
    QCoro::Task<void> wipeMoved();
    QCoro::Task<void> dropLegacyApp();
    // The security card: due for the current side; one typed PIN; done.
    bool updateCard() const;
    QCoro::Task<CardAnswer> cardTry(std::string pin);
    QCoro::Task<void> cardFinished();

    // Fingerprint unlock.
    bool biometric() const;
    bool fingerOffered() const;
    QCoro::Task<bool> tryBiometric();
    QCoro::Task<bool> setBiometric(bool on);
    QCoro::Task<void> parkFingerForDecoy();
    QCoro::Task<void> unparkFinger();
    QCoro::Task<void> fingerOff(bool forget = false);
    QCoro::Task<void> probeBio();
    QCoro::Task<void> probeBioAgain();
    QCoro::Task<void> reseal();
    std::string fingerOpens() const;
    // The prompt's title for the app face shown (true: the program's own).
    static std::string fingerTitle(bool ownFace);
    void useBio(std::shared_ptr<PlatformLockBio> bio) { bio_ = std::move(bio); }

    // Set by the application state: turns notification content hiding on
    // or off; tells whether the program is in front.
    std::function<QCoro::Task<void>(bool)> hideNotifContent;
    std::function<bool()> inFront;
    bool decoyWipeDormant = false;
    // The platform PIN key is present and its check value confirmed; there
    // is no such key on the computer.
    bool keyConfirmed = false;
    bool resealWanted = false;
    std::uint64_t sealGen = 0;
    bool bioAvailable = false;
    std::optional<FingerNote> fingerNote;
    int fingerErrors = 0;
    bool fingerParked = false;
    bool probing = false, probeWanted = false;

signals:
    void changed();

private:
    QCoro::Task<bool> setupSlot(std::string pin, int slot, int kind, const VeskContainer& container,
                                bool tried = false, std::string wrapPlain = "");
    QCoro::Task<void> markSlot(int slot);
    static int slotOf(const VeskContainer& vault);
    bool clash() const { return inDecoy; }
    QCoro::Task<void> clearSlots(std::vector<int> which);
    QCoro::Task<void> dropDecoyWipe();
    QCoro::Task<void> dropLegacyWipe();
    std::string legacyWithout(int slot) const;
    QCoro::Task<void> cardWrite(std::string checked, Json answer);
    QCoro::Task<void> storeTable(const Json& fresh);
    // Stores the table a set-up or re-wrap answered: "taken", or "" on a
    // clash (inside the decoy after writing `taken` back unchanged).
    QCoro::Task<std::string> keepOrWriteBack(QCoro::Task<Json> engineCall, std::string taken);
    std::optional<std::string> sealOrNull(const std::string& container);
    QCoro::Task<bool> openByFinger(std::optional<std::string> opened);
    QCoro::Task<void> keepSeal(std::uint64_t gen, std::string sent, std::string renewed);
    QCoro::Task<void> refusedFinger();
    bool fingerThere();
    // One typed PIN checked against the table (the stand-in while there is
    // none), with the counters rebased to now and the answer read out.
    struct TypedCheck {
        std::int64_t U = 0, B = 0;
        LockCounters c;
        bool waiting = false;
        std::string checkedTable;
        PinChecked checked;
        int k = 0;
        bool la = false, lw = false, keyGiven = false;
        std::string container;
    };
    QCoro::Task<TypedCheck> checkTyped(std::string pin);
    // Moves what an accepted PIN allows into the current table.
    QCoro::Task<void> afterAccepted(std::string checked, Json answer, std::string pin);

private:
    struct HoldMark {
        std::uint64_t gen, left;
        bool decoy, vault;
    };
    HoldMark beginHold();
    // After the action: waits for an unlock when the hold was cut; true when
    // the result is to be dropped. Schedules the hold's end either way.
    QCoro::Task<bool> endHold(HoldMark mark);

    QCoro::Task<void> readStored();
    QCoro::Task<void> settleAfterRead();
    QCoro::Task<void> writeCounters(LockCounters c);
    QCoro::Task<PinResult> open(PinResult result, std::optional<std::string> vaultKey);

    std::shared_ptr<const FfiPinEngine> engine_;
    std::shared_ptr<LockClock> clock_;
    std::shared_ptr<bool> chainBusy_ = std::make_shared<bool>(false);
    LockGuard* guard_ = &lockGuard();
    std::shared_ptr<PlatformLockBio> bio_ = std::make_shared<PlatformLockBio>();
};

// The line a PIN screen shows when a set-up was not taken.
std::string pinNotTakenLine(const LockState& state);
// "Too many tries · 42s" for a wait in milliseconds.
std::string tooManyTriesLine(std::int64_t waitMs);

template <typename T>
QCoro::Task<T> LockState::hold(std::function<QCoro::Task<T>()> action) {
    auto unlocking = guard_->unlocked();
    co_await std::move(unlocking);
    const HoldMark mark = beginHold();
    std::optional<T> result;
    std::exception_ptr error;
    try {
        auto running = action();
        result.emplace(co_await std::move(running));
    } catch (...) {
        error = std::current_exception();
    }
    auto ending = endHold(mark);
    const bool dropped = co_await std::move(ending);
    if (dropped) throw LockDropped();
    if (error) std::rethrow_exception(error);
    co_return std::move(*result);
}

// The program's one lock state over the engine beside the program, made on
// first use; the shared lock guard follows it from then on.
LockState& lockState();

// Whether the last unlock was into the decoy; none when unreadable.
QCoro::Task<std::optional<bool>> quietRead();
QCoro::Task<bool> quietNow();
// True when a PIN table is stored, and when the store cannot be read.
QCoro::Task<bool> pinTableKept();

}  // namespace zenfa
