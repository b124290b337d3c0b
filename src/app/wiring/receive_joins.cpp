#include "app/wiring/receive_joins.h"

#include "app/contacts/first_contact.h"
#include "app/contacts/resend.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/app_state_search.h"
#include "app/receive/photo_book.h"
#include "app/send/app_state_outbox.h"
#include "app/session/app_state_session.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/state/app_state_contacts.h"
#include "app/wiring/app_state_upkeep.h"
#include "app/wiring/vault_wiring.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/wire/envelope.h"

namespace zenfa {

namespace {

// What a peer that adds the user back is sent again: the last 15 days.
constexpr std::int64_t kResendOnAddMs = 1'296'000'000;


RouteTo receiveRoute(vault::RouteTo to) {
    switch (to) {
        case vault::RouteTo::everyday: return RouteTo::everyday;
        case vault::RouteTo::vault: return RouteTo::vault;
        case vault::RouteTo::sealed: return RouteTo::sealed;
        case vault::RouteTo::dropped: break;
    }
    return RouteTo::dropped;
}

}  // namespace

void wireReceive(AppState& state, VaultWiring& vault, BootSteps& steps) {
    AppState* s = &state;
    vault::VaultRouter* router = &vault.router();
    vault::AppStateVault* work = &vault.work();
    ReceiveHooks& h = state.receive().hooks;
    h.dbs = [] {
        const auto view = currentSession();
        return ReceiveDbs{&view->live(), view->vault()};
    };
    h.quiet = [] { return currentSession()->live().container().quiet(); };
    h.wipeBegun = [s] { return ticksStopped(*s); };
    h.ownId = [s] { return s->myId; };
    h.sendReceipt = [s](std::string peer, std::string uid) {
        return s->outbox()._sendDeliveryReceipt(std::move(peer), std::move(uid));
    };
    h.addedBack = [s](const std::string& peer, VeskDb& db, bool oneToOne) {
        s->contacts().firstContact().forgetPeerFc(peer);
        s->receive().photos().photoSweep();
        s->outbox().forgetBackOff();
        runDetached(s->outbox().drainOutbox(), [](std::exception_ptr e) { trace(failureNote("outbox", "not drained", e)); });
        Resender* resends = s->upkeep().resends();
        if (!resends || !oneToOne || db.container().quiet()) return;
        const std::int64_t floor = Clock::current().nowMs() - kResendOnAddMs;
        runDetached(resends->resendTo(db, peer, floor), [](std::exception_ptr e) {
            trace("resend: not on their add (" + exceptionTypeName(e) + ")");
        });
    };
    h.vaultKeeps = [router](const std::string& peer) { return router->keeps(peer); };
    h.route = [router](const std::string& peer, const std::optional<std::string>& group, bool open) {
        const auto view = currentSession();
        return receiveRoute(router->route(peer, group, [&](const std::string& chat) { return view->isHidden(chat); }, open));
    };
    h.keptIds = [router] {
        const auto ids = router->ids();
        return std::vector<std::string>(ids.begin(), ids.end());
    };
    h.listenFor = [router] { return router->listenFor(); };
    h.hidesKey = [router](const std::string& key) { return router->hidesKey(key); };
    h.sealIntoVault = [work](std::string sender, std::string wire) -> QCoro::Task<void> {
        auto message = wire::unwrapMessage(wire);
        auto sealing = work->sealArrival(std::move(sender), std::move(message), std::move(wire), false, false,
                                         std::nullopt, std::nullopt);
        co_await std::move(sealing);
    };

    steps.receiveRelay = [s](const RelayPoll& poll, std::map<int, std::string>& kept) -> QCoro::Task<std::vector<int>> {
        auto receiving = s->receive().receiveRelay(poll.msgs, &kept, poll.reached, poll.written);
        const std::set<int> failed = co_await std::move(receiving);
        co_return std::vector<int>(failed.begin(), failed.end());
    };
    steps.receiveOnion = [s](std::vector<std::string> frames) { return s->receive().receiveOnion(std::move(frames)); };
    steps.listenAtStart = [s]() -> QCoro::Task<> {
        s->receive().listenAtStart();
        co_return;
    };
    steps.unlistenOldBlocks = [s] { return s->receive().unlistenOldBlocks(); };
    steps.fillSearch = [s] { return s->receive().search().fillSearch(); };

    // A switch to another side forgets what was opened on the old one.
    AppStateSession::Hooks& session = state.session().hooks;
    session.dropOpened = [s] { s->receive().dropOpened(); };
    session.showFill = [s] { s->receive().search().showFill(); };
    // The faces of a session go into the program's photo book.
    session.photoBookNow = [] {
        std::map<std::string, Bytes> photos;
        for (const auto& [id, bytes] : photoBook().all())
            if (bytes) photos.emplace(id, *bytes);
        return photos;
    };
    session.photoBookPut = [](std::map<std::string, Bytes> photos) { photoBook().put(photos); };
    session.photoBookOf = [s](std::shared_ptr<const Session> view,
                              std::string ownId) -> QCoro::Task<std::map<std::string, Bytes>> {
        auto reading = s->receive().photos().photoBookOf(std::move(view), std::move(ownId));
        auto photos = co_await std::move(reading);
        // Not read: the switch shows no faces rather than the old side's.
        co_return photos.value_or(std::map<std::string, Bytes>{});
    };
}

}  // namespace zenfa
