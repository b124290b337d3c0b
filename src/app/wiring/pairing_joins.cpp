#include "app/wiring/pairing_joins.h"

#include <memory>
#include <utility>

#include "app/contacts/blocking.h"
#include "app/contacts/chat_upkeep.h"
#include "app/contacts/contact_door.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/first_contact.h"
#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/pairing/app_state_pairing.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_receive.h"
#include "app/session/session.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/state/app_state_contacts.h"
#include "app/vault/vault_router.h"
#include "app/wiring/app_state_upkeep.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

AppStatePairing& AppState::pairing() {
    if (!pairing_) pairing_ = std::make_shared<AppStatePairing>();
    return *pairing_;
}

void joinPairing(AppState& state, vault::VaultRouter& router) {
    AppStatePairing& pairing = state.pairing();
    if (pairing.ports.apply) return;
    AppState* s = &state;
    AppStateReceive* receive = &state.receive();
    Blocking* blocking = state.upkeep().blocking();
    ChatUpkeep* chats = state.upkeep().chats();
    FirstContactAddress* fc = &state.contacts().firstContact();
    vault::VaultRouter* r = &router;

    PairingPorts& p = pairing.ports;
    p.signal = [] { return &SignalSession::global(); };
    p.liveDb = []() -> VeskDb* {
        const auto view = currentSession();
        return view ? &view->live() : nullptr;
    };
    p.vaultDb = [receive] { return receive->arrivals().openVault(); };
    p.decrypt = [s](std::string address, std::string cipher) {
        return s->contacts().seal().signalDecrypt(std::move(address), std::move(cipher));
    };
    p.idFromEdPub = [s](const std::string& edPub) { return s->engine().idFromEdPub(edPub); };
    p.devCardClaim = [receive](const std::string& id, const std::string& xpub) {
        return receive->hooks.devCardClaim(id, xpub);
    };
    p.keyBlockedHere = [blocking](std::string key) -> QCoro::Task<bool> {
        if (!blocking) co_return false;
        co_return co_await blocking->keyBlockedHere(std::move(key));
    };
    p.keyBlockedLive = [](std::string key) -> QCoro::Task<bool> {
        co_return co_await currentSession()->live().keyBlocked(key);
    };
    p.boundIdentity = [](std::string id) -> QCoro::Task<std::optional<Bytes>> {
        auto rowOf = [](std::string peer) { return currentSession()->getContact(peer); };
        co_return co_await boundIdentity(std::move(id), rowOf, &SignalSession::global());
    };
    p.tombedArriving = [blocking](std::string id) -> QCoro::Task<bool> {
        if (!blocking) co_return false;
        co_return co_await blocking->tombedArriving(std::move(id));
    };
    p.tombedIn = [](std::string id, VeskDb* db) -> QCoro::Task<bool> { co_return co_await db->tombed(id); };
    p.pairSeed = [s](std::int32_t ident, std::string peer, std::string seedHex) {
        return s->engine().pairSeed(ident, std::move(peer), std::move(seedHex));
    };
    p.route = [receive](const std::string& peer) { return receive->arrivals().routeOf(peer, std::nullopt); };
    p.hiddenXPub = [r](const std::string& peer) -> std::optional<std::string> {
        const auto card = r->cardOf(peer);
        if (!card || card->xpub.empty()) return std::nullopt;
        return card->xpub;
    };
    p.notThem = [chats](const std::string& peer) { return chats && chats->notThemRunning().contains(peer); };
    p.apply = [receive](std::string peer, wire::UnwrappedMessage env, std::string plain,
                        Reach reached) -> QCoro::Task<RouteTo> {
        ArrivalOptions options;
        options.fromBackPair = true;
        options.reached = reached;
        co_return co_await receive->arrivals().applyIncomingPayload(std::move(peer), std::move(env),
                                                                     std::move(plain), options);
    };
    p.hold = [receive](VeskDb& db, std::string peer, std::string plain, wire::UnwrappedMessage env) -> QCoro::Task<void> {
        co_await receive->hold(db, std::move(peer), std::move(plain), std::move(env));
    };
    p.sendReceipt = [receive](std::string peer, std::string uid) -> QCoro::Task<void> {
        if (receive->hooks.sendReceipt) co_await receive->hooks.sendReceipt(std::move(peer), std::move(uid));
    };
    p.tagPeers = [receive] { return &receive->peerOfKey; };
    p.listen = [s, receive](const std::string& peer, const std::string& xpub, bool hidden) {
        receive->listen(static_cast<std::int32_t>(s->contacts().seal().identOfPeer(peer)), xpub, true, hidden);
    };
    p.afterClose = [receive] { return receive->afterClose(); };
    p.refreshContacts = [s]() -> QCoro::Task<void> {
        const auto& refresh = s->boot().steps().refreshContacts;
        if (refresh) co_await refresh();
    };
    p.notify = [s] { s->notifyListeners(); };
    p.forgetPeerFc = [fc](const std::string& peer) { fc->forgetPeerFc(peer); };
    p.generation = [receive] { return receive->sessionEpoch; };
    p.now = [] { return Clock::current().nowMs(); };
    p.note = [](const std::string& text) { trace(text); };

    AppStatePairing* pair = &pairing;
    receive->hooks.backPair = [pair](std::string cipher, Reach reached) {
        return pair->backPairFromCipher(std::move(cipher), std::move(reached));
    };
}

}  // namespace zenfa
