// The onion inbox: frames peers sent straight to this device's onion service.
// The engine gives them out once, so this pass decides each frame's fate
// itself; one frame that cannot be filed never keeps the later frames of the
// same drain from being filed.
#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/receive_errors.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {


QCoro::Task<int> AppStateReceive::onionTick(VeskEngine& engine) {
    std::vector<std::string> frames = engine.drainInbox();
    if (frames.empty()) co_return 0;
    const int n = int(frames.size());
    co_await receiveOnion(std::move(frames));
    co_return n;
}

QCoro::Task<void> AppStateReceive::receiveOnion(std::vector<std::string> frames) {
    // The engine gives these frames out only once, so each is kept on its
    // own; the turn keeps them out of a relay batch's open transaction.
    auto turn = co_await filingTurns_.enter("filing");
    const std::int64_t from = onionDrainedAt;
    onionDrainedAt = Clock::current().nowMs();
    bool noted = false;
    for (auto& frame : frames) {
        bool counts = false;
        try {
            counts = co_await onionOne(frame, from);
        } catch (const std::exception& e) {
            // The engine will not give this frame out again. Its opened text
            // stays in the opened store, so a relay copy of the same cipher
            // is filed from there; the rest of the drain goes on.
            trace("drain: one not kept (" + exceptionTypeName(e) + ": " + e.what() + ")");
            counts = false;
        }
        if (counts && !noted) {
            noted = true;
            hooks.noteDrain();
        }
    }
}

// One drained frame; answers whether it counts towards the drain note.
QCoro::Task<bool> AppStateReceive::onionOne(std::string frame, std::int64_t from) {
    const std::int64_t epoch = sessionEpoch;
    const std::string hash = seenHash(frame);
    VeskDb& db = live();
    auto reach = [from] { return Reach(wire::Reached{from, Clock::current().nowMs()}); };
    if (co_await db.alreadySeen(hash)) co_return true;
    if (!frame.empty() && frame[0] == '{') {
        co_await strikeUndecryptable(hash, "drain");
        co_return true;
    }
    // Filed before but not yet kept: file it from the opened store.
    std::optional<std::pair<std::string, std::string>> known;
    if (auto kept = opened.get(hash); kept && !kept->parked) known = std::make_pair(kept->id, kept->plain);
    if (!known) {
        std::optional<ShelfFull> full;
        try {
            FullShelves shelves = co_await fullShelves();
            known = co_await openKnown(frame, std::move(shelves));
        } catch (const ShelfFull& e) {
            full = e;
        }
        if (full) {
            co_await overflow(full->peer, frame);
            co_return true;
        }
        if (known) keepOpened(hash, known->first, known->second, epoch);
    }
    if (known) {
        const auto& [id, plain] = *known;
        const wire::UnwrappedMessage message = wire::unwrapMessage(plain);
        if (message.typing) {
            opened.remove(hash);
            if (isPreKeyWire(frame)) co_await db.markSeen(hash);
            else hooks.typingCame(id, message);
            co_return false;
        }
        bool counts = false;
        ArrivalOptions options;
        options.reached = reach();
        VeskDb* heldIn = nullptr;
        try {
            counts = routeCounts(co_await arrivals_->applyIncomingPayload(id, message, plain, options));
        } catch (const arrival::HeldIn& held) {
            heldIn = held.db;
        }
        if (heldIn) {
            co_await hold(*heldIn, id, plain, message);
            counts = true;
        }
        if (counts) notify();
        co_await db.markSeen(hash);
        opened.remove(hash);
        co_return counts;
    }

    bool done = false, kept = false, counts = true;
    if (auto parked = co_await openParked(frame)) {
        const auto& [id, plain] = *parked;
        const wire::UnwrappedMessage message = wire::unwrapMessage(plain);
        if (message.typing) co_return false;
        done = true;
        if (auto key = co_await parkedKey(id, message.senderXPub.value_or(""))) {
            co_await db.upsertContact(id, message.senderOnion.value_or(""), *key, 0);
            peerOfKey[*key] = id;
            ArrivalOptions options;
            options.reached = reach();
            VeskDb* heldIn = nullptr;
            try {
                co_await arrivals_->applyIncomingPayload(id, message, plain, options);
            } catch (const arrival::HeldIn& held) {
                heldIn = held.db;
            }
            if (heldIn) co_await hold(*heldIn, id, plain, message);
            hooks.refreshContacts();
            notify();
            trace("drain: recovered deleted peer " + id + " into requests");
        }
    }
    if (!done && isPreKeyWire(frame) && hooks.backPair) {
        std::optional<BackPaired> paired;
        std::optional<std::string> refusedWhy;
        try {
            paired = co_await hooks.backPair(frame, reach());
        } catch (const FirstRefused& refused) {
            refusedWhy = refused.reason;
        } catch (const std::exception& e) {
            trace("drain: back-pair threw (" + exceptionTypeName(e) + ")");
            hooks.firstFailed("file");
        }
        trace(std::string("drain: back-pair ") + (paired ? "ok" : "failed"));
        if (refusedWhy) {
            hooks.firstFailed(*refusedWhy);
            co_await db.markSeenLong(hash);
            co_return true;
        }
        if (paired) {
            done = true;
            counts = routeCounts(paired->route);
        } else if (hooks.keepFirst) {
            kept = co_await hooks.keepFirst(hash, frame, reach());
        }
    }
    if (done) co_await db.markSeen(hash);
    else if (!kept) co_await strikeUndecryptable(hash, "drain");
    co_return counts;
}

QCoro::Task<void> AppStateReceive::overflow(std::optional<std::string> peer, std::string cipher) {
    if (!peer) co_return;
    try {
        const RouteTo route = arrivals_->routeOf(*peer, std::nullopt);
        VeskDb* db = route == RouteTo::vault ? arrivals_->openVault() : dbs().live;
        if (!routeCounts(route) || !db) co_return;
        HoldOptions options;
        options.overflow = true;
        const Shelved verdict = co_await db->holdCipher(*peer, cipher, options);
        if (verdict != Shelved::kept) trace("held: an onion copy not kept (" + std::string(verdict == Shelved::full ? "full" : "dropped") + ")");
    } catch (const std::exception& e) {
        trace("held: an onion copy not kept (" + exceptionTypeName(e) + ")");
    }
}

}  // namespace zenfa
