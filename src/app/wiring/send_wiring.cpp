#include "app/wiring/send_wiring.h"

#include "app/db/key_store_call.h"
#include "app/lock/vesk_container.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/send/tor_status.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/wiring/vault_wiring.h"

namespace zenfa {

void wireSend(AppState& state, VaultWiring& vault, BootSteps& steps) {
    AppState* s = &state;
    vault::VaultRouter* router = &vault.router();
    SendPorts& p = state.outbox().ports();
    p.liveDb = [] { return &currentSession()->live(); };
    p.vaultDb = [] { return currentSession()->vault(); };
    p.liveQuiet = [] { return currentSession()->live().container().quiet(); };
    p.vaultOpen = [] { return currentSession()->vault() != nullptr; };
    p.vaultHasCard = [router](const std::string& peer) {
        return !currentSession()->vault() && router->cardOf(peer).has_value();
    };

    // The decoy mark: the lock's stored quiet flag, and whether a PIN table exists.
    p.readQuietFlag = []() -> QCoro::Task<std::optional<bool>> {
        try {
            auto reading = keyStoreRead("vesk.lock.state");
            co_return quietMark(co_await std::move(reading));
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
    };
    p.pinTableExists = []() -> QCoro::Task<bool> {
        try {
            auto reading = keyStoreRead("vesk.lock.table");
            co_return (co_await std::move(reading)).has_value();
        } catch (const std::exception&) {
            co_return true;
        }
    };
    steps.readDecoyMark = [s] { return s->outbox().readDecoyMark(); };

    steps.startOutboxDrain = [s]() -> QCoro::Task<> {
        s->outbox().startOutboxDrain();
        co_return;
    };
    steps.loadSendMode = [s] { return s->transport().loadSendMode(); };
    steps.setSendMode = [s](std::string mode) { return s->transport().setSendMode(std::move(mode)); };
    steps.relaysFor = [s](const std::string& mode) { return s->transport().relaysFor(mode); };
    steps.takeTorStatus = [s](const std::string& report) {
        const std::string word = torStateWord(s->transport().takeTorStatus(report));
        s->torStatus = word;
        return word.empty() ? std::string("off") : word;
    };
    steps.flushOnRouteUp = [s] { s->transport().flushOnRouteUp(); };
    steps.sampleRelayHealth = [s] { s->transport().sampleRelayHealth(); };
}

}  // namespace zenfa
