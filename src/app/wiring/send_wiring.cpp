#include "app/wiring/send_wiring.h"

#include <algorithm>
#include <charconv>

#include "app/chat/chat_hooks.h"
#include "app/contacts/afresh.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/heal_frames.h"
#include "app/contacts/hellos_out.h"
#include "app/contacts/pq_restart.h"
#include "app/db/key_store_call.h"
#include "app/db/vesk_db.h"
#include "app/lock/lock_state.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/photo_book.h"
#include "app/send/app_state_delivery.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/send/app_state_screen.h"
#include "app/send/app_state_typing.h"
#include "app/send/tor_status.h"
#include "app/session/app_state_session.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/state/app_state_contacts.h"
#include "app/vault/app_state_vault.h"
#include "app/wiring/app_state_upkeep.h"
#include "app/wiring/vault_wiring.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/store/key_store.h"

namespace zenfa {

namespace {

std::int64_t keptInt(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : 0;
}

// The five figures of the run record, always written together and in order.
QCoro::Task<void> writeRunRecord(RunRecord record) {
    auto store = preferencesStore();
    if (!store) co_return;
    auto writing = runOnWorker([store, record = std::move(record)] {
        store->write("hb.listen", std::to_string(record.lastListen));
        store->write("hb.drain", std::to_string(record.lastDrain));
        store->write("hb.gaps", Json(record.gaps).dump());
        store->write("hb.jobs", std::to_string(record.jobRuns));
        store->write("hb.jobAt", std::to_string(record.lastJob));
        return true;
    });
    co_await std::move(writing);
}

QCoro::Task<std::optional<RunRecord>> loadRunRecord() {
    auto store = preferencesStore();
    if (!store) co_return std::nullopt;
    auto reading = runOnWorker([store] {
        RunRecord record;
        try {
            record.lastListen = keptInt(store->read("hb.listen"));
            record.lastDrain = keptInt(store->read("hb.drain"));
            record.jobRuns = keptInt(store->read("hb.jobs"));
            record.lastJob = keptInt(store->read("hb.jobAt"));
            if (auto gaps = AppState::jsonOf(store->read("hb.gaps")); gaps && gaps->is_array())
                for (const Json& gap : *gaps)
                    if (gap.is_string()) record.gaps.push_back(gap.get<std::string>());
        } catch (const std::exception&) {
            // what was read stays
        }
        return std::optional<RunRecord>(std::move(record));
    });
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<std::string>> readBlockScreenshots() {
    auto reading = keyStoreRead("block_screenshots");
    co_return co_await std::move(reading);
}

QCoro::Task<void> tidyViews(AppState* s) {
    const auto view = currentSession();
    auto live = s->contacts().tidy(view->live());
    co_await std::move(live);
}

// Envelopes to contacts go through the contacts' seal step: the capability
// and screenshot words, the opener fields of a first message at an invite,
// the door frame and the identity that holds the session.
QCoro::Task<SealedFor> contactSealed(AppState* s, std::string peer, std::string envelope) {
    auto sealing = s->contacts().seal().signalSeal(std::move(peer), std::move(envelope));
    const SealResult sealed = co_await std::move(sealing);
    co_return SealedFor{sealed.cipher, static_cast<std::int32_t>(sealed.ident)};
}

// The delivery part, the run record and the screen rules reach the data
// view, the vault router and the preference store.
void wireDelivery(AppState& state, vault::VaultRouter* router, BootSteps& steps) {
    AppState* s = &state;
    AppStateDelivery& delivery = state.delivery();
    DeliveryPorts& d = delivery.ports;
    d.quiet = [] { return currentSession()->live().container().quiet(); };
    d.typingClear = [s] { s->typing()._typingClear(); };
    d.tidy = [s] { return tidyViews(s); };
    d.mediaSending = [s] { return s->outbox().attemptsRunning() > 0; };

    RunHistory& history = delivery.history();
    history.hooks.write = [](RunRecord record) { return writeRunRecord(std::move(record)); };
    history.hooks.load = [] { return loadRunRecord(); };
    history.hooks.vaultOpen = [] { return currentSession()->vault() != nullptr; };
    history.hooks.hiddenKeys = [router] {
        std::set<std::string> keys;
        for (const auto& [key, peer] : router->listenFor()) keys.insert(key);
        return keys;
    };
    s->receive().hooks.noteDrain = [s] { s->delivery().history()._noteDrain(); };
    s->transport().torAsleep = [s] { return s->torStopped; };

    steps.beat = [s] { s->delivery().history()._beat(); };
    steps.judgeLastRun = [s]() -> QCoro::Task<> {
        auto loading = s->delivery().history().loadHeartbeat();
        co_await std::move(loading);
        auto times = s->delivery()._loadDeliveryTimes();
        co_await std::move(times);
        auto judging = s->delivery()._judgeLastRun();
        co_await std::move(judging);
        // The old global screenshot setting and the window flags (without
        // effect on the computer) are read here too, before the engine starts.
        try {
            auto screen = s->delivery().screen().loadScreenSecure();
            co_await std::move(screen);
        } catch (const std::exception& e) {
            traceFailure("screen", "not loaded", e);
        }
    };
    // No helper app answers on the computer: nothing to load.
    steps.loadHelper = []() -> QCoro::Task<> { co_return; };

    AppStateScreen& screen = delivery.screen();
    ScreenPorts& sp = screen.ports;
    sp.dbOf = [](const std::string& peer) { return &currentSession()->ofPeer(peer); };
    sp.isEveryday = [s](const VeskDb* db) { return db == &s->everydayDb(); };
    sp.cardWord = [router](const std::string& peer) {
        auto card = router->cardOf(peer);
        return card ? card->shots : std::optional<wire::ShotsWord>();
    };
    sp.isDevChat = [s](const std::string& peer) { return s->outbox().ports().isDevChat(peer); };
    sp.blockedAnywhere = [s](std::string peer) { return s->outbox().ports().blockedAnywhere(std::move(peer)); };
    sp.quiet = d.quiet;
    sp.vaultOpen = [] { return currentSession()->vault() != nullptr; };
    sp.readBlockSetting = [] { return readBlockScreenshots(); };
    sp.lockNow = [] {
        const LockState& lock = lockState();
        LockFacts facts;
        facts.loaded = lock.loaded;
        facts.enabled = lock.enabled;
        facts.readFailed = lock.loadFailed;
        facts.locked = lock.locked;
        facts.vaultOpen = lock.inVault;
        facts.offInDecoy = lock.decoyLockOff;
        return facts;
    };
    // The lock state moves the window flags; a moved rule moves the photo
    // book and the list lines.
    sp.followLock = [s](std::function<void()> moved) {
        try {
            QObject::connect(&lockState(), &LockState::changed, s, std::move(moved));
        } catch (const std::exception& e) {
            traceFailure("screen", "lock not followed", e);
        }
    };
    sp.photoShotsMoved = [s](const std::string& peer, bool held) { s->receive().photos().photoShotsMoved(peer, held); };
    sp.refreshContacts = [s]() -> QCoro::Task<void> {
        const auto& refresh = s->boot().steps().refreshContacts;
        if (refresh) co_await refresh();
    };
    sp.dropBlockSetting = [] { return keyStoreRemove("block_screenshots"); };
    // A chat blocks screenshots when its list line is guarded; a group's also
    // while it is a room that ends.
    sp.chatLineGuarded = [s](const std::string& peer) {
        for (const ContactPreview& line : s->session().lists.contactPreviews)
            if (line.id == peer) return line.contentsHidden;
        return false;
    };
    sp.groupLineGuarded = [s](const std::string& groupId) {
        for (const GroupPreview& line : s->session().lists.groupPreviews)
            if (line.groupId == groupId) return line.expiresAt.has_value() || line.contentsHidden;
        return false;
    };
    // Arrivals hand their screenshot words to the chat's rule.
    ReceiveHooks& arrivals = s->receive().hooks;
    arrivals.shotsHeard = [s](const std::string& peer, const wire::ShotsWord& word) {
        s->delivery().screen()._shotsHeard(peer, word);
    };
    arrivals.takeShots = [s](std::string peer, wire::UnwrappedMessage message, VeskDb* db) {
        return s->delivery().screen()._takeShots(std::move(peer), std::move(message), db);
    };
    // Capabilities that changed and now hold "pq" start the post-quantum upkeep of that peer.
    arrivals.takeCaps = [s](std::string peer, wire::UnwrappedMessage message, VeskDb* db) -> QCoro::Task<void> {
        auto taking = s->typing()._takeCaps(peer, message, db);
        const bool changed = co_await std::move(taking);
        const bool oneToOne = !message.groupId || message.groupId->empty();
        const bool pq = message.caps && std::ranges::find(*message.caps, "pq") != message.caps->end();
        PqRestarts* restarts = s->upkeep().pqRestarts();
        if (!changed || !oneToOne || !pq || !restarts) co_return;
        runDetached(restarts->pqUpkeep(peer), [](std::exception_ptr e) { trace(failureNote("pq", "upkeep not run", e)); });
    };
    // Every one-to-one envelope carries the capability words (and, where a
    // rule can hold, the screenshot word), whichever layer sends it.
    SendPorts& p = s->outbox().ports();
    p.seal = [s](std::string peer, std::string envelope) { return contactSealed(s, std::move(peer), std::move(envelope)); };
    s->contacts().seal().ports.shotsOnWire = [s](std::string peer, std::string payload) {
        return s->delivery().screen().shotsOnWire(std::move(peer), std::move(payload));
    };
}

}  // namespace

void wireSend(AppState& state, VaultWiring& vault, BootSteps& steps) {
    AppState* s = &state;
    vault::VaultRouter* router = &vault.router();
    SendPorts& p = state.outbox().ports();
    p.liveDb = [] { return &currentSession()->live(); };
    p.vaultDb = [] { return currentSession()->vault(); };
    p.liveQuiet = [] { return currentSession()->live().container().quiet(); };
    p.vaultOpen = [] { return currentSession()->vault() != nullptr; };
    p.isDevChat = [](const std::string& peer) { return isDevPeer(peer); };
    vault::AppStateVault* hidden = &vault.work();
    p.refreshHiddenCards = [hidden] { return hidden->refreshHiddenCards(); };
    p.vaultKeeps = [router](const std::string& peer) { return router->keeps(peer); };
    p.isHidden = [router](const std::string& peer) {
        return currentSession()->vault() != nullptr && router->keeps(peer);
    };
    p.hellosOwed = [s] {
        runDetached(s->contacts().hellosOut().sendHellosOwed(),
                    [](std::exception_ptr e) { trace(failureNote("outbox", "hellos not sent", e)); });
    };
    p.askToStartAfresh = [s](std::string peer) -> QCoro::Task<bool> {
        AfreshDesk* desk = s->upkeep().afresh();
        if (!desk) co_return false;
        co_return co_await desk->askToStartAfresh(std::move(peer));
    };
    // Bundle asks go through the heal desk, which keeps those that met the
    // everyday hold for the held replays.
    p.askForBundle = [s](std::string peer) -> QCoro::Task<void> {
        HealDesk* heals = s->upkeep().heals();
        if (!heals) co_return;
        heals->wantHeal(peer);
        auto asking = heals->sendBundleCtl(std::move(peer), true);
        co_await std::move(asking);
    };
    p.sendBundleCtl = [s](std::string peer, bool want) -> QCoro::Task<bool> {
        HealDesk* heals = s->upkeep().heals();
        if (!heals) co_return false;
        auto sending = heals->sendBundleCtl(std::move(peer), want);
        co_return co_await std::move(sending);
    };
    p.heldBundles = [s]() -> std::map<std::string, bool>* {
        HealDesk* heals = s->upkeep().heals();
        return heals ? &heals->heldBundleCtls() : nullptr;
    };
    // A first message at a version-4 invite waits for its hello before the onion is used.
    p.opener4Waits = [s](std::string peer) { return s->contacts().hellosOut().v4OpenerWaits(std::move(peer)); };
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
    joinAcceptAcks(state);

    steps.startOutboxDrain = [s]() -> QCoro::Task<> {
        s->outbox().startOutboxDrain();
        co_return;
    };
    steps.loadSendMode = [s] { return s->transport().loadSendMode(); };
    steps.setSendMode = [s](std::string mode) { return s->transport().setSendMode(std::move(mode)); };
    steps.relaysFor = [s](const std::string& mode) { return s->transport().relaysFor(mode); };
    steps.dropHosts = [s] { return s->transport().dropHosts(); };
    steps.takeTorStatus = [s](const std::string& report) {
        const std::string word = torStateWord(s->transport().takeTorStatus(report));
        s->torStatus = word;
        return word.empty() ? std::string("off") : word;
    };
    steps.flushOnRouteUp = [s] { s->transport().flushOnRouteUp(); };
    // What the home cards and the bridge card read of the route.
    AppStateRoute& route = s->transport();
    route.inDecoyView = [s] { return s->session().inDecoyView() || s->decoyView; };
    state.route.autoStruggling = [s] { return s->transport().autoStruggling(); };
    state.route.captiveWait = [s] { return s->transport().captiveWait(); };
    state.route.firstAutoStuck = [s] { return s->transport().firstAutoStuck(); };
    state.route.suggestBridgesOff = [s] { return s->transport().suggestBridgesOff(); };
    state.route.suggestBridges = [s] { return s->transport().suggestBridges(); };
    state.route.linkView = [s] { return s->transport().linkView(); };
    // A bridge applied starts a new Tor try; a bridge that typing frames
    // would now ride clears the typing boards.
    state.route.newRoute = [s] { s->transport()._newRoute(); };
    state.route.typingBridgesMoved = [s] { s->typing()._typingBridgesMoved(); };
    steps.sampleRelayHealth = [s] { s->transport().sampleRelayHealth(); };
    wireDelivery(state, router, steps);
}

}  // namespace zenfa
