// Opening Signal frames: the tag's own peer, the sessions of known chats,
// and the sessions that no chat owns any more; strangers' held shelves.
#include <algorithm>
#include <cctype>

#include "app/db/rows/signal_stores.h"
#include "app/db/vesk_db.h"
#include "app/db/writer_turn.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/receive_errors.h"
#include "app/signal/signal_session.h"
#include "core/runtime/trace.h"
#include "core/util/ascii_text.h"
#include "core/util/encoding.h"
#include "core/wire/padding.h"

namespace zenfa {

namespace {

bool devAddress(const std::string& id) { return asciiLowerTrimmed(id).rfind("dev:", 0) == 0; }

// Identity keys compared without their key-type byte.
bool sameKey(const LsBytes& a, const LsBytes& b) {
    if (a.size() < 32 || b.size() < 32) return false;
    return std::equal(a.end() - 32, a.end(), b.end() - 32);
}

const char* verdictName(Shelved verdict) {
    switch (verdict) {
        case Shelved::kept:
            return "kept";
        case Shelved::full:
            return "full";
        case Shelved::dropped:
            return "dropped";
    }
    return "dropped";
}

}  // namespace

bool AppStateReceive::wantsShelfPlace(const wire::UnwrappedMessage& m, const std::set<std::string>& onShelf) {
    if (m.groupId || m.deliveredUid || m.groupControl || m.intro || m.need || m.pin || m.vote || m.pollClose ||
        m.reaction || m.edit || m.unsend)
        return false;
    return !m.mediaId || !onShelf.contains(*m.mediaId);
}

QCoro::Task<std::optional<std::string>> AppStateReceive::decrypt(std::string peer, std::string cipher,
                                                                 std::function<void(const std::string&)> keep,
                                                                 bool flagKeyChange, bool trial) {
    auto wireBytes = fromBase64(cipher);
    if (!wireBytes || wireBytes->size() < 2) co_return std::nullopt;
    const int type = (*wireBytes)[0];
    LsBytes body(wireBytes->begin() + 1, wireBytes->end());
    SignalSession& layer = hooks.signal ? *hooks.signal : SignalSession::global();
    if (trial && type == 3) {
        // An opener tried on a session that is not the tag's own would
        // replace that chat's session and identity with the sender's: it is
        // tried only where the stored identity is the opener's own.
        LsBytes theirs;
        try {
            theirs = SignalSession::strictOpener(lsSpan(body)).identityKey;
        } catch (...) {
            co_return std::nullopt;
        }
        const auto stored = co_await layer.sessionIdentity(peer);
        if (!stored || !sameKey(*stored, theirs)) co_return std::nullopt;
    }
    SignalSession::Check check;
    if (keep) check = [keep](const LsBytes& plain) { keep(wire::unpad(std::string(plain.begin(), plain.end()))); };
    bool keyMoved = false;
    std::function<void()> keyChanged;
    if (flagKeyChange) keyChanged = [&keyMoved] { keyMoved = true; };
    std::optional<std::string> plain;
    try {
        // The session is read and kept by the open itself; while its worker
        // runs, other callers of the database wait for this frame's step.
        auto opening = layer.open(peer, type, std::move(body), check, keyChanged);
        WriterTurn::Away away;
        LsBytes opened = co_await std::move(opening);
        plain = wire::unpad(std::string(opened.begin(), opened.end()));
    } catch (const ShelfFull&) {
        throw;
    } catch (const std::exception& e) {
        trace("open: not opened with " + std::string(devAddress(peer) ? "the developer" : "a session") + " (" +
              exceptionTypeName(e) + ")");
    }
    if (keyMoved) {
        try {
            co_await live().setKeyChanged(peer, true);
        } catch (...) {
        }
    }
    co_return plain;
}

QCoro::Task<std::optional<std::string>> AppStateReceive::open(std::string peer, std::string cipher, FullShelves full,
                                                              bool flagKeyChange, bool trial) {
    auto shelf = full.find(peer);
    if (shelf == full.end()) co_return co_await decrypt(peer, cipher, {}, flagKeyChange, trial);
    const std::set<std::string> onShelf = shelf->second;
    std::optional<wire::UnwrappedMessage> refused;
    auto keep = [&refused, onShelf](const std::string& plain) {
        auto message = wire::unwrapMessage(plain);
        if (wantsShelfPlace(message, onShelf)) {
            refused = message;
            throw ShelfFull(std::nullopt, message.mediaId.value_or(""));
        }
    };
    try {
        co_return co_await decrypt(peer, cipher, keep, flagKeyChange, trial);
    } catch (const ShelfFull& e) {
        throw ShelfFull(peer, e.mediaId);
    }
}

QCoro::Task<std::optional<std::pair<std::string, std::string>>> AppStateReceive::openKnown(
    std::string cipher, FullShelves full, std::optional<std::string> skip) {
    if (hooks.linkedRole()) co_return std::nullopt;
    co_await afterClose();
    std::set<std::string> tried;
    if (skip) tried.insert(*skip);
    std::vector<std::string> ids;
    VeskDb& db = live();
    for (const auto& row : co_await db.contacts()) ids.push_back(rowTextOr(row, "vesk_id"));
    for (const auto& row : co_await db.pendingRequests()) ids.push_back(rowTextOr(row, "vesk_id"));
    for (const auto& id : keptIds()) ids.push_back(id);
    for (const auto& id : ids) {
        if (id.empty() || devAddress(id) || !tried.insert(id).second) continue;
        if (auto plain = co_await open(id, cipher, full, false, true)) co_return std::make_pair(id, *plain);
    }
    co_return std::nullopt;
}

std::vector<std::string> AppStateReceive::keptIds() const { return hooks.keptIds(); }

QCoro::Task<std::optional<std::pair<std::string, std::string>>> AppStateReceive::openParked(std::string cipher) {
    if (hooks.linkedRole()) co_return std::nullopt;
    co_await afterClose();
    VeskDb& db = live();
    std::set<std::string> known{kPendingPairAddress};
    for (const auto& row : co_await db.contacts()) known.insert(rowTextOr(row, "vesk_id"));
    for (const auto& id : keptIds()) known.insert(id);
    std::vector<std::string> addresses;
    {
        RowSql sql(co_await db.open());
        const SignalSession& layer = hooks.signal ? *hooks.signal : SignalSession::global();
        addresses = LsSessionStore(sql, layer.ident(), layer.prefix()).allSessionAddresses();
    }
    for (const auto& address : addresses) {
        if (known.contains(address) || devAddress(address) || hooks.notThem(address)) continue;
        auto plain = co_await decrypt(address, cipher, {}, false, true);
        if (!plain) continue;
        const auto message = wire::unwrapMessage(*plain);
        if (hooks.devCardClaim(address, message.senderXPub.value_or(""))) co_return std::nullopt;
        co_return std::make_pair(address, *plain);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> AppStateReceive::parkedKey(std::string peer, std::string senderKey) {
    SignalSession& layer = hooks.signal ? *hooks.signal : SignalSession::global();
    std::string key;
    try {
        key = asciiLowerTrimmed((co_await layer.peerXPubHex(peer)).value_or(""));
    } catch (...) {
        key.clear();
    }
    if (key.empty()) co_return std::nullopt;
    const std::string sender = asciiLowerTrimmed(senderKey);
    if (!sender.empty() && sender != key) co_return std::nullopt;
    auto owner = peerOfKey.find(key);
    if (owner != peerOfKey.end() && owner->second != peer) {
        if (hooks.vaultKeeps(owner->second)) co_return std::nullopt;
        if (co_await live().isAccepted(owner->second)) co_return std::nullopt;
    }
    co_return key;
}

void AppStateReceive::keepOpened(const std::string& hash, const std::string& id, const std::string& plain,
                                 std::int64_t epoch, bool parked) {
    if (epoch != sessionEpoch) return;
    opened.put(hash, {id, parked, plain});
}

QCoro::Task<FullShelves> AppStateReceive::fullShelves(std::optional<std::string> only) {
    FullShelves out;
    const ReceiveDbs d = dbs();
    for (auto& [peer, media] : co_await d.live->fullShelves(only))
        if (hooks.route(peer, std::nullopt, d.vault != nullptr) == RouteTo::everyday) out[peer] = media;
    if (d.vault) {
        for (auto& [peer, media] : co_await d.vault->fullShelves(only))
            if (hooks.route(peer, std::nullopt, true) == RouteTo::vault) out[peer] = media;
    }
    co_return out;
}

QCoro::Task<Shelved> AppStateReceive::hold(VeskDb& db, std::string peer, std::string plain,
                                           wire::UnwrappedMessage message) {
    HoldOptions options;
    options.mediaId = message.mediaId;
    if (message.mediaId) options.chunk = message.chunkIndex;
    options.total = message.chunkTotal;
    // Shelves are bounded in number as well as in size: a flood of new
    // strangers cannot open shelf after shelf.
    bool roomForShelf = true;
    {
        RowSql sql(co_await db.open());
        const bool hasShelf = sql.one("SELECT 1 FROM held_onion WHERE peer_id = ? LIMIT 1", {peer}).has_value();
        if (!hasShelf) {
            const auto shelves = valueInt(sql.scalar("SELECT COUNT(DISTINCT peer_id) FROM held_onion")).value_or(0);
            roomForShelf = shelves < kStrangerShelvesMost;
        }
    }
    const Shelved verdict = roomForShelf ? co_await db.holdCipher(peer, "wire:" + plain, options) : Shelved::dropped;
    if (verdict != Shelved::kept) trace(std::string("held: not on the shelf (") + verdictName(verdict) + ")");
    co_return verdict;
}

QCoro::Task<void> AppStateReceive::afterClose() {
    if (vaultClosing) co_await vaultClosing();
}

void AppStateReceive::dropOpened() {
    opened.clear();
    for (auto& forget : onDropOpened) forget();
    arrivals_->dropEarly();
    ++sessionEpoch;
}

}  // namespace zenfa
