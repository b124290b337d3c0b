#include "app/chat/chat_hooks.h"

#include "app/chat/accept_acks.h"
#include "app/contacts/old_peers.h"
#include "app/contacts/pq_restart.h"
#include "core/runtime/trace.h"
#include "core/wire/envelope.h"

#include "app/contacts/blocking.h"
#include "app/contacts/chat_upkeep.h"
#include "app/contacts/contact_requests.h"
#include "app/lock/lock_guard.h"
#include "app/lock/within.h"
#include "app/send/app_state_delivery.h"
#include "app/send/app_state_screen.h"
#include "app/session/app_state_session.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/send/msg_uid.h"
#include "app/send/side_frames.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_contacts.h"
#include "app/wiring/app_state_upkeep.h"
#include "app/wiring/contact_joins.h"
#include "core/wire/routing.h"

namespace zenfa {

namespace {

QCoro::Task<bool> hookBool(bool v) { co_return v; }
QCoro::Task<std::string> hookWord(std::string v) { co_return v; }

QCoro::Task<std::optional<std::string>> peerKeyOf(std::shared_ptr<const Session> view, std::string peer,
                                              std::string hint) {
    if (!hint.empty()) co_return hint;
    if (!view) co_return std::nullopt;
    auto awaited1 = view->getContact(peer);
    std::optional<RowMap> row = co_await std::move(awaited1);
    if (!row) co_return std::nullopt;
    std::string key = rowTextOr(*row, "xpub");
    if (key.empty()) co_return std::nullopt;
    co_return key;
}

QCoro::Task<std::string> routeOverState(AppState* state, RouteAsk ask) {
    AppStateOutbox& outbox = state->outbox();
    SendPorts& ports = outbox.ports();
    wire::RouteInputs in;
    in.backPaired = ask.backPaired;
    in.firstContactAddress = ports.firstContactOf(ask.peer);
    in.onion = ask.onion;
    in.pairSeen = outbox.pairRead(ask.peer, ask.backPaired);
    const std::string cipher = ask.cipher;
    const std::int32_t ident = ask.ident;
    in.sendDirect = [&ports, onion = ask.onion, cipher]() -> QCoro::Task<std::string> {
        if (!ports.onionSend) return hookWord("error: no transport");
        return ports.onionSend(onion, cipher, false);
    };
    in.sendRelay = [&ports, ident, cipher](std::string xPub) -> QCoro::Task<std::string> {
        if (!ports.relaySend) return hookWord("error: no transport");
        return ports.relaySend(ident, std::move(xPub), cipher);
    };
    in.sendFirstContact = [&ports, ident, cipher](std::string xPub, std::string address) -> QCoro::Task<std::string> {
        if (!ports.firstContactSend) return hookWord("error: no transport");
        return ports.firstContactSend(ident, std::move(xPub), std::move(address), cipher);
    };
    in.peerXPub = [peer = ask.peer, hint = ask.xPubHint]() { return peerKeyOf(currentSession(), peer, hint); };
    co_return co_await wire::routeText(std::move(in));
}

// The accept acks of a running application state, made on first use and
// gone with it.
AcceptAcks& acceptAcksOf(AppState* s) {
    static std::map<AppState*, std::unique_ptr<AcceptAcks>> all;
    auto& acks = all[s];
    if (acks) return *acks;
    AcceptAckPorts p;
    p.databases = [] {
        std::vector<VeskDb*> out;
        if (auto v = currentSession()) {
            out.push_back(&v->live());
            if (v->vault()) out.push_back(v->vault());
        }
        return out;
    };
    p.ownerOf = [](const std::string& peer) -> VeskDb* {
        auto v = currentSession();
        return v ? &v->ofPeer(peer) : nullptr;
    };
    p.keyOf = [](VeskDb*, const std::string& peer) {
        auto v = currentSession();
        return v ? v->chatKey(peer) : "|" + peer;
    };
    p.mayTry = [s] { return s->transport().linkUp() && !s->outbox().everydayHeld(); };
    p.quiet = [s] { return s->outbox().ports().liveQuiet(); };
    p.wire = [s](std::string peer) -> QCoro::Task<bool> {
        wire::WrapOptions options;
        options.sender = s->session().sender();
        SendOneOptions how;
        how.holdThrows = true;
        co_return co_await s->outbox()._sendOneEnvelope(std::move(peer), wire::wrapMessage("", options), how);
    };
    p.bumpChatRev = [s](const std::string& peer) { s->outbox().chatChanged(peer); };
    p.notify = [s] { s->notifyListeners(); };
    p.note = [](const std::string& text) { trace(text); };
    acks = std::make_unique<AcceptAcks>(std::move(p));
    QObject::connect(s, &QObject::destroyed, [s] { all.erase(s); });
    return *acks;
}

}  // namespace

void joinAcceptAcks(AppState& state) {
    AppState* s = &state;
    SendPorts& p = s->outbox().ports();
    p.ackSchedule = [s] { return acceptAcksOf(s).schedule(); };
    p.clearAckRetries = [s] { acceptAcksOf(s).forgetDue(); };
    p.drainAcks = [s] {
        runDetached(acceptAcksOf(s).drain(), [](std::exception_ptr e) { trace(failureNote("accept ack", "no round", e)); });
    };
    p.sideDrains.emplace_back("acks", [s] { s->outbox().ports().drainAcks(); });
}

ChatHooks chatHooksFor(AppState& state) {
    AppState* s = &state;
    ChatHooks h;
    h.session = [] { return currentSession(); };
    h.chatRev = [s](const std::string& chat) { return s->outbox().chatRevOf(chat); };
    h.chatChanged = [s](const std::string& chat) { s->outbox().chatChanged(chat); };
    h.claimSend = [s](const std::string& uid) { return s->outbox().claimSend(uid); };
    h.releaseSend = [s](const std::string& uid) { s->outbox().releaseSend(uid); };
    h.claimed = [s](const std::string& uid) { return s->outbox().sending(uid); };
    h.claimChat = [s](const std::string& chat) {
        auto view = currentSession();
        s->outbox().claimChat(chat, view ? static_cast<const void*>(&view->live()) : nullptr);
    };
    h.releaseChat = [s](const std::string& chat) { s->outbox().releaseChat(chat); };
    h.linkUp = [s] { return s->transport().linkUp(); };
    h.quiet = [s] { return s->outbox().ports().liveQuiet(); };
    h.everydayHeld = [s] { return s->outbox().everydayHeld(); };
    h.blockedAnywhere = [s](std::string peer) -> QCoro::Task<bool> {
        auto& ports = s->outbox().ports();
        if (!ports.blockedAnywhere) return hookBool(false);
        return ports.blockedAnywhere(std::move(peer));
    };
    h.hasSession = [s](std::string peer) -> QCoro::Task<bool> {
        auto& ports = s->outbox().ports();
        if (!ports.hasSession) return hookBool(false);
        return ports.hasSession(std::move(peer));
    };
    h.grind = [](std::string text) { return AppStateOutbox::_helloGrind(std::move(text)); };
    h.sender = [s]() -> std::optional<wire::SenderInfo> {
        auto& ports = s->outbox().ports();
        if (!ports.mySender) return std::nullopt;
        return ports.mySender();
    };
    h.seal = [s](std::string peer, std::string envelope) -> QCoro::Task<SealedFor> {
        auto& ports = s->outbox().ports();
        if (!ports.seal) throw std::runtime_error("no seal");
        return ports.seal(std::move(peer), std::move(envelope));
    };
    h.route = [s](RouteAsk ask) { return routeOverState(s, std::move(ask)); };
    h.newUid = [] { return newMsgUid(); };
    h.reactFrame = [s](std::string peer, std::string uid, std::string emoji) {
        return s->outbox().frames().reactInChat(std::move(peer), std::move(uid), std::move(emoji));
    };
    h.editFrame = [s](std::string peer, std::string uid, std::string text) {
        return s->outbox().frames().editInChat(std::move(peer), std::move(uid), std::move(text));
    };
    h.unsendFrame = [s](std::string peer, std::string uid) {
        return s->outbox().frames().unsendInChat(std::move(peer), std::move(uid));
    };
    h.pinFrame = [s](std::string peer, std::string uid, bool pinned) {
        return s->outbox().frames().pinInChat(std::move(peer), std::move(uid), pinned);
    };
    // Accepting answers the hello and lets the held messages in, as the
    // requests screen does; declining clears the request's notifications.
    h.afterAccept = [s](std::string peer) -> QCoro::Task<void> {
        co_await s->contacts().requests().afterAccept(std::move(peer));
    };
    h.declineRequest = [s](std::string peer) -> QCoro::Task<void> {
        ContactRequests& requests = s->contacts().requests();
        if (requests.ports.declineInDb) {
            co_await requests.declineRequest(std::move(peer));
        } else if (auto view = currentSession()) {
            co_await view->declineRequest(peer);
        }
    };
    h.locked = [] { return lockGuard().isLocked(); };
    h.clearNotificationsFor = [s](const std::string& chat) { s->delivery().screen().ports.clearNotifications(chat); };
    h.drainOutbox = [s]() -> QCoro::Task<void> { co_await s->outbox().drainOutbox(); };
    h.retryAck = [s](std::string peer) -> QCoro::Task<void> { co_await acceptAcksOf(s).retryAck(std::move(peer)); };
    h.pqLineAt = [s](std::string peer) -> QCoro::Task<std::optional<std::int64_t>> {
        PqRestarts* pq = s->upkeep().pqRestarts();
        if (!pq) co_return std::nullopt;
        co_return co_await pq->pqLineAt(std::move(peer));
    };
    h.helloWaitOf = [s](std::string peer) -> QCoro::Task<ChatHooks::HelloWaitOf> {
        OldPeers* old = s->upkeep().oldPeers();
        if (!old) co_return ChatHooks::HelloWaitOf{};
        const HelloWait w = co_await old->helloWaitOf(std::move(peer));
        co_return ChatHooks::HelloWaitOf{w.update, w.updateAt, w.waits};
    };
    h.acceptNewKey = [s](std::string peer) -> QCoro::Task<void> {
        if (s->outbox().ports().storeAcceptNewKey) co_await s->outbox().acceptNewKey(peer);
        else if (auto view = currentSession()) co_await view->acceptNewKey(peer);
        co_await s->outbox().drainOutbox();
    };
    h.ownXPub = [s] { return s->session().sessionXPub(); };
    h.devShown = [s] { return devRowOf(s->session().lists.devRow); };
    h.sendMode = [s] { return s->sendMode; };
    // The developer chat's start comes with its lane; until then none is made here.
    // The wait's share, or the fetch's own count of slices when that is further on.
    h.fileWaitOf = [s](const std::string& uid) -> std::optional<FileWait> {
        std::optional<FileWait> wait = s->fileDrops().fileWaitOf(uid);
        if (!wait || wait->state != WaitState::coming) return wait;
        if (const auto moving = s->fileDrops().mediaProgress().incomingForUid(uid))
            wait->share = std::max(wait->share, moving->share());
        return wait;
    };
    h.downloadNow = [s](std::string uid) { return s->fileDrops().downloadNow(std::move(uid)); };
    h.pauseDownload = [s](std::string uid) { return s->fileDrops().pauseDownload(std::move(uid)); };
    h.unmetered = [s] {
        const auto& ports = s->fileDrops().ports;
        return !ports.unmetered || ports.unmetered();
    };
    h.shotsBlocksChat = [s](const std::string& peer) { return s->delivery().screen().shotsBlocksChat(peer); };
    h.forceSecure = [s](bool on) { s->delivery().screen().forceSecure(on); };
    h.windowSecure = [s] { return s->delivery().screen().windowSecure(); };
    // Once the contact upkeep is joined, whole-chat changes go through it, so
    // blocking also seals its marks and archiving follows the list's rules.
    if (s->upkeep().joined()) {
        h.muteChat = [s](std::string peer, bool on) -> QCoro::Task<void> {
            co_await s->upkeep().chats()->mute(std::move(peer), on);
        };
        h.archiveChat = [s](std::string peer, bool on) -> QCoro::Task<void> {
            co_await s->upkeep().chats()->archive(std::move(peer), on);
        };
        h.blockPeer = [s](std::string peer) -> QCoro::Task<void> {
            co_await s->upkeep().blocking()->block(std::move(peer));
        };
        h.unblockPeer = [s](std::string peer) -> QCoro::Task<void> {
            co_await s->upkeep().blocking()->unblock(std::move(peer));
        };
    }
    // Heal holds and the pause for an older app, once the contact road is joined.
    if (s->contactJoins().joined()) {
        h.releaseHealHold = [s](std::string peer) { return s->contactJoins().releaseHealHold(std::move(peer)); };
        h.pausedForUpdate = [s](std::string peer) { return s->contactJoins().pausedForUpdate(std::move(peer)); };
    }
    return h;
}

QCoro::Task<void> joinedOr(PeerStep joined, std::string peer, PeerStep alone) {
    auto step = joined ? joined(std::move(peer)) : alone(std::move(peer));
    co_await std::move(step);
}

QCoro::Task<void> drainJoined(const ChatHooks& hooks) {
    if (!hooks.drainOutbox) co_return;
    auto draining = hooks.drainOutbox();
    co_await std::move(draining);
}

}  // namespace zenfa
