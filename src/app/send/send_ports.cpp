#include "app/send/send_ports.h"

#include <exception>

#include "app/db/vesk_db.h"
#include "app/engine/engine_ports.h"
#include "app/signal/signal_session.h"
#include "core/fs/file_system.h"
#include "core/runtime/worker.h"

namespace zenfa {

namespace {

// Lambdas below only forward to these: a coroutine must not live in a lambda
// that captures, since the lambda may be gone before the coroutine ends.

QCoro::Task<std::optional<PeerReach>> reachIn(VeskDb* db, std::string peer) {
    if (!db) co_return std::nullopt;
    std::optional<RowMap> row = co_await db->getContact(peer);
    if (!row) co_return std::nullopt;
    PeerReach reach;
    reach.backPaired = rowFlag(*row, "back_paired");
    reach.bundle = rowText(*row, "peer_bundle");
    if (reach.bundle && reach.bundle->empty()) reach.bundle.reset();
    reach.db = db;
    reach.onion = rowTextOr(*row, "onion");
    reach.xPub = rowTextOr(*row, "xpub");
    co_return reach;
}

QCoro::Task<std::optional<PeerReach>> reachLiveThenVault(VeskDb* live, VeskDb* vault, std::string peer) {
    std::optional<PeerReach> found = co_await reachIn(live, peer);
    if (!found && vault && vault != live) found = co_await reachIn(vault, peer);
    co_return found;
}

QCoro::Task<bool> blockedIn(VeskDb* live, VeskDb* vault, std::string peer) {
    bool blocked = false;
    if (live) blocked = co_await live->isBlocked(peer);
    if (!blocked && vault && vault != live) blocked = co_await vault->isBlocked(peer);
    co_return blocked;
}

QCoro::Task<bool> globalHasSession(std::string peer) {
    try {
        co_return co_await SignalSession::global().hasSession(peer);
    } catch (const std::exception&) {
        co_return false;  // no layer yet: no session
    }
}

QCoro::Task<SealedFor> globalSeal(std::string peer, std::string envelope) {
    SignalSession& layer = SignalSession::global();
    SealedFor sealed;
    sealed.wire = co_await layer.encryptTo(peer, std::move(envelope));
    sealed.identity = static_cast<std::int32_t>(layer.ident());
    co_return sealed;
}

QCoro::Task<std::optional<std::int64_t>> globalAskDue(std::string peer) {
    co_return co_await SignalSession::global().askDueAt(peer);
}

QCoro::Task<std::set<std::string>> heldPeersOf(VeskDb* db) {
    if (!db) co_return {};
    co_return co_await db->heldPeers();
}

QCoro::Task<bool> keyHeldIn(VeskDb* live, VeskDb* vault, std::string peer) {
    bool held = false;
    if (live) held = co_await live->keyHeld(peer);
    if (!held && vault && vault != live) held = co_await vault->keyHeld(peer);
    co_return held;
}

QCoro::Task<bool> answerFalse() { co_return false; }
QCoro::Task<std::string> noSlicer() { co_return "error: no slicer"; }

// Returns the worker's task itself: g++ 12 may destroy the temporaries of a
// co_await on it twice.
QCoro::Task<std::optional<std::uint64_t>> sizeOnWorker(std::string path) {
    return runOnWorker([path = std::move(path)]() -> std::optional<std::uint64_t> {
        if (path.empty()) return std::nullopt;
        Files fs = files();
        if (!fs.exists(path) || fs.isDirectory(path)) return std::nullopt;
        return fs.size(path);
    });
}

QCoro::Task<void> acceptKeyIn(VeskDb* live, VeskDb* vault, std::string peer) {
    if (live && co_await live->getContact(peer)) co_await live->acceptNewKey(peer);
    if (vault && vault != live && co_await vault->getContact(peer)) co_await vault->acceptNewKey(peer);
}

QCoro::Task<bool> verifiedIn(VeskDb* live, VeskDb* vault, std::string peer, bool verified, std::string key) {
    bool stored = false;
    for (VeskDb* db : {live, vault}) {
        if (!db) continue;
        const std::optional<RowMap> contact = co_await db->getContact(peer);
        if (!contact) continue;
        stored = co_await db->setVerified(peer, verified, key);
        break;
    }
    co_return stored;
}
QCoro::Task<std::optional<bool>> quietUnread() { co_return std::nullopt; }
QCoro::Task<void> doNothing() { co_return; }

}  // namespace

void wireDefaultPorts(SendPorts& ports, const AppIo& io, VeskEngine& vesk) {
    const AppIo* engine = &io;
    ports.onionSend = [engine](std::string onion, std::string text, bool rest) {
        return engine->onionSend(std::move(onion), std::move(text), rest);
    };
    ports.firstContactSend = [engine](std::int32_t identity, std::string xPub, std::string address, std::string text) {
        return engine->firstContactSend(identity, std::move(xPub), std::move(address), std::move(text));
    };
    ports.relaySend = [engine](std::int32_t identity, std::string xPub, std::string text) {
        return engine->relaySend(identity, std::move(xPub), std::move(text));
    };
    SendPorts* self = &ports;
    ports.reach = [self](std::string peer) { return reachLiveThenVault(self->liveDb(), self->vaultDb(), std::move(peer)); };
    ports.blockedAnywhere = [self](std::string peer) { return blockedIn(self->liveDb(), self->vaultDb(), std::move(peer)); };
    ports.hasSession = [](std::string peer) { return globalHasSession(std::move(peer)); };
    ports.seal = [](std::string peer, std::string envelope) { return globalSeal(std::move(peer), std::move(envelope)); };
    ports.mySender = [&vesk] {
        wire::SenderInfo me;
        VeskEngine& e = vesk;
        me.xPub = e.myXPubkey();
        me.edPub = e.myEdPubkey();
        me.id = e.idFromEdPub(me.edPub);
        me.onion = e.onionOfKey(me.edPub);
        return me;
    };
    ports.rosterPairWaits = [](std::string, VeskDb*) { return answerFalse(); };
    ports.opener4Waits = [](std::string) { return answerFalse(); };
    ports.askForBundle = [](std::string) { return doNothing(); };
    ports.askToStartAfresh = [](std::string) { return answerFalse(); };
    ports.healSession = [](std::string) { return answerFalse(); };
    ports.answeredAt = [](const std::string& peer) { return SignalSession::global().answeredAt(peer); };
    ports.askDueAt = [](std::string peer) { return globalAskDue(std::move(peer)); };
    ports.heldOf = [](VeskDb* db) { return heldPeersOf(db); };
    ports.keyHeld = [self](std::string peer) { return keyHeldIn(self->liveDb(), self->vaultDb(), std::move(peer)); };
    ports.sendFromDevice = [](std::string, std::string) { return answerFalse(); };
    ports.drainMedia = [](RowMap, VeskDb*) { return doNothing(); };
    ports.groupText = [](RowMap, VeskDb*, std::string) { return answerFalse(); };
    ports.readQuietFlag = [] { return quietUnread(); };
    ports.sendChunkedMedia = [](MediaSend) { return noSlicer(); };
    ports.fileSize = [](std::string path) { return sizeOnWorker(std::move(path)); };
    ports.groupMedia = [](RowMap, std::string, std::string, std::string, bool, VeskDb*) { return doNothing(); };
    ports.sendBundleCtl = [](std::string, bool) { return answerFalse(); };
    ports.cardHeld = [](std::string) { return answerFalse(); };
    ports.sealKeyChange = [](std::string) { return answerFalse(); };
    ports.storeAcceptNewKey = [self](std::string peer) {
        return acceptKeyIn(self->liveDb(), self->vaultDb(), std::move(peer));
    };
    ports.storeVerified = [self](std::string peer, bool verified, std::string key) {
        return verifiedIn(self->liveDb(), self->vaultDb(), std::move(peer), verified, std::move(key));
    };
    ports.refreshHiddenCards = [] { return doNothing(); };
    ports.catchupState = [&vesk]() -> std::pair<std::int64_t, std::int64_t> {
        try {
            return vesk.catchupState();
        } catch (const std::exception&) {
            return {0, 0};
        }
    };
    ports.pinTableExists = [] { return answerFalse(); };
}

}  // namespace zenfa
