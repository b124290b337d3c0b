#include "app/wiring/contact_joins.h"

#include <memory>
#include <utility>

#include "app/contacts/app_state_profile.h"
#include "app/contacts/blocking.h"
#include "app/contacts/chat_upkeep.h"
#include "app/contacts/contact_door.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/heal_frames.h"
#include "app/contacts/identity_life.h"
#include "app/contacts/identity_regen.h"
#include "app/contacts/invite_format.h"
#include "app/contacts/old_peers.h"
#include "app/db/key_store_call.h"
#include "app/db/rows/heal_rows.h"
#include "app/db/rows/row_sql.h"
#include "app/db/rows/row_text.h"
#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/pairing/app_state_pairing.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/photo_book.h"
#include "app/send/app_state_delivery.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_screen.h"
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
#include "core/runtime/worker.h"
#include "core/store/key_store.h"
#include "core/util/encoding.h"
#include "core/wire/envelope.h"
#include "core/wire/routing.h"
#include "signal_ffi/ls_readers.h"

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
ContactJoins::~ContactJoins() = default;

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

    joinHeals();
    joinFirstKeeping();
    joinLifecycle();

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

// The heal desk is made by the contact upkeep; what it reaches here (the
// receive side's relay-key index, the databases, the Signal layers, the
// seal and the relay) is filled in, and the bundle-control road is joined.
void ContactJoins::joinHeals() {
    HealDesk* heals = state_.upkeep().heals();
    if (!heals) return;
    AppState* s = &state_;
    HealHooks& h = heals->hooks();
    auto layerOf = [s](std::string peer) -> QCoro::Task<SignalSession*> {
        auto choosing = s->contacts().seal().signalFor(std::move(peer));
        SignalSession* layer = co_await std::move(choosing);
        if (!layer) throw StateError("heal: no session layer");
        co_return layer;
    };
    h.peerOfRelayKey = [s](const std::string& key) -> std::optional<std::string> {
        const auto& index = s->receive().peerOfKey;
        auto it = index.find(key);
        if (it == index.end()) return std::nullopt;
        return it->second;
    };
    h.markSeen = [](std::string hash) -> QCoro::Task<> { co_await currentSession()->live().markSeen(hash); };
    h.setPeerBundle = [](VeskDb& db, std::string peer, std::string bundle) -> QCoro::Task<> {
        co_await db.setPeerBundle(peer, bundle);
    };
    h.cardCame = [s](std::string peer) { s->outbox()._cardCame(peer); };
    h.hasSignal = [s](std::string peer) -> QCoro::Task<bool> {
        auto choosing = s->contacts().seal().signalFor(std::move(peer));
        SignalSession* layer = co_await std::move(choosing);
        co_return layer && layer->bootstrapped();
    };
    h.parseHeal = [](LsBytes body) -> QCoro::Task<LsHeal> {
        co_return SignalSession::global().lib().parseHeal(lsSpan(body));
    };
    h.restoreCut = [] { return restoredAt(); };
    h.lastHeal = [](VeskDb& db, std::string peer) -> QCoro::Task<std::optional<std::int64_t>> {
        auto opening = db.open();
        RowSql sql(co_await std::move(opening));
        co_return lastHealOf(sql, peer);
    };
    h.noteNonce = [s](VeskDb& db, std::string peer, LsBytes nonce) -> QCoro::Task<bool> {
        const std::int64_t ident = s->contacts().seal().identOfPeer(peer);
        auto opening = db.open();
        RowSql sql(co_await std::move(opening));
        co_return noteHealNonce(sql, ident, lsSpan(nonce), joinsNow(), peer);
    };
    h.processHeal = [layerOf](std::string peer, LsHeal heal) -> QCoro::Task<> {
        SignalSession* layer = co_await layerOf(peer);
        auto processing = layer->processBundle(std::move(peer), std::move(heal.block.bundle));
        co_await std::move(processing);
    };
    h.rebuildFromHeal = [layerOf](std::string peer, LsHeal heal) -> QCoro::Task<> {
        SignalSession* layer = co_await layerOf(peer);
        auto rebuilding = layer->rebuild(std::move(peer), std::move(heal.block.bundle));
        co_await std::move(rebuilding);
    };
    h.heldUnreadable = [layerOf](std::string peer) -> QCoro::Task<bool> {
        SignalSession* layer = co_await layerOf(peer);
        auto asking = layer->hasSession(peer);
        if (!co_await std::move(asking)) co_return false;
        try {
            auto reading = layer->sessionInfo(std::move(peer));
            co_await std::move(reading);
        } catch (const LsError&) {
            co_return true;
        }
        co_return false;
    };
    h.keepLastHeal = [](VeskDb& db, std::string peer, std::int64_t hour) -> QCoro::Task<> {
        auto opening = db.open();
        RowSql sql(co_await std::move(opening));
        keepLastHeal(sql, peer, hour);
    };
    // A verified contact's heal line is held: sends wait until the user checks the new session.
    h.noteHealed = [s](VeskDb& db, std::string peer, std::int64_t at, bool restored) -> QCoro::Task<> {
        try {
            auto opening = db.open();
            RowSql sql(co_await std::move(opening));
            const auto row = sql.one("SELECT verified_key FROM contacts WHERE vesk_id = ?", {peer});
            const bool held = row && !rowTextOr(*row, "verified_key").empty();
            addHealLine(sql, peer, at, restored ? 1 : 2, held);
            ++s->chatRevs[peer];
            s->notifyListeners();
        } catch (const std::exception& e) {
            trace("heal: line not kept (" + exceptionTypeName(e) + ")");
        }
    };
    // The answer is the first message under the rebuilt session: an empty envelope.
    h.answerHeal = [s, reach = h.reach, send = h.relaySend](std::string peer) -> QCoro::Task<> {
        try {
            auto reading = reach(peer);
            const std::optional<ContactReach> to = co_await std::move(reading);
            if (!to || to->xpub.empty()) co_return;
            wire::WrapOptions options;
            options.sender = s->session().sender();
            auto sealing = s->contacts().seal().signalSeal(peer, wire::wrapMessage("", options), false, true);
            const SealResult sealed = co_await std::move(sealing);
            auto sending = send(sealed.ident, to->xpub, sealed.cipher);
            const std::string result = co_await std::move(sending);
            trace("heal: answered " + peer + ": " + result);
        } catch (const std::exception& e) {
            trace("heal: not answered (" + exceptionTypeName(e) + ")");
        }
    };
    // Bare relay events (heal and bundle-control frames) come on their own road.
    state_.receive().hooks.roads[Road::bundleCtl] = [heals](TaggedFrame frame) {
        return heals->handleBundleCtl(std::move(frame.tag), std::move(frame.cipher), std::move(frame.hash));
    };
}

// First contacts opened but not filed are kept in the database for the
// retry rounds; a new identity or invite address forgets them, and a vault
// that was shut meanwhile drops its older ones when it is shown.
void ContactJoins::joinFirstKeeping() {
    AppState* s = &state_;
    AppStatePairing* pairing = &state_.pairing();
    PairingPorts& p = pairing->ports;
    p.readSecure = [](std::string key) { return keyStoreRead(std::move(key)); };
    p.writeSecure = [](std::string key, std::string value) { return keyStoreWrite(std::move(key), std::move(value)); };
    // Kept frames go through the receive path again, tagged as they came.
    AppStateReceive* receive = &state_.receive();
    p.quiet = joinsQuiet;
    p.wiping = [s] { return s->wipeBegun; };
    p.receiveAgain = [receive](std::string cipher, Reach reached) {
        return receive->receiveRelayOne(std::move(cipher), "firstcontact", [] {}, std::move(reached), true);
    };
    auto fullRound = [pairing] {
        runDetached(pairing->retryFirsts(true), [](std::exception_ptr e) { joinsFailed("first contact", "no round", e); });
    };
    if (!s->session().hooks.retryFirsts) s->session().hooks.retryFirsts = fullRound;
    FirstContactPorts& firsts = state_.contacts().firstContact().ports;
    if (!firsts.retryFirsts) firsts.retryFirsts = [pairing] { return pairing->retryFirsts(true); };
    ReceiveHooks& rh = state_.receive().hooks;
    rh.keepFirst = [pairing](std::string hash, std::string cipher, Reach reached) {
        return pairing->keepFirst(std::move(hash), std::move(cipher), std::move(reached));
    };
    // A closing container takes the opened first contacts and the failure record with it.
    state_.receive().onDropOpened.push_back([pairing] {
        pairing->firstOpens.clear();
        wire::firstFails().clear();
    });
    FirstContactPorts& f = state_.contacts().firstContact().ports;
    if (!f.forgetAllFirst) f.forgetAllFirst = [pairing] { return pairing->forgetAllFirst(); };
    AppStateSession::Hooks& session = s->session().hooks;
    session.vaultShown = [pairing, before = session.vaultShown](const VeskContainer& container,
                                                               std::shared_ptr<VeskDb> vault) -> QCoro::Task<void> {
        if (before) {
            auto working = before(container, vault);
            co_await std::move(working);
        }
        if (!container.quiet()) co_await pairing->trimFirstIn(*vault);
    };
}

// Listening on one contact's frames, for every flow that adds or brings
// back a contact (accepting, unblocking, introductions, links and codes),
// and what blocking and removing a chat stop again.
void ContactJoins::joinLifecycle() {
    AppState* s = &state_;
    AppStateReceive* receive = &state_.receive();
    ContactSeal* seal = &state_.contacts().seal();
    IdentityHooks h = identityHooksFor(state_);
    h.now = joinsNow;
    h.retryFirsts = [s] {
        const auto& retry = s->session().hooks.retryFirsts;
        if (retry) retry();
    };
    h.dbOf = [](const std::string& peer) -> VeskDb& { return currentSession()->ofPeer(peer); };
    h.peerXPubOf = [seal](std::string peer) { return seal->peerXPubOf(std::move(peer)); };
    h.identOfPeer = [seal](const std::string& peer) { return seal->identOfPeer(peer); };
    h.listen = [receive](std::int64_t ident, const std::string& key, bool fresh) {
        receive->listen(static_cast<std::int32_t>(ident), key, fresh);
    };
    h.keyListened = [receive](const std::string& key, const std::string& peer) { receive->peerOfKey[key] = peer; };
    h.firstChat = [receive] { return receive->firstChat; };
    h.tellFirstChat = [receive](const std::string&) {
        runDetached(receive->tellFirst(), [](std::exception_ptr e) { joinsFailed("listen", "first chat not told", e); });
    };
    h.note = [](const std::string& text) { trace(text); };
    // The moved marker and the end of onboarding are kept in the stores off
    // the main thread; the state's own fields follow the lifecycle's.
    h.setPreference = [](const std::string& key, std::optional<std::string> value) {
        auto keeping = [](std::string entry, std::optional<std::string> text) -> QCoro::Task<> {
            auto work = [store = preferencesStore(), entry, text] {
                if (text) store->write(entry, *text);
                else store->remove(entry);
                return true;
            };
            auto running = runOnWorker(std::move(work));
            co_await std::move(running);
        };
        runDetached(keeping(key, std::move(value)),
                    [](std::exception_ptr e) { joinsFailed("identity", "preference not kept", e); });
    };
    h.writeSecure = [](const std::string& key, const std::string& value) {
        runDetached(keyStoreWrite(key, value),
                    [](std::exception_ptr e) { joinsFailed("identity", "secure key not kept", e); });
    };
    // A moved install no longer asks a push helper to wake it.
    h.forgetOnMove = [s]() -> QCoro::Task<> {
        AppStateDelivery& delivery = s->delivery();
        const std::string mode = delivery.deliveryMode();
        if (mode == "helper" || mode == "google") co_await delivery.setDeliveryMode("checkins");
    };
    h.notify = [this] {
        if (life_) {
            state_.moved = life_->movedAway();
            state_.movedRead = life_->movedReadable();
            state_.onboardingDone = state_.onboardingDone || life_->onboardingDone();
        }
        state_.notifyListeners();
    };
    life_ = std::make_unique<IdentityLife>(std::move(h));
    IdentityLife* life = life_.get();

    state_.contacts().requests().ports.subscribePeer = [life](std::string peer) {
        return life->subscribePeer(std::move(peer), true);
    };
    // Whatever stops listening on a key takes it out of the receive side's index too.
    auto keyPeerOf = [receive](const std::string& key) -> std::optional<std::string> {
        auto it = receive->peerOfKey.find(key);
        if (it == receive->peerOfKey.end()) return std::nullopt;
        return it->second;
    };
    auto dropKeyPeer = [receive](const std::string& key) { receive->peerOfKey.erase(key); };
    auto unsubscribe = [s](std::int64_t ident, const std::string& key) {
        s->engine().nostrUnsubscribeBg(static_cast<std::int32_t>(ident), key);
    };
    FirstContactAddress* fc = &state_.contacts().firstContact();
    // A released name or a "not them" leaves no session or identity key
    // behind. It takes its own turn in the peer's queue: never call it inside one.
    auto forgetSignal = [s](std::string peer) -> QCoro::Task<> {
        auto choosing = s->contacts().seal().signalFor(peer);
        SignalSession* layer = co_await std::move(choosing);
        if (!layer || !layer->bootstrapped()) co_return;
        co_await layer->forgetPeer(std::move(peer));
    };
    if (Blocking* blocking = state_.upkeep().blocking()) {
        BlockingHooks& b = blocking->hooks();
        b.subscribePeer = [life](std::string peer) { return life->subscribePeer(std::move(peer)); };
        b.keyPeerOf = keyPeerOf;
        b.dropKeyPeer = dropKeyPeer;
        b.unsubscribe = unsubscribe;
        // A blocked or unblocked hidden chat's card is made again; its notifications go.
        b.recardBlock = [s](std::string peer) { return s->outbox()._recardBlock(std::move(peer)); };
        b.clearNotifications = [s](const std::string& peer) {
            const auto& clear = s->delivery().screen().ports.clearNotifications;
            if (clear) clear(peer);
        };
        b.forgetPeerFc = [fc](std::string peer) -> QCoro::Task<> {
            fc->forgetPeerFc(peer);
            co_return;
        };
        // A block lets go of every hello of the peer's keys and tells the
        // relay to drop what it holds from them.
        HellosIn* hellos = &state_.contacts().hellos();
        b.dropHellosOf = [hellos](std::string peer) -> QCoro::Task<> {
            auto reading = hellos->hellosKeysOf(std::move(peer));
            auto keys = co_await std::move(reading);
            auto dropping = hellos->dropHellos(std::move(keys));
            co_await std::move(dropping);
        };
        ContactRequests* requests = &state_.contacts().requests();
        b.relayDrop = [requests](std::string peer) { return requests->relayLeft(std::move(peer), "drop"); };
        b.forgetSignal = forgetSignal;
    }
    if (ChatUpkeep* chats = state_.upkeep().chats()) {
        ChatUpkeepHooks& c = chats->hooks();
        // An introduced contact is a new one: listened on at once, and asked for its bundle.
        c.subscribePeer = [life](std::string id) { return life->subscribePeer(std::move(id), true); };
        c.listenHidden = [receive, seal](const std::string& key, const std::string& id) {
            receive->peerOfKey[key] = id;
            receive->listen(static_cast<std::int32_t>(seal->identOfPeer(id)), key, true, true);
        };
        if (HealDesk* heals = state_.upkeep().heals())
            c.sendBundleCtl = [heals](std::string id, bool want) { return heals->sendBundleCtl(std::move(id), want); };
        c.peerFcFor = [fc](std::string peer) -> QCoro::Task<std::optional<std::string>> {
            co_return fc->peerFcFor(peer);
        };
        c.keyPeerOf = keyPeerOf;
        c.dropKeyPeer = dropKeyPeer;
        c.unsubscribe = unsubscribe;
        c.forgetSignal = forgetSignal;
        // A card goes as an empty envelope with the introduction and the sender facts.
        c.sendIntro = [s](std::string peer, wire::IntroFrame card) -> QCoro::Task<bool> {
            wire::WrapOptions options;
            options.sender = s->outbox()._mySender();
            options.intro = std::move(card);
            auto sending = s->outbox()._sendOneEnvelope(std::move(peer), wire::wrapMessage("", options));
            co_return co_await std::move(sending);
        };
    }
}

QCoro::Task<std::pair<bool, bool>> ContactJoins::introduce(std::string first, std::string second, std::string note) {
    ChatUpkeep* chats = state_.upkeep().chats();
    if (!chats) co_return std::make_pair(false, false);
    auto introducing = chats->introduce(std::move(first), std::move(second), std::move(note));
    const IntroSent sent = co_await std::move(introducing);
    co_return std::make_pair(sent.toFirst, sent.toSecond);
}

void ContactJoins::markMoved() {
    if (!life_) return;
    life_->loadMoved(state_.moved);
    life_->markMoved();
}

void ContactJoins::unmarkMoved() {
    if (!life_) return;
    life_->loadMoved(state_.moved);
    life_->unmarkMoved();
}

void ContactJoins::keepMovedToRead() {
    if (!life_) return;
    life_->loadMoved(state_.moved);
    life_->keepMovedToRead();
}

void ContactJoins::markOnboardingComplete() {
    if (life_) life_->markOnboardingComplete();
}

MainKeys ContactJoins::mainKeysForBackup() const {
    if (!state_.mainKeys) throw IdentityStateError("no identity yet");
    return MainKeys{state_.mainKeys->edPriv, state_.mainKeys->xPriv};
}

void ContactJoins::mainKeysReplaced() { state_.setMainKeys(std::nullopt); }

QCoro::Task<> ContactJoins::subscribePeer(std::string peer, bool fresh) {
    if (!life_) co_return;
    co_await life_->subscribePeer(std::move(peer), fresh);
}

QCoro::Task<> ContactJoins::releaseHealHold(std::string peer) {
    const auto view = currentSession();
    try {
        co_await view->releaseHealHold(peer);
    } catch (const std::exception& e) {
        trace("heal: hold not cleared (" + exceptionTypeName(e) + ")");
    }
    state_.outbox()._recardFor(peer);
    state_.notifyListeners();
    runDetached(state_.outbox().drainOutbox(), [](std::exception_ptr e) { joinsFailed("heal", "no drain", e); });
}

QCoro::Task<bool> ContactJoins::pausedForUpdate(std::string peer) {
    if (isDevId(peer)) co_return false;
    try {
        auto choosing = state_.contacts().seal().signalFor(peer);
        SignalSession* layer = co_await std::move(choosing);
        if (!layer) co_return false;
        auto asking = layer->sealsOnRestored(peer);
        if (!co_await std::move(asking)) co_return false;
        const auto view = currentSession();
        VeskDb& db = view->ofPeer(peer);
        auto opening = db.open();
        RowSql sql(co_await std::move(opening));
        const auto row = sql.one("SELECT caps FROM contacts WHERE vesk_id = ?", {peer});
        co_return row && olderZenfa(rowText(*row, "caps"));
    } catch (const std::exception& e) {
        trace("heal: pause not read (" + exceptionTypeName(e) + ")");
    }
    co_return false;
}

bool ContactJoins::keyBlockedWhileShut(const std::string& keyHex) const {
    const auto view = currentSession();
    if (!view || view->live().container().quiet() || !router_) return false;
    return router_->keyBlockedUnseen(lowered(trimmed(keyHex)), view->vault() != nullptr);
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
    // A public handle is looked up in the registry through the engine.
    h.handleHost = [] { return relayWebHost(); };
    h.resolveHandle = [s](std::string handle) { return s->upkeep().resolveHandle(std::move(handle)); };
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
    h.keyBlockedWhileShut = [this](const std::string& keyHex) { return keyBlockedWhileShut(keyHex); };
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
