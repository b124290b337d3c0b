// Fingerprint unlock. The program holds no biometric secret: the host keeps
// a key behind its biometric prompt and the program keeps only a seal of
// the container id a finger opens (container 1 while no decoy exists, else
// container 2). `sealGen` orders overlapping work: every turn on, turn off
// and renewal raises it, and work begun under an older value drops its
// result. This computer's host answers none of the methods, so the
// fingerprint is never available here and nothing runs past the probe.
#include "app/db/key_store_call.h"
#include "app/lock/lock_state.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "core/runtime/channels.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {

const char* const kBioChannel = "vesk/platform";

// The host's answer, or none when it has no handler or fails.
std::optional<Json> bioAsk(const char* method, const Json& arguments = {}) {
    auto& channels = ChannelRegistry::instance();
    if (!channels.has(kBioChannel, method)) return std::nullopt;
    try {
        return channels.invoke(kBioChannel, method, arguments);
    } catch (const std::exception& e) {
        trace(std::string("lock: ") + method + " failed (" + exceptionTypeName(e) + ")");
        return std::nullopt;
    }
}

std::optional<std::string> bioText(const Json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return std::nullopt;
    return j[key].get<std::string>();
}

QCoro::Task<std::optional<std::string>> fingerRead(std::string key) {
    auto reading = keyStoreRead(std::move(key));
    co_return co_await std::move(reading);
}

}  // namespace

bool PlatformLockBio::ready() {
    const auto a = bioAsk("bioReady");
    return a && a->is_boolean() && a->get<bool>();
}

std::string PlatformLockBio::state() {
    const auto a = bioAsk("bioState");
    return a && a->is_string() ? a->get<std::string>() : "error";
}

std::optional<std::string> PlatformLockBio::seal(const std::string& opens) {
    const auto a = bioAsk("bioSeal", Json{{"opens", opens}});
    if (!a || !a->is_string()) return std::nullopt;
    return a->get<std::string>();
}

PlatformLockBio::Opened PlatformLockBio::unlock(const std::string& title, const std::string& cancel,
                                                const std::string& sealText) {
    Opened out;
    const auto a = bioAsk("bioUnlock", Json{{"title", title}, {"cancel", cancel}, {"seal", sealText}});
    if (!a) return out;
    out.r = bioText(*a, "r").value_or("error");
    out.p = bioText(*a, "p");
    out.s = bioText(*a, "s");
    return out;
}

void PlatformLockBio::disable() { bioAsk("bioDisable"); }

std::string LockState::fingerOpens() const {
    return (decoyListed || inDecoy ? VeskContainer::decoy : VeskContainer::everyday).id();
}

std::string LockState::fingerTitle(bool ownFace) {
    return std::string(ownFace ? l10n().lockStateUnlockZenfa() : l10n().lockStateUnlockPlain());
}

bool LockState::fingerOffered() const { return bioAvailable && (inDecoy ? !decoyPinOn : !decoyListed); }

bool LockState::biometric() const { return biometricOn && fingerOffered(); }

std::optional<std::string> LockState::sealOrNull(const std::string& container) {
    try {
        return bio_->seal(container);
    } catch (const std::exception& e) {
        trace("lock: finger not sealed (" + exceptionTypeName(e) + ")");
        return std::nullopt;
    }
}

bool LockState::fingerThere() {
    try {
        return bio_->supported() && bio_->enrolledKinds() > 0;
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> LockState::setBiometric(bool on) {
    if (inDecoy ? decoyPinOn : decoyListed) co_return false;
    if (on) {
        const std::uint64_t gen = ++sealGen;
        const auto sealed = sealOrNull(fingerOpens());
        if (sealGen != gen || !sealed) co_return false;
        auto keeping = keyStoreWrite("vesk.lock.biometric.seal", *sealed);
        co_await std::move(keeping);
        auto writing = keyStoreWrite("vesk.lock.biometric", "true");
        co_await std::move(writing);
        biometricOn = true;
        resealWanted = false;
        fingerNote.reset();
    } else {
        co_await fingerOff();
    }
    emit changed();
    co_return true;
}

QCoro::Task<void> LockState::fingerOff(bool forget) {
    ++sealGen;
    biometricOn = false;
    resealWanted = false;
    if (forget) {
        auto removing = keyStoreRemove("vesk.lock.biometric");
        co_await std::move(removing);
    } else {
        auto writing = keyStoreWrite("vesk.lock.biometric", "false");
        co_await std::move(writing);
    }
    auto removing = keyStoreRemove("vesk.lock.biometric.seal");
    co_await std::move(removing);
    try {
        bio_->disable();
    } catch (const std::exception& e) {
        trace("lock: finger key not dropped (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<void> LockState::parkFingerForDecoy() {
    if (decoyListed || inDecoy || !biometricOn) co_return;
    fingerParked = true;
    co_await fingerOff();
}

QCoro::Task<void> LockState::unparkFinger() {
    if (!fingerParked || decoyListed) co_return;
    fingerParked = false;
    try {
        auto turning = setBiometric(true);
        co_await std::move(turning);
    } catch (const std::exception& e) {
        trace("lock: finger not back (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<void> LockState::probeBio() {
    try {
        bioAvailable = bio_->ready() && bio_->canCheck() && bio_->enrolledKinds() > 0;
    } catch (...) {
        bioAvailable = false;
    }
    if (!biometricOn) co_return;
    try {
        const std::string platformState = bio_->state();
        auto reading = fingerRead("vesk.lock.biometric.seal");
        const bool sealKept = (co_await std::move(reading)).has_value();
        if (platformState == "ok") resealWanted = !sealKept;
        else if (platformState != "error" || !sealKept) resealWanted = true;
    } catch (const std::exception& e) {
        trace("lock: finger state unread (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<void> LockState::probeBioAgain() {
    if (!loaded) {
        probeWanted = true;
        co_return;
    }
    if (bioAvailable) co_return;
    if (probing) {
        probeWanted = true;
        co_return;
    }
    probeWanted = false;
    probing = true;
    const auto front = [this] { return !inFront || inFront(); };
    try {
        co_await probeBio();
        for (const int wait : {1'000, 2'000}) {
            if (bioAvailable || !front()) break;
            co_await sleepFor(Millis(wait));
            if (!front()) break;
            co_await probeBio();
        }
    } catch (...) {
    }
    probing = false;
    if (bioAvailable) emit changed();
    else if (probeWanted && front()) runDetached(probeBioAgain());
}

QCoro::Task<bool> LockState::tryBiometric() {
    if (!enabled || !locked || throttleLeftMs() > 0 || !biometricOn || !bioAvailable || resealWanted)
        co_return false;
    auto reading = fingerRead("vesk.lock.biometric.seal");
    const std::optional<std::string> sealText = co_await std::move(reading);
    if (!sealText) {
        resealWanted = true;
        emit changed();
        co_return false;
    }
    if (fingerNote == FingerNote::lockedOut || fingerNote == FingerNote::tryAgain) {
        fingerNote.reset();
        emit changed();
    }
    const std::uint64_t gen = sealGen;
    const PlatformLockBio::Opened opened =
        bio_->unlock(fingerTitle(true), std::string(l10n().commonCancel()), *sealText);
    if (opened.r == "error") {
        if (++fingerErrors < 3) {
            fingerNote = FingerNote::tryAgain;
        } else {
            fingerErrors = 0;
            fingerNote.reset();
            resealWanted = true;
        }
        emit changed();
        co_return false;
    }
    if (opened.r == "cancel") co_return false;
    fingerErrors = 0;
    if (opened.r == "invalidated" || opened.r == "none") {
        resealWanted = true;
        emit changed();
        co_return false;
    }
    if (opened.r == "refused") {
        co_await refusedFinger();
        co_return false;
    }
    if (opened.r == "lockout") {
        fingerNote = FingerNote::lockedOut;
        emit changed();
        co_return false;
    }
    if (opened.r != "ok") co_return false;
    const std::int64_t started = Clock::current().steadyMs();
    auto opening = openByFinger(opened.p);
    const bool open = co_await std::move(opening);
    const std::int64_t took = Clock::current().steadyMs() - started;
    if (took < kMinVerifyMs) co_await sleepFor(Millis(kMinVerifyMs - took));
    if (!open) co_return false;
    locked = false;
    emit changed();
    if (opened.s) runDetached(keepSeal(gen, *sealText, *opened.s));
    co_return true;
}

QCoro::Task<bool> LockState::openByFinger(std::optional<std::string> opened) {
    if (containersOpened) {
        auto waiting = awaitWithin(containersOpened(), Millis(8'000));
        co_await std::move(waiting);
    }
    if (opened != fingerOpens()) {
        // The seal belongs to another container than a finger opens now.
        co_await fingerOff();
        emit changed();
        co_return false;
    }
    const bool decoySide = *opened == VeskContainer::decoy.id();
    if (decoySide && !(decoyReady && decoyReady())) co_return false;
    const LockCounters kept = counters;
    LockCounters fresh;
    if (decoySide) {
        fresh.budget = counters.budget;
        fresh.quiet = true;
    }
    co_await writeCounters(fresh);
    if (opener) {
        try {
            auto opening = opener(decoySide ? PinResult::decoy : PinResult::normal, std::nullopt);
            co_await std::move(opening);
        } catch (const std::exception& e) {
            trace(std::string("lock: session not opened: ") + e.what());
        }
    }
    if (decoySide && !inDecoy) {
        co_await writeCounters(kept);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> LockState::reseal() {
    const std::uint64_t gen = ++sealGen;
    const std::string opens = fingerOpens();
    const auto same = [&] { return sealGen == gen && fingerOpens() == opens && biometricOn; };
    auto sealed = sealOrNull(opens);
    if (!sealed && same()) {
        co_await sleepFor(Millis(2'000));
        if (same()) sealed = sealOrNull(opens);
    }
    if (!same()) co_return;
    if (sealed) {
        try {
            auto writing = keyStoreWrite("vesk.lock.biometric.seal", *sealed);
            co_await std::move(writing);
            resealWanted = false;
            emit changed();
        } catch (const std::exception& e) {
            trace("lock: finger not sealed (" + exceptionTypeName(e) + ")");
        }
    } else if (fingerThere() && same()) {
        co_await refusedFinger();
    }
}

QCoro::Task<void> LockState::keepSeal(std::uint64_t gen, std::string sent, std::string renewed) {
    try {
        if (sealGen != gen || !biometricOn) co_return;
        auto reading = fingerRead("vesk.lock.biometric.seal");
        const auto stored = co_await std::move(reading);
        if (stored != sent || sealGen != gen || !biometricOn) co_return;
        auto writing = keyStoreWrite("vesk.lock.biometric.seal", renewed);
        co_await std::move(writing);
    } catch (const std::exception& e) {
        trace("lock: finger seal not kept (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<void> LockState::refusedFinger() {
    fingerNote = FingerNote::refused;
    try {
        co_await fingerOff();
    } catch (const std::exception& e) {
        trace("lock: finger not turned off (" + exceptionTypeName(e) + ")");
    }
    emit changed();
}

}  // namespace zenfa
