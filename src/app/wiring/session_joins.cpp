#include "app/wiring/session_joins.h"

#include "app/lock/lock_state.h"
#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "app/vault/vault_host.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {

// The lock state, or none where it cannot be made (no engine): the boot shows that failure.
LockState* lockNow() {
    try {
        return &lockState();
    } catch (const std::exception& e) {
        traceFailure("lock", "state not reached", e);
        return nullptr;
    }
}

}  // namespace

void joinSessionToLock(AppState& state) {
    AppState* s = &state;
    AppStateSession::Hooks& h = state.session().hooks;
    h.setLockDecoy = [](bool on) {
        if (LockState* lock = lockNow()) lock->setInDecoy(on);
    };
    h.setLockVault = [](bool on) {
        if (LockState* lock = lockNow()) lock->setInVault(on);
    };
    h.lockInDecoy = [] {
        LockState* lock = lockNow();
        return lock && lock->inDecoy;
    };

    vault::VaultHostHooks& v = vault::vaultHostHooks();
    v.setupVaultPin = [](std::string pin, std::string key) -> QCoro::Task<bool> {
        LockState* lock = lockNow();
        if (!lock) co_return false;
        co_return co_await lock->setupVaultPin(std::move(pin), std::move(key));
    };
    v.clearVaultPin = []() -> QCoro::Task<void> {
        if (LockState* lock = lockNow()) co_await lock->clearVault();
    };
    v.inDecoy = [] {
        LockState* lock = lockNow();
        return lock && lock->inDecoy;
    };
    v.lockOn = [] {
        LockState* lock = lockNow();
        return lock && lock->enabled;
    };

    if (LockState* lock = lockNow()) {
        lock->opener = [s](PinResult result, std::optional<std::string> vaultKey) {
            return s->session().sessionFor(result, std::move(vaultKey));
        };
        lock->decoyReady = [s] { return s->session().decoyReady; };
    }
}

}  // namespace zenfa
