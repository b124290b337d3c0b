#include "app/state/app_state_contacts.h"

#include <algorithm>

#include "app/db/upkeep.h"
#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/session/session.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/store/key_store.h"
#include "core/util/encoding.h"

namespace zenfa {

namespace {
constexpr std::int64_t kFirstWaitMs = 600'000;       // ten minutes
constexpr std::int64_t kLongestWaitMs = 86'400'000;  // a day
VeskDb* liveOfView() {
    auto view = currentSession();
    return view ? &view->live() : nullptr;
}
VeskDb* vaultOfView() {
    auto view = currentSession();
    return view ? view->vault() : nullptr;
}

std::int64_t storedCounter() {
    auto stored = keyStore().read("fc_counter");
    if (!stored) return 0;
    try {
        return std::stoll(*stored);
    } catch (const std::exception&) {
        return 0;
    }
}
}  // namespace

AppStateContacts::AppStateContacts(AppState& state) : state_(state) {
    DoorPorts& door = door_.ports;
    door.liveDb = liveOfView;
    door.vaultDb = vaultOfView;
    door.ownId = [this] { return state_.myId; };
    door.ownOnion = [this] { return state_.onion; };
    door.ownXPub = [this] { return state_.engine().myXPubkey(); };
    door.ownEdPub = [this] { return state_.engine().myEdPubkey(); };
    door.fcCounter = [this]() -> QCoro::Task<std::int64_t> {
        co_return firstContact_.loaded() ? firstContact_.counter() : storedCounter();
    };
    door.firstContactPk = [this](std::int32_t counter) { return state_.engine().firstContactPk(counter); };
    door.signalOfIdent = [this](std::int64_t ident) { return seal_.signalOfIdent(ident); };
    door_.anyIdentStore = [this] { return seal_.hasIdentStores(); };

    SealPorts& seal = seal_.ports;
    seal.liveDb = liveOfView;
    seal.identityPut = [this](std::int32_t ident, const std::string& xPrivHex) {
        return state_.engine().identityPut(ident, xPrivHex);
    };
    seal.openerFields = [this](std::string peer, std::string text, std::int64_t) {
        return hellosOut_.v4OpenerFields(std::move(peer), std::move(text));
    };

    HelloPorts& in = hellos_.ports;
    in.liveDb = liveOfView;
    in.quiet = [this] { return state_.decoyView; };
    in.helloSealPk = [this](std::int32_t ident, const std::string& keyHex) {
        return state_.engine().helloSealPk(ident, keyHex);
    };
    in.afterAccept = [this](const std::string& peer) { requests_.afterAccept(peer); };
    in.notify = [this] { state_.notifyListeners(); };
    in.sendHellosOwed = [this] { hellosOut_.sendHellosOwed(); };
    in.unsubscribeFcKey = [this](std::int32_t ident, std::string inviteId) {
        return state_.engine().unsubscribeFcKey(ident, std::move(inviteId));
    };
    in.rememberPeerFc = [this](const std::string& peer, const std::string& fc) {
        firstContact_.rememberPeerFc(peer, fc);
    };
    in.pairSeed = [this](std::int32_t ident, std::string peer, std::string seedHex) {
        return state_.engine().pairSeed(ident, std::move(peer), std::move(seedHex));
    };

    RequestPorts& requests = requests_.ports;
    requests.everydayDb = liveOfView;
    requests.vaultDb = vaultOfView;
    requests.quiet = [this] { return state_.decoyView; };
    requests.wipeBegun = [this] { return state_.wipeBegun; };
    requests.signalOpen = [] { return SignalSession::global().bootstrapped(); };
    requests.answerHello = [this](std::string peer) { return hellos_.answerHello(std::move(peer)); };
    requests.notify = [this] { state_.notifyListeners(); };
    requests.letHeld = [this](std::int32_t ident, std::string key, std::string mode) {
        return state_.io().letHeld(ident, std::move(key), std::move(mode));
    };
    requests.markHeld = [this](VeskEngine::IdentPeers peers) { return state_.io().markHeld(std::move(peers)); };

    HelloOutPorts& out = hellosOut_.ports;
    out.liveDb = liveOfView;
    out.quiet = [this] { return state_.decoyView; };
    out.signal = [] { return &SignalSession::global(); };
    out.fcKey = [this](std::span<const std::uint8_t> secret) { return ownInvites_.fcPkOfKey(secret); };
    out.inviteFace = [this] { return ownInvites_.mainInviteFace(); };
    out.sendHello = [this](std::string peer, std::string fc, std::string text) {
        return state_.engine().sendHello(std::move(peer), std::move(fc), std::move(text));
    };
    out.subscribeFcKey = [this](std::int32_t ident, std::string inviteId, std::string keyHex) {
        return state_.engine().subscribeFcKey(ident, std::move(inviteId), std::move(keyHex));
    };
    out.unsubscribeFcKey = in.unsubscribeFcKey;
    out.faceSign = [this](const std::string& bytesHex) { return state_.engine().faceSign(bytesHex); };
    out.firstContactSend = [this](std::int32_t ident, std::string key, std::string fc, std::string text) {
        return state_.io().firstContactSend(ident, std::move(key), std::move(fc), std::move(text));
    };

    OwnInvitePorts& own = ownInvites_.ports;
    own.liveDb = liveOfView;
    own.quiet = [this] { return state_.decoyView; };
    own.signal = [] { return &SignalSession::global(); };
    own.ownOnion = [this] { return state_.onion; };
    own.ownEdPub = [this] { return state_.engine().myEdPubkey(); };
    own.onionOfKey = [this](const std::string& keyHex) { return state_.engine().onionOfKey(keyHex); };
    own.faceSign = out.faceSign;
    own.fcKeyPk = [this](const std::string& secretHex) { return state_.engine().fcKeyPk(secretHex); };
    own.subscribeFcKey = out.subscribeFcKey;
    own.unsubscribeFcKey = in.unsubscribeFcKey;
    own.sendHellosOwed = [this] { hellosOut_.sendHellosOwed(); };

    FirstContactPorts& fc = firstContact_.ports;
    fc.quiet = [this] { return state_.decoyView; };
    fc.read = [](const std::string& key) { return keyStore().read(key); };
    fc.write = [](const std::string& key, const std::string& value) { keyStore().write(key, value); };
    fc.relays = [this]() -> QCoro::Task<std::int64_t> { co_return state_.engine().firstContactRelays(); };
    fc.resetMyInvite = [this] { return ownInvites_.resetMyInvite(); };
    fc.notify = [this] { state_.notifyListeners(); };
}

QCoro::Task<> AppStateContacts::tidy(VeskDb& db) {
    if (state_.wipeBegun) co_return;
    const std::string key = db.container().fileName();
    const std::int64_t now = Clock::current().nowMs();
    auto entry = backOff_.find(key);
    if (entry != backOff_.end() && now < entry->second.at + entry->second.wait) co_return;
    try {
        auto opening = db.open();
        DbHandle handle = co_await std::move(opening);
        tidyIfOwed(*handle);
        backOff_.erase(key);
    } catch (const std::exception& e) {
        // The entry is looked up again: the map may have changed while the open waited.
        auto& slot = backOff_[key];
        slot.wait = slot.wait == 0 ? kFirstWaitMs : std::min(slot.wait * 2, kLongestWaitMs);
        slot.at = Clock::current().nowMs();
        trace("tidy: not done (" + exceptionTypeName(e) + ")");
    }
}

}  // namespace zenfa
