#include "app/wiring/vault_wiring.h"

#include "app/files/app_state_files.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_receive.h"
#include "app/send/app_state_outbox.h"
#include "app/session/app_state_session.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "core/runtime/trace.h"
#include "core/wire/envelope.h"

namespace zenfa {

namespace {

bool quietView() { return currentSession()->live().container().quiet(); }

// The lists read the view again, without waiting.
void refreshLists(AppState& state) {
    const auto& hooks = state.session().hooks;
    auto noted = [](std::exception_ptr e) { trace(failureNote("lists", "not refreshed", e)); };
    if (hooks.refreshContacts) runDetached(hooks.refreshContacts(), noted);
    if (hooks.refreshGroups) runDetached(hooks.refreshGroups(), noted);
    state.notifyListeners();
}

}  // namespace

VaultWiring::VaultWiring(AppState& state)
    : state_(state),
      router_(std::make_unique<vault::VaultRouter>(vault::storeOver(*everydayDb()), std::make_shared<vault::EngineSeal>())),
      work_(std::make_unique<vault::AppStateVault>(*router_, workHooks())) {
    joinSession();
}

VaultWiring::~VaultWiring() = default;

vault::VaultWorkHooks VaultWiring::workHooks() {
    vault::VaultWorkHooks h;
    AppState* s = &state_;
    h.liveDb = [] { return everydayDb().get(); };
    h.decoyDb = [s] { return s->session().decoyDb.get(); };
    h.sessionVault = [] { return currentSession()->vault(); };
    h.quiet = [] { return quietView(); };
    h.linkedDevice = [s] {
        const auto& linked = s->session().hooks.linkedDevice;
        return linked && linked();
    };
    // A move changes which database holds a chat: the view is built again,
    // and it becomes current only while it still shows the same vault.
    h.rebuildSession = [s](VeskDb&, VeskDb& vault) -> QCoro::Task<void> {
        const auto now = currentSession();
        if (now->vault() != &vault) co_return;
        auto building = Session::withVault(now->liveRef(), now->vaultRef());
        auto view = co_await std::move(building);
        if (currentSession()->vault() != &vault) co_return;
        setCurrentSession(std::move(view));
        refreshLists(*s);
    };
    h.dropSessionVault = [s](VeskDb& primary) -> QCoro::Task<void> {
        const auto now = currentSession();
        if (!now->vault() || &now->live() != &primary) co_return;
        setCurrentSession(std::make_shared<const Session>(now->liveRef()));
        refreshLists(*s);
    };
    // The keys of moved chats are listened for again on their new side.
    h.afterMove = [s](std::vector<vault::ChatRef>, bool, std::set<std::string> unheard) -> QCoro::Task<void> {
        s->receive().relistenMoved(unheard);
        co_return;
    };
    // An opened inbox entry is filed into the vault as the arrival it was.
    h.applySealed = [s](VeskDb& vault, vault::Unsealed entry) -> QCoro::Task<vault::Applied> {
        ArrivalOptions options;
        options.arrivedAt = entry.at;
        options.fromBackPair = entry.fromBackPair;
        options.fromDevice = entry.fromDevice;
        options.into = &vault;
        if (entry.reached) options.reached = wire::Reached{entry.reached->first, entry.reached->second};
        options.wrappedAt = entry.wrappedAt;
        auto filing = s->receive().arrivals().applyIncomingPayload(entry.from, wire::unwrapMessage(entry.wire),
                                                                  entry.wire, options);
        co_await std::move(filing);
        co_return vault::Applied::done;
    };
    h.sendReceipt = [s](std::string peer, std::string uid) {
        return s->outbox()._sendDeliveryReceipt(std::move(peer), std::move(uid));
    };
    // Started, not awaited: a hold may take hours and the inbox goes on.
    h.holdDrop = [s](std::string peer, wire::UnwrappedMessage message) -> QCoro::Task<void> {
        runDetached(s->fileDrops().holdDrop(std::move(peer), std::move(message)));
        co_return;
    };
    h.ownId = [s] { return s->myId; };
    h.refreshLists = [s] { refreshLists(*s); };
    return h;
}

// The PIN-session switch opens a vault through the host; the view it builds
// is the one the vault's work reads from then on.
void VaultWiring::joinSession() {
    AppStateSession::Hooks& h = state_.session().hooks;
    h.openVault = [](const VeskContainer& container, std::string key) -> QCoro::Task<std::shared_ptr<VeskDb>> {
        auto opening = vault::LiveVaultHost::instance().openVault(container, std::move(key));
        std::unique_ptr<VeskDb> db = co_await std::move(opening);
        co_return std::shared_ptr<VeskDb>(std::move(db));
    };
    h.vaultSetupDone = [this] { runDetached(work_->vaultSetupDone()); };
}

void VaultWiring::fill(BootSteps& steps) {
    steps.loadRouter = [this] { return router_->load(); };
    steps.repairVaultMoves = [this] { return work_->repairVaultMoves(); };
    steps.unseal = [this] { return work_->unseal(); };
}

}  // namespace zenfa
