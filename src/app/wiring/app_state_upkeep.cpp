#include "app/wiring/app_state_upkeep.h"

#include <utility>

#include <QObject>

#include "app/contacts/app_state_profile.h"
#include "app/contacts/afresh.h"
#include "app/contacts/blocking.h"
#include "app/contacts/chat_upkeep.h"
#include "app/contacts/contact_door.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/heal_frames.h"
#include "app/contacts/old_peers.h"
#include "app/contacts/own_invites.h"
#include "app/contacts/pair_desk.h"
#include "app/contacts/pq_restart.h"
#include "app/contacts/pq_restart_frames.h"
#include "app/contacts/resend.h"
#include "app/contacts/invite_format.h"
#include "app/db/key_store_call.h"
#include "app/db/rows/heal_rows.h"
#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/vesk_container.h"
#include "app/lock/wipe.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/photo_book.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/session/app_state_session.h"
#include "app/session/completer.h"
#include "app/session/session.h"
#include "app/signal/heal.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/state/app_state_contacts.h"
#include "app/state/app_state_links.h"
#include "app/vault/vault_router.h"
#include "app/wiring/contact_joins.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

AppStateUpkeep& AppState::upkeep() {
    if (!upkeep_) upkeep_ = std::make_shared<AppStateUpkeep>(*this);
    return *upkeep_;
}

namespace {

bool upkeepQuiet() { return currentSession()->live().container().quiet(); }

// The chat lists read again through the boot's own refreshes.
QCoro::Task<> refreshContactLines(AppState& state) {
    const auto& refresh = state.boot().steps().refreshContacts;
    if (refresh) co_await refresh();
}
QCoro::Task<> refreshGroupLines(AppState& state) {
    const auto& refresh = state.boot().steps().refreshGroups;
    if (refresh) co_await refresh();
}

// How a contact of the current view is reached, from its row; none without one.
QCoro::Task<std::optional<ContactReach>> reachOf(std::string peer) {
    const auto view = currentSession();
    auto reading = view->getContact(peer);
    const std::optional<RowMap> row = co_await std::move(reading);
    if (!row) co_return std::nullopt;
    ContactReach reach;
    reach.backPaired = rowInt(*row, "back_paired") == 1;
    reach.bundle = rowText(*row, "peer_bundle");
    reach.on = &view->ofPeer(peer);
    reach.onion = rowTextOr(*row, "onion");
    reach.xpub = rowTextOr(*row, "xpub");
    co_return reach;
}

}  // namespace

AppStateUpkeep::AppStateUpkeep(AppState& state) : state_(state) {}
AppStateUpkeep::~AppStateUpkeep() {
    if (joined()) wipeHooks().stopRepoint = nullptr;
}

void AppStateUpkeep::join(vault::VaultRouter& router) {
    if (joined()) return;
    AppState* s = &state_;
    vault::VaultRouter* r = &router;
    auto bump = [s](const std::string& peer) {
        ++s->chatRevs[peer];
        s->notifyListeners();
    };

    // The door map and the seal: which own identity each contact knows, and its session layer.
    door_ = std::make_unique<ContactDoor>();
    seal_ = std::make_unique<ContactSeal>(*door_);
    ContactDoor* door = door_.get();
    ContactSeal* seal = seal_.get();
    DoorPorts& d = door->ports;
    d.liveDb = [] { return &currentSession()->live(); };
    d.vaultDb = [] { return currentSession()->vault(); };
    d.ownId = [s] { return s->myId; };
    d.ownXPub = [s] { return s->engine().myXPubkey(); };
    d.ownEdPub = [s] { return s->engine().myEdPubkey(); };
    d.ownOnion = [s] { return s->onion; };
    d.signalOfIdent = [seal](std::int64_t ident) { return seal->signalOfIdent(ident); };
    seal->ports.liveDb = [] { return &currentSession()->live(); };
    auto identOf = [seal](const std::string& peer) { return seal->identOfPeer(peer); };
    // The key of a peer's session, through the layer of the identity it knows.
    auto sessionKeyOf = [seal](std::string peer) -> QCoro::Task<std::optional<std::string>> {
        if (!SignalSession::global().bootstrapped()) co_return std::nullopt;
        auto reading = seal->peerXPubOf(std::move(peer));
        co_return co_await std::move(reading);
    };
    auto hasSessionWith = [seal](std::string peer) { return seal->hasSessionWith(std::move(peer)); };

    BlockingHooks b;
    b.quiet = upkeepQuiet;
    b.session = [] { return currentSession(); };
    b.everyday = [] { return &currentSession()->live(); };
    b.openVault = [] { return currentSession()->vault(); };
    b.router = routerMarksOf(router);
    b.bumpChatRev = bump;
    b.refreshContacts = [s] { return refreshContactLines(*s); };
    b.notify = [s] { s->notifyListeners(); };
    b.peerXPubOf = sessionKeyOf;
    b.deleteConversation = [this](std::string peer) -> QCoro::Task<> {
        auto deleting = chats_->deleteConversation(std::move(peer));
        co_await std::move(deleting);
    };
    b.identOfPeer = identOf;
    b.photoSweep = [s] { s->receive().photos().photoSweep(); };
    blocking_ = std::make_unique<Blocking>(std::move(b));

    ChatUpkeepHooks c;
    c.quiet = upkeepQuiet;
    c.session = [] { return currentSession(); };
    c.everyday = [] { return &currentSession()->live(); };
    c.refreshContacts = [s] { return refreshContactLines(*s); };
    c.refreshGroups = [s] { return refreshGroupLines(*s); };
    c.notify = [s] { s->notifyListeners(); };
    c.blockedAnywhere = [this](std::string peer) { return blocking_->blockedAnywhere(std::move(peer)); };
    c.keyBlockedHere = [this](std::string key) { return blocking_->keyBlockedHere(std::move(key)); };
    c.keyHeld = [](std::string peer) -> QCoro::Task<bool> {
        auto asking = currentSession()->keyHeld(peer);
        co_return co_await std::move(asking);
    };
    c.dropPhotosOf = [](VeskDb& db, std::string peer) { return db.dropPhotosOf(peer); };
    c.ownerOf = [](const std::string& peer) -> VeskDb& { return currentSession()->ofPeer(peer); };
    c.peerXPubOf = sessionKeyOf;
    c.ownId = [s] { return s->myId; };
    c.isEveryday = [](VeskDb& db) { return &db == &currentSession()->live(); };
    c.signalOpen = [] { return SignalSession::global().bootstrapped(); };
    c.identOfPeer = identOf;
    c.photoSweep = [s] { s->receive().photos().photoSweep(); };
    c.seatsGoElsewhere = [this](const Session& view, std::string peer, std::string key, bool hidden) {
        return blocking_->seatsGoElsewhere(view, std::move(peer), std::move(key), hidden);
    };
    // The view is built again over the same databases, so the moved or
    // removed chat is routed afresh; a switch meanwhile keeps the newer view.
    c.rebuildSession = [s](std::shared_ptr<const Session> view) -> QCoro::Task<> {
        if (!view->vault()) {
            if (currentSession() == view) setCurrentSession(std::make_shared<const Session>(view->liveRef()));
        } else {
            auto building = Session::withVault(view->liveRef(), view->vaultRef());
            auto rebuilt = co_await std::move(building);
            if (currentSession() == view) setCurrentSession(std::move(rebuilt));
        }
        co_await refreshContactLines(*s);
    };
    c.tidy = [s](VeskDb& vault) {
        runDetached(s->contacts().tidy(vault), [](std::exception_ptr e) { trace(failureNote("tidy", "not run", e)); });
    };
    c.bumpChatRev = bump;
    // An introduced contact is owed a heal (the desk is made below, before any call).
    c.wantHeal = [this](const std::string& id) { heals_->wantHeal(id); };
    c.hiddenGone = [r](std::string peer, std::string key) -> QCoro::Task<> {
        if (!key.empty()) co_await r->markKey(std::move(key), true);
        co_await r->markTomb(std::move(peer), true);
    };
    chats_ = std::make_unique<ChatUpkeep>(std::move(c));

    ResendHooks re;
    re.now = [] { return Clock::current().nowMs(); };
    re.blockedAnywhere = [this](std::string peer) { return blocking_->blockedAnywhere(std::move(peer)); };
    re.bumpChatRev = bump;
    re.drainOutbox = [s] {
        runDetached(s->outbox().drainOutbox(),
                    [](std::exception_ptr e) { trace(failureNote("resend", "no drain", e)); });
    };
    re.ownId = [s] { return s->myId; };
    re.openDbs = [] {
        const auto view = currentSession();
        std::vector<VeskDb*> dbs{&view->live()};
        if (view->vault()) dbs.push_back(view->vault());
        return dbs;
    };
    // A hidden chat whose vault is shut: its card is in the router and no open vault holds it.
    re.hiddenWhileShut = [r](std::string peer) -> QCoro::Task<bool> {
        co_return !currentSession()->vault() && r->cardOf(peer).has_value();
    };
    resends_ = std::make_unique<Resender>(std::move(re));

    auto now = [] { return Clock::current().nowMs(); };
    auto liveConnection = []() -> QCoro::Task<DbHandle> {
        auto opening = currentSession()->live().open();
        co_return co_await std::move(opening);
    };
    auto signalOpen = [] { return SignalSession::global().bootstrapped(); };
    auto drain = [s]() -> QCoro::Task<> {
        auto draining = s->outbox().drainOutbox();
        co_await std::move(draining);
    };

    OldPeerHooks o;
    o.now = now;
    o.quiet = upkeepQuiet;
    o.signalOpen = signalOpen;
    o.liveDb = liveConnection;
    o.hasSessionWith = hasSessionWith;
    o.bumpChatRev = bump;
    o.notify = [s] { s->notifyListeners(); };
    o.drainOutbox = drain;
    oldPeers_ = std::make_unique<OldPeers>(std::move(o));

    PqHooks q;
    q.now = now;
    q.quiet = upkeepQuiet;
    q.everydayHeld = [s] {
        const auto& held = s->session().hooks.everydayHeld;
        return held && held();
    };
    q.signalOpen = signalOpen;
    q.liveDb = liveConnection;
    q.sessionInfo = [](std::string peer) { return SignalSession::global().sessionInfo(std::move(peer)); };
    q.sealsOnRestored = [](std::string peer) { return SignalSession::global().sealsOnRestored(std::move(peer)); };
    q.ownIdentity = [] { return SignalSession::global().identity().publicKey; };
    q.restartFrom = [](std::string peer, LsBundle bundle) {
        return SignalSession::global().restartFrom(std::move(peer), std::move(bundle));
    };
    q.dropClassic = [](std::string peer) { return SignalSession::global().dropClassic(std::move(peer)); };
    q.hiddenPeer = [r](std::string peer) -> QCoro::Task<bool> {
        const auto view = currentSession();
        co_return view->isHidden(peer) || (!view->vault() && r->cardOf(peer).has_value());
    };
    q.contacts = [](std::optional<std::string> only) -> QCoro::Task<std::vector<PqContact>> {
        const auto view = currentSession();
        std::vector<VeskDb*> dbs{&view->live()};
        if (view->vault()) dbs.push_back(view->vault());
        std::vector<PqContact> out;
        for (VeskDb* db : dbs) {
            auto opening = db->open();
            RowSql sql(co_await std::move(opening));
            const std::string pick =
                "SELECT vesk_id, caps, back_paired FROM contacts WHERE accepted = 1 AND blocked = 0 AND ident = 0";
            const RowList rows = only ? sql.query(pick + " AND vesk_id = ?", {*only}) : sql.query(pick);
            for (const auto& row : rows) {
                PqContact c;
                c.id = rowTextOr(row, "vesk_id");
                c.caps = rowText(row, "caps");
                c.backPaired = rowInt(row, "back_paired") == 1;
                out.push_back(std::move(c));
            }
        }
        co_return out;
    };
    q.eligible = [](std::string peer) -> QCoro::Task<bool> {
        const auto view = currentSession();
        auto opening = view->ofPeer(peer).open();
        RowSql sql(co_await std::move(opening));
        const RowValue count = sql.scalar(
            "SELECT COUNT(*) FROM contacts WHERE vesk_id = ? AND accepted = 1 AND blocked = 0 AND ident = 0", {peer});
        co_return valueInt(count).value_or(0) > 0;
    };
    // The restart frame goes through the outbox's one-envelope send.
    q.sendRestartFrame = [s](std::string peer, std::int64_t at) -> QCoro::Task<bool> {
        auto making = phoneRestartBundle(SignalSession::global(), at);
        const LsBytes bundle = co_await std::move(making);
        auto sending = s->outbox()._sendOneEnvelope(std::move(peer), pqRestartFrame(s->session().sender(), bundle, at));
        co_return co_await std::move(sending);
    };
    q.readBundle = [](std::string, LsBytes identity, std::string rq) -> QCoro::Task<LsBundle> {
        co_return readRestartBundle(SignalSession::global().lib(), identity, rq);
    };
    q.sendOpener = [s](std::string peer) -> QCoro::Task<> {
        wire::WrapOptions options;
        options.sender = s->session().sender();
        auto sending = s->outbox()._sendOneEnvelope(std::move(peer), wire::wrapMessage("", options));
        co_await std::move(sending);
    };
    q.note = [](const std::string& text) { trace(text); };
    q.bumpChatRev = bump;
    q.notify = [s] { s->notifyListeners(); };
    pqRestarts_ = std::make_unique<PqRestarts>(std::move(q));
    PqRestarts* pq = pqRestarts_.get();
    // Every 20 s a full pass is started when the last began an hour ago.
    pqTimer_.start(std::chrono::seconds(20), true, [pq] { pq->pqUpkeepDue(); });
    // A peer's ask to restart the session post-quantum, as it arrives.
    state_.receive().hooks.takePqRestart = [pq](std::string peer, std::string rq,
                                                 std::optional<std::int64_t> writtenAt) -> QCoro::Task<void> {
        auto taking = pq->takePqRestart(peer, std::move(rq), writtenAt);
        if (co_await std::move(taking) == PqRestartTake::refused) trace("pq restart: refused from a peer");
    };

    HealHooks h;
    h.now = now;
    h.everydayHeld = q.everydayHeld;
    h.reach = reachOf;
    h.blockedAnywhere = [this](std::string peer) { return blocking_->blockedAnywhere(std::move(peer)); };
    h.ownId = [s] { return s->myId; };
    h.identForSeal = [door](std::string peer) { return door->identForSeal(std::move(peer)); };
    h.doorFor = [door](std::string peer, std::string text) { return door->doorFor(std::move(peer), std::move(text)); };
    h.relaySend = [s](std::int64_t ident, std::string xpub, std::string text) -> QCoro::Task<std::string> {
        const auto& send = s->outbox().ports().relaySend;
        if (!send) co_return std::string("no relay route");
        auto sending = send(static_cast<std::int32_t>(ident), std::move(xpub), std::move(text));
        co_return co_await std::move(sending);
    };
    h.bundleOf = [seal](std::int64_t ident) -> QCoro::Task<std::string> {
        SignalSession* layer = co_await seal->signalOfIdent(ident);
        auto making = layer->makeBundleB64();
        co_return co_await std::move(making);
    };
    // A heal is made by the layer of the identity the peer knows.
    h.makeHeal = [seal](std::int64_t ident, std::int64_t at, LsBytes theirs,
                        std::optional<std::int64_t> since) -> QCoro::Task<LsBytes> {
        SignalSession* layer = co_await seal->signalOfIdent(ident);
        auto making = makeHeal(*layer, at, std::move(theirs), since);
        co_return co_await std::move(making);
    };
    h.storedIdentity = [](std::string peer) { return SignalSession::global().sessionIdentity(std::move(peer)); };
    h.hasSession = [](std::string peer) { return SignalSession::global().hasSession(std::move(peer)); };
    h.processBundle = [](std::string peer, std::string bundle) -> QCoro::Task<> {
        SignalSession& signal = SignalSession::global();
        auto reading = signal.cardBundle(std::move(bundle));
        auto processing = signal.processBundle(std::move(peer), co_await std::move(reading));
        co_await std::move(processing);
    };
    h.rebuildFromBundle = [](std::string peer, std::string bundle) -> QCoro::Task<> {
        SignalSession& signal = SignalSession::global();
        auto reading = signal.cardBundle(std::move(bundle));
        auto rebuilding = signal.rebuild(std::move(peer), co_await std::move(reading));
        co_await std::move(rebuilding);
    };
    h.isAccepted = [](VeskDb& db, std::string peer) { return db.isAccepted(peer); };
    // A bundle-control frame or a heal taken owes the peer what it lost.
    Resender* resends = resends_.get();
    h.resendTo = [resends](VeskDb& db, std::string peer, std::optional<std::int64_t> since) {
        return resends->resendTo(db, std::move(peer), std::nullopt, since);
    };
    h.oweResend = [resends](std::string peer, std::optional<std::int64_t> since) {
        return resends->oweResend(std::move(peer), since);
    };
    h.resendGroups = [resends](std::string peer, bool owed, std::optional<std::int64_t> since) {
        return resends->resendGroupsAfterRestore(std::move(peer), owed, since);
    };
    h.hadClassicState = [](std::string peer) -> QCoro::Task<bool> {
        auto reading = SignalSession::global().sessionInfo(std::move(peer));
        const std::optional<LsSessionInfo> info = co_await std::move(reading);
        if (!info) co_return false;
        for (const LsState& state : info->previous)
            if (state.version < 4) co_return true;
        co_return false;
    };
    h.notePqOver = [pq](std::string peer, std::int64_t at) { return pq->notePqOver(std::move(peer), at); };
    h.note = [](const std::string& text) { trace(text); };
    h.myIdentity = [] { return SignalSession::global().identity().publicKey; };
    heals_ = std::make_unique<HealDesk>(std::move(h));
    HealDesk* heals = heals_.get();

    // Arrivals of a contact whose "not them" removal is under way are held back.
    ChatUpkeep* chats = chats_.get();
    // A frame that could not be opened asks for a heal of that session.
    state_.receive().hooks.healSoon = [heals](const std::string& peer) { heals->wantHeal(peer); };
    ReceiveHooks& in = state_.receive().hooks;
    in.identOfPeer = [seal](const std::string& peer) { return static_cast<std::int32_t>(seal->identOfPeer(peer)); };
    in.takeOpenedBefore = [seal](const std::string& cipher) { return seal->takeOpenedBefore(cipher); };
    // The door map is read before the first listening pass.
    in.beforeListen = [door]() -> QCoro::Task<void> {
        auto loading = door->loadIdents();
        co_await std::move(loading);
    };
    state_.receive().hooks.notThem = [chats](const std::string& peer) {
        return chats->notThemRunning().contains(peer);
    };
    in.takeIntro = [chats](std::string sender, wire::IntroFrame intro, VeskDb* db, std::int64_t at) -> QCoro::Task<void> {
        if (!db) co_return;
        auto applying = chats->applyIntro(std::move(sender), std::move(intro), *db, at);
        co_await std::move(applying);
    };

    // Starting afresh after a restore: paced rounds ask the contacts whose
    // sessions came back with the backup to start again.
    AfreshHooks a;
    a.now = now;
    a.everydayHeld = [s] {
        const auto& held = s->session().hooks.everydayHeld;
        return held && held();
    };
    a.roundStops = [held = a.everydayHeld] { return upkeepQuiet() || held(); };
    a.hasSessionWith = hasSessionWith;
    a.reach = reachOf;
    a.blockedAnywhere = [this](std::string peer) { return blocking_->blockedAnywhere(std::move(peer)); };
    a.hasSignal = [](const std::string&) { return SignalSession::global().bootstrapped(); };
    a.sealsOnRestored = [](std::string peer) { return SignalSession::global().sealsOnRestored(std::move(peer)); };
    a.isAccepted = [](VeskDb& db, std::string peer) { return db.isAccepted(peer); };
    a.restoreTime = [] { return SignalSession::global().restoredFrom(); };
    a.healSince = [](VeskDb& db, std::string peer, std::int64_t fallbackMs) -> QCoro::Task<std::int64_t> {
        auto opening = db.open();
        RowSql sql(co_await std::move(opening));
        co_return healSinceFor(sql, peer, fallbackMs);
    };
    a.olderApp = [](std::string peer, VeskDb* db) -> QCoro::Task<bool> {
        VeskDb& holder = db ? *db : currentSession()->ofPeer(peer);
        auto opening = holder.open();
        RowSql sql(co_await std::move(opening));
        const auto row = sql.one("SELECT caps FROM contacts WHERE vesk_id = ?", {peer});
        co_return row && olderZenfa(rowText(*row, "caps"));
    };
    a.sendHeal = [this](std::string peer, std::int64_t at, std::optional<std::int64_t> since) -> QCoro::Task<bool> {
        auto identing = door_->identForSeal(peer);
        const std::int64_t ident = co_await std::move(identing);
        auto sending = heals_->sendHeal(std::move(peer), ident, at, since);
        co_return co_await std::move(sending);
    };
    a.wantHeal = [heals](std::string peer) { heals->wantHeal(peer); };
    a.noteAsked = [](std::string peer, std::int64_t at) { return SignalSession::global().noteAsked(std::move(peer), at); };
    a.askDue = [](std::string peer, std::int64_t at) { return SignalSession::global().askDue(std::move(peer), at); };
    a.restoredLeft = [] {
        SignalSession& signal = SignalSession::global();
        return signal.bootstrapped() && signal.hasRestored();
    };
    // Blocked or not accepted contacts are never asked, in any open database.
    a.unaskedIds = [] {
        const auto view = currentSession();
        std::vector<VeskDb*> dbs{&view->live()};
        if (view->vault()) dbs.push_back(view->vault());
        std::vector<std::function<QCoro::Task<std::set<std::string>>()>> reads;
        for (VeskDb* db : dbs)
            reads.push_back([view, db]() -> QCoro::Task<std::set<std::string>> {
                auto opening = db->open();
                RowSql sql(co_await std::move(opening));
                co_return sql.texts("SELECT vesk_id FROM contacts WHERE blocked = 1 OR accepted = 0");
            });
        return reads;
    };
    a.contactIds = []() -> QCoro::Task<std::vector<std::string>> {
        const auto view = currentSession();
        std::vector<VeskDb*> dbs{&view->live()};
        if (view->vault()) dbs.push_back(view->vault());
        std::set<std::string> ids;
        for (VeskDb* db : dbs) {
            auto opening = db->open();
            RowSql sql(co_await std::move(opening));
            const auto some = sql.texts("SELECT vesk_id FROM contacts");
            ids.insert(some.begin(), some.end());
        }
        co_return std::vector<std::string>(ids.begin(), ids.end());
    };
    a.routerBlocks = [r](const std::string& peer) { return r->blocks(peer); };
    a.dropRestoredWhenDone = [](std::function<bool(const std::string&)> ignore) {
        return SignalSession::global().dropRestoredWhenDone(std::move(ignore));
    };
    a.note = [](const std::string& text) { trace(text); };
    afresh_ = std::make_unique<AfreshDesk>(std::move(a));
    AfreshDesk* afresh = afresh_.get();
    // A round is tried every minute; the desk keeps its own 10 to 30 minute pace.
    afreshTimer_.start(std::chrono::minutes(1), true, [afresh] {
        runDetached(afresh->askAfresh(), [](std::exception_ptr e) { trace(failureNote("afresh", "no round", e)); });
    });

    // Pair codes of the everyday identity; the contact joins may put their own in place first.
    PairDeskPorts pd;
    pd.quiet = upkeepQuiet;
    pd.signal = []() -> SignalSession* {
        SignalSession& signal = SignalSession::global();
        return signal.bootstrapped() ? &signal : nullptr;
    };
    pd.liveDb = [] { return &currentSession()->live(); };
    pd.face = [s] { return s->contacts().ownInvites().mainInviteFace(); };
    pd.fcKey = [s](std::span<const std::uint8_t> secret) { return s->contacts().ownInvites().fcPkOfKey(secret); };
    pd.now = now;
    pd.unsubscribeFcKey = [s](std::int32_t ident, std::string inviteId) -> QCoro::Task<std::string> {
        auto leaving = s->engine().unsubscribeFcKey(ident, std::move(inviteId));
        co_return co_await std::move(leaving);
    };
    pd.idOf = [s](const LsInvite& invite) -> std::optional<std::string> {
        const auto fields = v4Parsed(invite, engineLinkSources(s->engine()), true);
        if (!fields) return std::nullopt;
        for (const auto& [key, value] : *fields)
            if (key == "id") return value;
        return std::nullopt;
    };
    pairDesk_ = std::make_unique<PairDesk>(std::move(pd));
    PairDesk* desk = pairDesk_.get();
    if (!pairInvite) pairInvite = [desk] { return desk->pairInvite(); };
    if (!pairPeerOf) pairPeerOf = [desk](Bytes theirs) { return desk->pairPeerOf(std::move(theirs)); };
    if (!pairHold) pairHold = [desk](PairMine mine, PairPeer peer) { return desk->pairHold(std::move(mine), std::move(peer)); };
    if (!pairDrop) pairDrop = [desk](PairMine mine) { return desk->pairDrop(std::move(mine)); };
    OwnInvitePorts& invites = state_.contacts().ownInvites().ports;
    if (!invites.dropPairsHeld)
        invites.dropPairsHeld = [desk]() -> QCoro::Task<void> {
            auto dropping = desk->dropPairsHeld(currentSession()->live());
            co_await std::move(dropping);
        };

    // The own handle and avatar are read at boot; a wipe stops the repoints.
    // A key store that is slow at boot is asked again, every 30 s, up to ten times.
    AppStateProfile* own = &profile();
    auto loadProfile = [](AppStateProfile* own) -> QCoro::Task<void> {
        for (int tries = 1;; ++tries) {
            std::exception_ptr failed;
            try {
                co_await own->loadMyHandle();
                co_await own->loadMyAvatar();
                co_return;
            } catch (...) {
                failed = std::current_exception();
            }
            if (tries == 10) std::rethrow_exception(failed);
            co_await sleepFor(std::chrono::seconds(30));
        }
    };
    runDetached(loadProfile(own), [](std::exception_ptr e) { trace(failureNote("handle", "not read", e)); });
    wipeHooks().stopRepoint = [this] {
        if (profile_) profile_->stopRepoint();
    };
}

// ---- own handle, handle field, people search and pair codes ------------------

namespace {

bool quietOpen() { return currentSession()->live().container().quiet(); }

// The face key (lower-case hex) of a version-4 link, read with the main session's library.
std::optional<std::string> faceOfLink(std::string_view link) {
    const auto frame = inviteOfLink(link);
    if (!frame || !SignalSession::global().bootstrapped()) return std::nullopt;
    const LsInvite invite = readInvite(SignalSession::global().lib(), *frame);
    if (!invite.faceKey) return std::nullopt;
    return _hex(*invite.faceKey);
}

// The engine's handle claim, and its fetch of a path on the relay web host.
auto engineClaim(AppState* s) {
    return [s](std::string handle, std::string invite, std::string bio) -> QCoro::Task<std::string> {
        auto claiming = s->engine().handleClaim(std::move(handle), std::move(invite), std::move(bio));
        co_return co_await std::move(claiming);
    };
}
auto registryPathFetch(AppState* s) {
    return [s](std::string path) -> QCoro::Task<std::string> {
        auto fetching = s->engine().ownHandleGetJson(registryAddress(relayWebHost(), path));
        co_return co_await std::move(fetching);
    };
}

}  // namespace

AppStateProfile& AppStateUpkeep::profile() {
    if (profile_) return *profile_;
    AppState* s = &state_;
    ProfilePorts p;
    p.readSecure = [](std::string key) -> QCoro::Task<std::optional<std::string>> {
        auto reading = keyStoreRead(std::move(key));
        co_return co_await std::move(reading);
    };
    p.writeSecure = [](std::string key, std::optional<std::string> value) -> QCoro::Task<void> {
        if (value) co_await keyStoreWrite(std::move(key), std::move(*value));
        else co_await keyStoreRemove(std::move(key));
    };
    p.containerKey = [](const std::string& key) { return currentSession()->live().container().key(key); };
    p.quiet = quietOpen;
    p.onion = [s] { return s->onion; };
    p.firstContactLoaded = [s] { return s->session().messaging.firstContactReady; };
    p.routeReady = [s] { return s->transport().servicesReady(); };
    p.everydayHeld = [s] {
        const auto& held = s->session().hooks.everydayHeld;
        return held && held();
    };
    p.wiping = [] { return wipeBegun(); };
    p.currentInvite = [s]() -> QCoro::Task<std::string> { co_return s->session().everydayInvite(); };
    p.claim = engineClaim(s);
    p.fetch = registryPathFetch(s);
    p.faceKey = [s] { return s->engine().myEdPubkey(); };
    p.release = [s](std::string handle) -> QCoro::Task<std::string> {
        auto releasing = s->engine().handleRelease(std::move(handle));
        co_return co_await std::move(releasing);
    };
    p.listing = [s](std::string handle, bool listed, std::string name) -> QCoro::Task<std::string> {
        auto listing = s->engine().handleListing(std::move(handle), listed, std::move(name));
        co_return co_await std::move(listing);
    };
    p.notify = [s] { s->notifyListeners(); };
    profile_ = std::make_unique<AppStateProfile>(state_.session().messaging, std::move(p));
    AppStateProfile* made = profile_.get();
    // Every change of the state may be the one a repoint waits for (Tor up,
    // sends resumed, the onion address known); the check is cheap.
    QObject::connect(&state_, &AppState::changed, &state_, [made] { made->maybeRepoint(); });
    claimInvite() = [this]() -> QCoro::Task<std::optional<std::string>> {
        auto waiting = readyInvite();
        co_return co_await std::move(waiting);
    };
    return *profile_;
}

HandleClaimer::Ops AppStateUpkeep::claimerOps() {
    AppState* s = &state_;
    AppStateProfile* own = &profile();
    HandleClaimer::Ops ops;
    ops.servicesReady = [s] { return s->transport().servicesReady(); };
    ops.quiet = quietOpen;
    ops.linkedDevice = [s] {
        const auto& linked = s->session().hooks.linkedDevice;
        return linked && linked();
    };
    ops.check = [s](std::string handle) -> QCoro::Task<std::string> {
        auto asking = s->engine().handleCheck(std::move(handle));
        co_return co_await std::move(asking);
    };
    ops.decoyCheck = [s](std::string handle) -> QCoro::Task<std::string> {
        auto asking = s->engine().decoyHandleCheck(std::move(handle));
        co_return co_await std::move(asking);
    };
    ops.claimCall = engineClaim(s);
    ops.fetch = registryPathFetch(s);
    ops.faceKey = [s] { return s->engine().myEdPubkey(); };
    ops.setMyHandle = [own](std::string handle, std::string bio, std::string invite) -> QCoro::Task<void> {
        std::optional<std::string> named = std::move(handle), claimed = std::move(invite);
        auto setting = own->setMyHandle(std::move(named), std::move(bio), std::move(claimed));
        co_await std::move(setting);
    };
    return ops;
}

QCoro::Task<std::optional<std::string>> AppStateUpkeep::readyInvite(std::chrono::milliseconds wait) {
    AppState& state = state_;
    const auto& linked = state.session().hooks.linkedDevice;
    if (linked && linked()) co_return std::nullopt;
    if (state.session().sessionOnion().empty()) {
        Completer came;
        Timer limit;
        QMetaObject::Connection listening = QObject::connect(&state, &AppState::changed, &state, [&state, came]() mutable {
            if (!state.session().sessionOnion().empty()) came.complete();
        });
        limit.start(wait, false, [came]() mutable { came.complete(); });
        co_await came;
        QObject::disconnect(listening);
        if (state.session().sessionOnion().empty()) co_return std::nullopt;
    }
    std::string invite = state.session().sessionInvite();
    if (!invite.starts_with(kShareLinkPrefix)) co_return std::nullopt;
    co_return invite;
}

QCoro::Task<PeopleFound> AppStateUpkeep::searchPeople(std::string query) {
    AppState* s = &state_;
    RegistryPost post = [s](std::string address, std::string body) -> QCoro::Task<std::string> {
        auto posting = s->engine().searchPost(std::move(address), std::move(body));
        co_return co_await std::move(posting);
    };
    auto searching = zenfa::searchPeople(std::move(query), relayWebHost(), std::move(post));
    co_return co_await std::move(searching);
}

QCoro::Task<std::string> AppStateUpkeep::resolveHandle(std::string handle) {
    AppState* s = &state_;
    RegistryFetch fetch = [s](std::string address) -> QCoro::Task<std::string> {
        auto fetching = s->engine().ownHandleGetJson(std::move(address));
        co_return co_await std::move(fetching);
    };
    IdOfKey idOf = [s](const std::string& key) { return s->engine().idFromEdPub(key); };
    auto resolving = zenfa::resolveHandle(std::move(handle), relayWebHost(), std::move(fetch), std::move(idOf),
                                          faceOfLink);
    co_return co_await std::move(resolving);
}

PairHooks AppStateUpkeep::pairHooks() {
    if (quietOpen()) return quietPairHooks(state_.engine());
    AppState* s = &state_;
    PairHooks h;
    h.invite = [this]() -> QCoro::Task<std::optional<PairMine>> {
        if (!pairInvite) co_return std::nullopt;
        auto making = pairInvite();
        co_return co_await std::move(making);
    };
    h.peerOf = [this](Bytes theirs) -> QCoro::Task<std::optional<PairPeer>> {
        if (!pairPeerOf) co_return std::nullopt;
        auto reading = pairPeerOf(std::move(theirs));
        co_return co_await std::move(reading);
    };
    h.hold = [this](PairMine mine, PairPeer peer) -> QCoro::Task<void> {
        if (pairHold) co_await pairHold(std::move(mine), std::move(peer));
    };
    h.drop = [this](PairMine mine) -> QCoro::Task<void> {
        if (pairDrop) co_await pairDrop(std::move(mine));
    };
    // Only the sharer's own invite goes with the add; the lists read again after.
    h.add = [this, s](PairPeer peer, PairMine mine, bool sharer) -> QCoro::Task<PairAdded> {
        LinkAnswer answer;
        if (addFromLink) {
            auto adding = addFromLink(peer.link, sharer ? mine.pairOut : std::nullopt);
            answer = co_await std::move(adding);
        } else {
            // Without the pair-code entry of the contact joins the link is added as any pasted one.
            auto adding = s->contactJoins().addFromLink(peer.link);
            answer = co_await std::move(adding);
        }
        co_await refreshContactLines(*s);
        co_return PairAdded{answer.message, answer.added};
    };
    return withEnginePairing(state_.engine(), std::move(h));
}

}  // namespace zenfa
