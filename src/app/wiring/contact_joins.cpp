#include "app/wiring/contact_joins.h"

#include <memory>
#include <utility>

#include "app/contacts/blocking.h"
#include "app/contacts/chat_upkeep.h"
#include "app/contacts/contact_door.h"
#include "app/contacts/invite_format.h"
#include "app/contacts/old_peers.h"
#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/pairing/app_state_pairing.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/photo_book.h"
#include "app/send/app_state_outbox.h"
#include "app/session/app_state_session.h"
#include "app/session/session.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/state/app_state_contacts.h"
#include "app/state/app_state_links.h"
#include "app/vault/vault_router.h"
#include "app/wiring/app_state_upkeep.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/store/key_store.h"
#include "core/util/encoding.h"

namespace zenfa {

ContactJoins& AppState::contactJoins() {
    if (!contactJoins_) contactJoins_ = std::make_shared<ContactJoins>(*this);
    return *contactJoins_;
}

namespace {

bool joinsQuiet() {
    const auto view = currentSession();
    return view && view->live().container().quiet();
}
std::int64_t joinsNow() { return Clock::current().nowMs(); }

// The own onion address; before Tor has published it, the address of the
// signing key (the same one Tor will publish), so that invites can be made
// while the frames go through relays.
std::string ownOnionNow(AppState& s) {
    if (!s.onion.empty()) return s.onion;
    const std::string edPub = s.engine().myEdPubkey();
    if (edPub.size() != 64) return std::string();
    const std::string onion = s.engine().onionOfKey(edPub);
    return onion.ends_with(".onion") ? onion : std::string();
}

QCoro::Task<> joinsRefresh(AppState& s) {
    const auto& refresh = s.boot().steps().refreshContacts;
    if (refresh) co_await refresh();
}

// Runs `after` behind whatever the step did before (other parts may fill it too).
BootSteps::Step stepThen(BootSteps::Step before, BootSteps::Step after) {
    if (!before) return after;
    return [before = std::move(before), after = std::move(after)]() -> QCoro::Task<> {
        co_await before();
        co_await after();
    };
}

void joinsFailed(const char* area, const char* what, std::exception_ptr e) { trace(failureNote(area, what, e)); }

std::optional<VeskUri> uriOfLinkFields(const LinkFields& fields) {
    VeskUri uri;
    for (const auto& [key, value] : fields) {
        if (key == "id") uri.id = value;
        else if (key == "onion") uri.onion = value;
        else if (key == "xpub") uri.xpub = value;
        else if (key == "fc") uri.fc = value;
        else if (key == "v") uri.v = value;
    }
    return uri;
}

}  // namespace

ContactJoins::ContactJoins(AppState& state) : state_(state) {}

void ContactJoins::join(vault::VaultRouter& router) {
    if (joined_) return;
    joined_ = true;
    router_ = &router;
    AppState* s = &state_;
    AppStateContacts& c = state_.contacts();
    AppStateUpkeep& upkeep = state_.upkeep();
    HellosIn* hellos = &c.hellos();
    HellosOut* out = &c.hellosOut();
    OwnInvites* own = &c.ownInvites();
    FirstContactAddress* fc = &c.firstContact();
    ContactRequests* requests = &c.requests();
    Blocking* blocking = upkeep.blocking();
    OldPeers* oldPeers = upkeep.oldPeers();
    ChatUpkeep* chats = upkeep.chats();
    auto keyBlockedHere = [blocking](std::string key) -> QCoro::Task<bool> {
        if (!blocking) co_return false;
        co_return co_await blocking->keyBlockedHere(std::move(key));
    };
    auto blockedAnywhere = [blocking](std::string peer) -> QCoro::Task<bool> {
        if (!blocking) co_return false;
        co_return co_await blocking->blockedAnywhere(std::move(peer));
    };
    auto everydayHeld = [s] {
        const auto& held = s->session().hooks.everydayHeld;
        return held && held();
    };

    // Hellos in: the checks of who may come in, and what follows a filed hello.
    auto note = [](const std::string& text) { trace(text); };
    HelloPorts& in = hellos->ports;
    in.note = note;
    in.quiet = joinsQuiet;
    in.now = joinsNow;
    in.keyBlockedHere = keyBlockedHere;
    in.blockedAnywhere = blockedAnywhere;
    in.tombedArriving = [blocking](std::string id) -> QCoro::Task<bool> {
        if (!blocking) co_return false;
        co_return co_await blocking->tombedArriving(std::move(id));
    };
    in.notThem = [chats](const std::string& id) { return chats && chats->notThemRunning().contains(id); };
    in.routesEveryday = [](const std::string& id) { return !currentSession()->isHidden(id); };
    in.v4Fields = [s](const LsInvite& invite) { return v4Parsed(invite, engineLinkSources(s->engine()), false); };
    in.refreshContacts = [s] { return joinsRefresh(*s); };
    // An opener at an invite is filed by the pairing side as the answer to
    // the invite whose prekeys it names; the invite road spends it after.
    in.backPair = [s](std::string cipher, Reach reached) -> QCoro::Task<std::optional<BackPaired>> {
        AppStatePairing& pairing = s->pairing();
        if (!pairing.ports.apply) throw StateError("invite: an opener not filed");
        auto finding = pairing.inviteAnswerOf(cipher);
        std::optional<InviteAnswer> answer = co_await std::move(finding);
        co_return co_await pairing.backPairFromCipher(std::move(cipher), std::move(reached), std::move(answer));
    };
    in.helloAnswered = [oldPeers](const std::string& key) {
        if (oldPeers)
            runDetached(oldPeers->helloAnswered(key), [](std::exception_ptr e) { joinsFailed("hello", "not answered", e); });
    };
    in.sendHellosOwed = [out] {
        runDetached(out->sendHellosOwed(), [](std::exception_ptr e) { joinsFailed("hello", "none sent", e); });
    };
    in.afterAccept = [requests](const std::string& peer) {
        runDetached(requests->afterAccept(peer), [](std::exception_ptr e) { joinsFailed("accept", "not done", e); });
    };

    // Hellos out.
    HelloOutPorts& o = out->ports;
    o.note = note;
    o.quiet = joinsQuiet;
    o.now = joinsNow;
    o.everydayHeld = everydayHeld;
    o.keyBlockedHere = keyBlockedHere;
    if (oldPeers)
        o.oweOldPeerHellos = [oldPeers]() -> QCoro::Task<void> {
            auto opening = currentSession()->live().open();
            DbHandle db = co_await std::move(opening);
            co_await oldPeers->oweOldPeerHellos(std::move(db), joinsNow());
        };

    // The own invites: the face needs the onion address, which relays do not wait for.
    OwnInvitePorts& mine = own->ports;
    mine.note = note;
    mine.quiet = joinsQuiet;
    mine.now = joinsNow;
    mine.ownOnion = [s] { return ownOnionNow(*s); };
    mine.signalReady = [s]() -> QCoro::Task<void> {
        if (!SignalSession::global().bootstrapped()) co_await s->signalReady;
    };
    mine.sendHellosOwed = in.sendHellosOwed;
    // Screens read the invite that the last pass left; a new one redraws them.
    mine.inviteShown = [s] { s->notifyListeners(); };
    s->session().hooks.myV4Invite = [own](bool qr) { return own->shownInvite(qr); };
    DoorPorts& door = c.door().ports;
    door.ownOnion = mine.ownOnion;
    if (upkeep.door()) upkeep.door()->ports.ownOnion = mine.ownOnion;

    // The first-contact address: listening on it through the engine.
    FirstContactPorts& f = fc->ports;
    f.note = note;
    f.quiet = joinsQuiet;
    f.subscribe = [s](std::int64_t counter) {
        return s->engine().fcSubscribeOnIsolate(static_cast<std::int32_t>(counter));
    };
    f.settled = [](std::string peer) -> QCoro::Task<bool> {
        auto reading = currentSession()->getContact(peer);
        const std::optional<RowMap> row = co_await std::move(reading);
        co_return row && rowInt(*row, "back_paired") == 1;
    };

    // Requests: acceptance steps through the data view, the receive side and the outbox.
    RequestPorts& r = requests->ports;
    r.note = note;
    r.quiet = joinsQuiet;
    r.heldOf = [](std::string peer) { return currentSession()->heldOf(peer); };
    r.forgetHeld = [](std::string peer, std::int64_t id) -> QCoro::Task<void> {
        co_await currentSession()->forgetHeld(peer, id);
    };
    r.subscribePeer = [s, requests](std::string peer) -> QCoro::Task<void> {
        auto reading = requests->xPubFor(peer, std::nullopt);
        const std::optional<std::string> xpub = co_await std::move(reading);
        if (xpub && !xpub->empty())
            s->receive().listen(static_cast<std::int32_t>(s->contacts().seal().identOfPeer(peer)), *xpub, true);
    };
    r.refreshContacts = in.refreshContacts;
    r.photoSweep = [s] { s->receive().photos().photoSweep(); };
    r.bumpChatRev = [s](const std::string& peer) {
        ++s->chatRevs[peer];
        s->notifyListeners();
    };
    r.vaultTakes = [](const std::string&) { return currentSession()->vault() != nullptr; };

    // The receive side hands the frames of the relay-hello and invite roads here.
    ReceiveHooks& rh = state_.receive().hooks;
    rh.roads[Road::hello] = [hellos](TaggedFrame frame) { return hellos->receiveRelayHello(std::move(frame)); };
    rh.roads[Road::invite] = [hellos](TaggedFrame frame) -> QCoro::Task<void> {
        co_await hellos->receiveAtInvite(frame.identity, frame.inviteId, frame.cipher, frame.hash,
                                         frame.arrived ? frame.arrived : [] {}, frame.reached);
    };

    // The send side: owed hellos go with the drain, and a peer's first-contact address.
    SendPorts& sp = state_.outbox().ports();
    sp.hellosOwed = [out] {
        runDetached(out->sendHellosOwed(true), [](std::exception_ptr e) { joinsFailed("hello", "none sent", e); });
    };
    sp.firstContactOf = [fc](const std::string& peer) { return fc->peerFcFor(peer); };

    // The boot: after the Signal store opens, the address is loaded and
    // listened on, the invites kept and the held strangers' marks sent; the
    // sweep checks the listener and keeps the invites due.
    BootSteps& steps = state_.boot().steps();
    steps.afterSignal = stepThen(std::move(steps.afterSignal), [fc, own, requests, out]() -> QCoro::Task<> {
        co_await fc->loadFirstContact();
        co_await fc->listenFirstContact();
        try {
            co_await own->keepMyInvites();
        } catch (const std::exception& e) {
            trace("invites: not kept (" + exceptionTypeName(e) + ")");
        }
        co_await requests->markHeldAtStart();
        runDetached(out->sendHellosOwed(), [](std::exception_ptr e) { joinsFailed("hello", "none sent", e); });
    });
    steps.checkFirstListener = stepThen(std::move(steps.checkFirstListener), [fc, own]() -> QCoro::Task<> {
        own->keepMyInvitesDue();
        if (fc->loaded()) co_await fc->checkFirstListener();
    });

    // A matched pair code hands over the sharer's one-time invite with the link.
    state_.upkeep().addFromLink = [this](std::string link, std::optional<InviteRow> pairOut) {
        return handleVeskUriAdded(std::move(link), linkHooks(), std::move(pairOut));
    };

    // The add-contact sheet's entry.
    zenfa::linkHooks().added = [this](std::string text, bool scanned) -> QCoro::Task<std::pair<std::string, bool>> {
        auto adding = addFromLink(std::move(text), scanned);
        const LinkAnswer answer = co_await std::move(adding);
        co_return std::make_pair(answer.message, answer.added);
    };
}

QCoro::Task<LinkAnswer> ContactJoins::addFromLink(std::string text, bool scanned) {
    if (!joined_) co_return LinkAnswer{};
    auto adding = handleVeskUriAdded(std::move(text), linkHooks(), std::nullopt, scanned);
    co_return co_await std::move(adding);
}

QCoro::Task<> ContactJoins::acceptRequest(std::string peer) {
    co_await currentSession()->acceptRequest(peer);
    co_await state_.contacts().requests().afterAccept(peer);
}

AddLinkHooks ContactJoins::linkHooks() {
    AppState* s = &state_;
    vault::VaultRouter* router = router_;
    Blocking* blocking = state_.upkeep().blocking();
    AddLinkHooks h;
    h.quiet = joinsQuiet;
    h.servicesReady = [s] { return s->routeGood || s->torStatus == "reachable"; };
    h.resolveHandle = [](std::string) -> QCoro::Task<std::string> { co_return std::string("error: not a handle"); };
    h.joinRoom = [](RoomLink) -> QCoro::Task<std::string> { co_return std::string(); };
    h.readV4 = [](const std::string& link) -> std::variant<LsInvite, InviteFault> {
        const std::optional<LsBytes> frame = inviteOfLink(link);
        if (!frame) return InviteFault::damaged;
        try {
            return readInvite(SignalSession::global().lib(), *frame);
        } catch (const InviteRefused& refused) {
            return refused.fault;
        } catch (const std::exception&) {
            return InviteFault::damaged;
        }
    };
    h.v4Parsed = [s](const LsInvite& invite, bool bundle) -> std::optional<VeskUri> {
        const auto fields = v4Parsed(invite, engineLinkSources(s->engine()), bundle);
        if (!fields) return std::nullopt;
        return uriOfLinkFields(*fields);
    };
    h.ownId = [s] { return s->myId; };
    h.linkIdentity = [](const VeskUri& parts) -> std::optional<LsBytes> {
        if (!parts.xpub) return std::nullopt;
        const std::optional<Bytes> key = xIdentity(lowered(*parts.xpub));
        if (!key) return std::nullopt;
        return LsBytes(key->begin(), key->end());
    };
    h.keyBlocked = [blocking](std::string key) -> QCoro::Task<bool> {
        if (!blocking) co_return false;
        co_return co_await blocking->keyBlockedHere(std::move(key));
    };
    // A card that the Signal layer cannot read is a fault with the reader's words.
    h.bundleFault = [](std::string bundle) -> QCoro::Task<std::optional<BundleFault>> {
        std::optional<std::string> error;
        try {
            auto reading = SignalSession::global().cardBundle(std::move(bundle));
            co_await std::move(reading);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!error) co_return std::nullopt;
        co_return BundleFault{false, *error};
    };
    h.classicCardHolds = [](std::string bundle) -> QCoro::Task<bool> {
        try {
            auto reading = SignalSession::global().cardBundle(std::move(bundle));
            co_await std::move(reading);
            co_return true;
        } catch (const std::exception&) {
            co_return false;
        }
    };
    h.isAccepted = [](std::string id) { return currentSession()->isAccepted(id); };
    h.hasSessionWith = [s](std::string id) { return s->contacts().seal().hasSessionWith(std::move(id)); };
    h.afterClose = [s] { return s->receive().afterClose(); };
    h.hiddenWhileShut = [router](const std::string& id) {
        return router && !currentSession()->vault() && router->cardOf(id).has_value();
    };
    h.boundIdentity = [](std::string id) -> QCoro::Task<std::optional<LsBytes>> {
        auto rowOf = [](std::string peer) { return currentSession()->getContact(peer); };
        auto binding = boundIdentity(std::move(id), rowOf, &SignalSession::global());
        const std::optional<Bytes> bound = co_await std::move(binding);
        if (!bound) co_return std::nullopt;
        co_return LsBytes(bound->begin(), bound->end());
    };
    h.tombed = [blocking](std::string id) -> QCoro::Task<bool> {
        if (!blocking) co_return false;
        co_return co_await blocking->tombed(std::move(id));
    };
    // Nobody is asked here: a name in use is kept.
    h.askTakeName = [](std::string, bool, bool, bool) -> QCoro::Task<bool> { co_return false; };
    h.getContact = [](std::string id) { return currentSession()->getContact(id); };
    h.nameHold = [blocking](std::string id, std::optional<RowMap> row) -> QCoro::Task<NameHold> {
        if (!blocking) co_return NameHold::kept;
        co_return co_await blocking->nameHold(std::move(id), std::move(row));
    };
    h.releaseName = [blocking](std::string id) -> QCoro::Task<> {
        if (blocking) co_await blocking->releaseName(std::move(id));
    };
    h.isBlocked = [](std::string id) { return currentSession()->isBlocked(id); };
    h.add = [this](LinkAdd add, std::optional<InviteRow> pairOut) {
        return addByLink(std::move(add), std::move(pairOut), pathHooks());
    };
    h.note = [](const std::string& text) { trace(text); };
    return h;
}

AddPathHooks ContactJoins::pathHooks() {
    AppState* s = &state_;
    AppStateContacts* c = &state_.contacts();
    Blocking* blocking = state_.upkeep().blocking();
    OldPeers* oldPeers = state_.upkeep().oldPeers();
    AddPathHooks h;
    h.quiet = joinsQuiet;
    h.session = [] { return currentSession(); };
    h.untomb = [blocking](std::string id) -> QCoro::Task<> {
        if (blocking) co_await blocking->untomb(std::move(id));
    };
    h.untombShut = [blocking](std::string id) -> QCoro::Task<> {
        if (blocking) co_await blocking->untombShut(std::move(id));
    };
    h.noteHowAdded = [](std::string, bool, bool, bool, bool) -> QCoro::Task<> { co_return; };
    h.subscribeFresh = [c](std::string id) -> QCoro::Task<> {
        const auto& subscribe = c->requests().ports.subscribePeer;
        if (subscribe) co_await subscribe(std::move(id));
    };
    h.afterAccept = [c](std::string id) { return c->requests().afterAccept(std::move(id)); };
    h.refreshContacts = [s] { return joinsRefresh(*s); };
    h.openAdded = [](std::string, bool) -> QCoro::Task<> { co_return; };
    h.processPeerBundle = [](std::string id, std::string bundle) -> QCoro::Task<> {
        SignalSession& signal = SignalSession::global();
        auto reading = signal.cardBundle(std::move(bundle));
        LsBundle card = co_await std::move(reading);
        co_await signal.processBundle(std::move(id), std::move(card));
    };
    h.sessionHolds = [](std::string id, LsBytes identity) -> QCoro::Task<bool> {
        SignalSession& signal = SignalSession::global();
        auto asking = signal.hasSession(id);
        if (!co_await std::move(asking)) co_return false;
        auto reading = signal.sessionIdentity(std::move(id));
        const std::optional<LsBytes> held = co_await std::move(reading);
        co_return held && *held == identity;
    };
    h.helloWaitsFrom = [c](LsBytes identity) { return c->hellos().helloWaitsFrom(std::move(identity)); };
    h.startFromInvite = [c](std::string id, LsInvite invite) {
        return c->hellos().startFromInvite(std::move(id), std::move(invite));
    };
    h.rememberPeerFc = [c](std::string id, std::string fc) -> QCoro::Task<> {
        c->firstContact().rememberPeerFc(id, fc);
        // The contact is answered as added only once its address is kept.
        co_await keyStore().written();
    };
    h.sawIdentity = [](std::string, LsBytes) -> QCoro::Task<> { co_return; };
    h.noteOldPeer = [oldPeers](std::string key, std::string fc, bool classic) -> QCoro::Task<> {
        if (oldPeers) co_await oldPeers->noteOldPeer(std::move(key), std::move(fc), classic);
    };
    h.wantHello = [c](std::optional<LsBytes> answers, std::string fc, LsBytes identity) {
        return c->hellos().wantHello(answers.value_or(LsBytes(16, 0)), std::move(fc), std::move(identity));
    };
    // Pair codes bring their own open code; a pasted link never does.
    h.pairDrop = [](InviteRow) -> QCoro::Task<> { co_return; };
    h.pairOpen = [](InviteRow, LsBytes) -> QCoro::Task<> { co_return; };
    h.note = [](const std::string& text) { trace(text); };
    return h;
}

}  // namespace zenfa
