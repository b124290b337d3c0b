#include "app/contacts/identity_regen.h"

#include <memory>

#include <sodium.h>

#include "app/contacts/first_contact.h"
#include "app/contacts/own_invites.h"
#include "app/db/vesk_db.h"
#include "core/sql/connection.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/pairing/app_state_pairing.h"
#include "app/session/app_state_session.h"
#include "app/session/session.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/state/app_state_contacts.h"
#include "app/wiring/app_wiring.h"
#include "core/runtime/trace.h"

namespace zenfa {

IdentityHooks identityHooksFor(AppState& state) {
    AppState* s = &state;
    IdentityHooks h;
    h.quiet = [] {
        const auto view = currentSession();
        return view && view->live().container().quiet();
    };
    h.signalStarted = [s]() -> QCoro::Task<> {
        if (!SignalSession::global().bootstrapped()) co_await s->signalReady;
    };
    h.generateIdentity = [s]() -> QCoro::Task<std::string> {
        std::string id = s->engine().generateIdentity();
        if (id.empty() || id.rfind("error", 0) == 0) throw EngineStateError("identity not made: " + id);
        co_return id;
    };
    h.engineKeys = [s] { return MainKeys{s->engine().myEdPrivkey(), s->engine().myXPrivkey()}; };
    h.engineXPub = [s] { return s->engine().myXPubkey(); };
    // The one identity row is replaced (the old keys go with it); the state
    // takes the new id and keys, wiping the old keys it held.
    h.saveIdentity = [s](std::string id, MainKeys keys) -> QCoro::Task<> {
        // The old row's bytes are overwritten as it goes, not only unlinked.
        DbHandle conn = co_await s->everydayDb().open();
        const auto before = conn->queryOne("PRAGMA main.secure_delete");
        const std::optional<std::int64_t> was =
            before && !before->columns().empty() ? before->columns().front().second.optInt() : std::nullopt;
        conn->exec("PRAGMA main.secure_delete = 1");
        std::exception_ptr failed;
        try {
            co_await s->everydayDb().saveIdentity(id, keys.edPriv, keys.xPriv);
        } catch (...) {
            failed = std::current_exception();
        }
        conn->exec(was.value_or(0) ? "PRAGMA main.secure_delete = 1" : "PRAGMA main.secure_delete = 0");
        if (failed) std::rethrow_exception(failed);
        s->myId = id;
        s->session().myId = id;
        s->setMainKeys(AppState::MainKeys{keys.edPriv, keys.xPriv});
        s->identityRestored = false;
        sodium_memzero(keys.edPriv.data(), keys.edPriv.size());
        sodium_memzero(keys.xPriv.data(), keys.xPriv.size());
    };
    h.signalBootstrapped = [] { return SignalSession::global().bootstrapped(); };
    h.rekeySignal = [s](MainKeys keys, std::string xpub) -> QCoro::Task<> {
        auto privBytes = AppStateBoot::hexDecode(keys.xPriv);
        sodium_memzero(keys.xPriv.data(), keys.xPriv.size());
        LsBytes xPriv(privBytes.begin(), privBytes.end());
        sodium_memzero(privBytes.data(), privBytes.size());
        const auto pubBytes = AppStateBoot::hexDecode(xpub);
        co_await SignalSession::global().rekey(s->everydayDb(), std::move(xPriv), LsBytes(pubBytes.begin(), pubBytes.end()));
    };
    h.forgetAllFirst = [s] {
        // Live and open vault, with the cut that a vault shut meanwhile is trimmed by.
        runDetached(s->pairing().forgetAllFirst(), [](std::exception_ptr) { trace("first contacts: not forgotten"); });
    };
    h.firstContactLoaded = [s] { return s->contacts().firstContact().loaded(); };
    h.listenFirstContact = [s] {
        runDetached(s->contacts().firstContact().listenFirstContact(),
                    [](std::exception_ptr) { trace("first contact: not listened after new words"); });
    };
    h.keepMyInvites = [s]() -> QCoro::Task<> { co_await s->contacts().ownInvites().keepMyInvites(); };
    h.notify = [s] { s->notifyListeners(); };
    return h;
}

namespace {

QCoro::Task<void> regenerateWith(std::shared_ptr<IdentityLife> life) {
    co_await life->regenerateIdentity();
    // The state holds the new keys; the lifecycle keeps no copy.
    life->mainKeysReplaced();
}

}  // namespace

void offerIdentityRegeneration(IdentityHooks hooks) {
    auto life = std::make_shared<IdentityLife>(std::move(hooks));
    identityRegeneration() = [life] { return regenerateWith(life); };
}

void withdrawIdentityRegeneration() { identityRegeneration() = nullptr; }

}  // namespace zenfa
