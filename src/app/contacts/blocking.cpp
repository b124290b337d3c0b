#include "app/contacts/blocking.h"

#include <algorithm>
#include <exception>

#include "app/db/rows/row_text.h"
#include "app/db/vesk_db.h"
#include "app/session/session.h"
#include "app/vault/vault_router.h"
#include "core/runtime/trace.h"

namespace zenfa {

RouterMarks routerMarksOf(vault::VaultRouter& router) {
    RouterMarks m;
    vault::VaultRouter* r = &router;
    m.blocks = [r](const std::string& id) { return r->blocks(id); };
    m.keeps = [r](const std::string& id) { return r->keeps(id); };
    m.keyBlocked = [r](const std::string& key) { return r->keyBlocked(key); };
    m.tombed = [r](const std::string& id) { return r->tombed(id); };
    m.tombedLive = [r](const std::string& id) { return r->tombedLive(id); };
    m.vaultExists = [r] { return r->publicKey().has_value(); };
    m.markKey = [r](std::string key, bool on) { return r->markKey(std::move(key), on); };
    m.markTomb = [r](std::string id, bool on) { return r->markTomb(std::move(id), on); };
    m.queueTombGone = [r](std::string id) { return r->queueTombGone(std::move(id)); };
    m.tombsGone = [r] { return r->tombsGone(); };
    m.clearTombsGone = [r] { return r->clearTombsGone(); };
    m.queueSeatGone = [r](std::string id, std::string key) { return r->queueSeatGone(std::move(id), std::move(key)); };
    m.seatsGone = [r] { return r->seatsGone(); };
    m.clearSeatsGone = [r] { return r->clearSeatsGone(); };
    m.remark = [r](std::vector<std::string> keys, std::vector<std::string> tombs) {
        return r->remark(std::move(keys), std::move(tombs));
    };
    return m;
}

void Blocking::note(const std::string& text) const {
    if (hooks_.note) hooks_.note(text);
    trace(text);
}

std::vector<VeskDb*> Blocking::seenDbs() const {
    std::vector<VeskDb*> out;
    if (VeskDb* everyday = hooks_.everyday()) out.push_back(everyday);
    if (VeskDb* vault = hooks_.openVault ? hooks_.openVault() : nullptr) out.push_back(vault);
    return out;
}

QCoro::Task<> Blocking::block(std::string peer) {
    if (hooks_.ownBlockHere) hooks_.ownBlockHere(peer);
    auto session = hooks_.session();
    co_await session->setBlocked(peer, true);
    if (hooks_.dropHellosOf) co_await hooks_.dropHellosOf(peer);
    if (hooks_.recardBlock) co_await hooks_.recardBlock(peer);
    if (hooks_.bumpChatRev) hooks_.bumpChatRev(peer);
    co_await session->dropHeld(peer);
    if (hooks_.relayDrop) co_await hooks_.relayDrop(peer);
    if (!quiet() && hooks_.clearNotifications) hooks_.clearNotifications(peer);
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
    if (hooks_.photoSweep) hooks_.photoSweep();
}

QCoro::Task<> Blocking::unblock(std::string peer) {
    if (hooks_.ownBlockHere) hooks_.ownBlockHere(peer);
    auto session = hooks_.session();
    co_await session->setBlocked(peer, false);
    if (hooks_.recardBlock) co_await hooks_.recardBlock(peer);
    if (!quiet() && hooks_.subscribePeer) co_await hooks_.subscribePeer(peer);
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
    if (hooks_.photoSweep) hooks_.photoSweep();
}

QCoro::Task<> Blocking::unblockKey(std::string key) {
    auto session = hooks_.session();
    co_await session->unblockKey(key);
    if (!quiet() && hooks_.openVault && hooks_.openVault() && hooks_.router.markKey)
        co_await hooks_.router.markKey(lowered(trimmed(key)), false);
    if (hooks_.notify) hooks_.notify();
}

QCoro::Task<std::vector<BlockedKey>> Blocking::blockedKeys() {
    auto session = hooks_.session();
    auto reading = session->blockedKeys();
    auto keys = co_await std::move(reading);
    co_return keys;
}

QCoro::Task<std::vector<std::pair<std::string, std::optional<std::string>>>> Blocking::blockedContacts() {
    auto session = hooks_.session();
    std::set<std::string> ids = co_await session->blockedIds();
    const RowList contacts = co_await session->contacts();
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (const auto& row : contacts) {
        if (rowInt(row, "accepted") != 1) continue;
        const std::string id = rowTextOr(row, "vesk_id");
        if (ids.erase(id) == 0) continue;
        out.emplace_back(id, rowText(row, "nickname"));
    }
    for (const auto& id : ids) {  // a set: ascending text order
        const std::optional<RowMap> row = co_await session->getContact(id);
        out.emplace_back(id, row ? rowText(*row, "nickname") : std::nullopt);
    }
    co_return out;
}

QCoro::Task<bool> Blocking::blockedAnywhere(std::string peer) {
    for (VeskDb* db : seenDbs()) {
        std::exception_ptr failed;
        bool blocked = false;
        try {
            blocked = co_await db->isBlocked(peer);
        } catch (const std::exception& e) {
            note("block: not read (" + exceptionTypeName(e) + ")");
            failed = std::current_exception();
        }
        // A contact whose block cannot be read counts as blocked.
        if (failed || blocked) co_return true;
    }
    co_return hooks_.router.blocks && hooks_.router.blocks(peer);
}

QCoro::Task<bool> Blocking::keyBlockedHere(std::string key) {
    const std::string form = lowered(trimmed(key));
    if (form.empty()) co_return false;
    if (hooks_.router.keyBlocked && hooks_.router.keyBlocked(form)) co_return true;
    for (VeskDb* db : seenDbs()) {
        const bool listed = co_await db->keyBlocked(form);
        if (listed) co_return true;
    }
    co_return false;
}

QCoro::Task<bool> Blocking::tombedIn(std::vector<VeskDb*> dbs, std::string peer) {
    for (VeskDb* db : dbs) {
        if (!db) continue;
        const bool found = co_await db->tombed(peer);
        if (found) co_return true;
    }
    co_return false;
}

QCoro::Task<bool> Blocking::tombedArriving(std::string peer) {
    if (hooks_.router.tombed && hooks_.router.tombed(peer)) co_return true;
    const bool found = co_await tombedIn(seenDbs(), peer);
    co_return found;
}

QCoro::Task<bool> Blocking::tombed(std::string peer) {
    if (quiet()) {
        auto session = hooks_.session();
        std::vector<VeskDb*> dbs{&session->live(), session->vault()};
        const bool found = co_await tombedIn(std::move(dbs), peer);
        co_return found;
    }
    VeskDb* vault = hooks_.openVault ? hooks_.openVault() : nullptr;
    if (!vault) {
        // A tomb that only the shut vault holds is not revealed.
        std::vector<VeskDb*> dbs{hooks_.everyday()};
        const bool found = co_await tombedIn(std::move(dbs), peer);
        co_return found;
    }
    if (hooks_.router.tombedLive && hooks_.router.tombedLive(peer)) co_return true;
    const bool found = co_await tombedIn(seenDbs(), peer);
    co_return found;
}

QCoro::Task<> Blocking::untomb(std::string peer) {
    if (quiet()) {
        auto session = hooks_.session();
        co_await session->live().clearTomb(peer);
        if (session->vault()) co_await session->vault()->clearTomb(peer);
        co_return;
    }
    for (VeskDb* db : seenDbs()) co_await db->clearTomb(peer);
    VeskDb* vault = hooks_.openVault ? hooks_.openVault() : nullptr;
    if (!vault) {
        co_await untombShut(peer);
    } else if (hooks_.router.tombedLive && hooks_.router.tombedLive(peer)) {
        co_await hooks_.router.markTomb(peer, false);
    }
}

QCoro::Task<> Blocking::untombShut(std::string peer) {
    if (quiet()) co_return;
    if (hooks_.openVault && hooks_.openVault()) co_return;
    if (!hooks_.router.tombedLive || !hooks_.router.tombedLive(peer)) co_return;
    co_await hooks_.router.markTomb(peer, false);
    co_await hooks_.router.queueTombGone(peer);
}

QCoro::Task<bool> Blocking::seated(std::string peer) {
    for (VeskDb* db : seenDbs()) {
        const bool in = co_await db->inAnyGroup(peer);
        if (in) co_return true;
    }
    co_return false;
}

QCoro::Task<> Blocking::seatsGoElsewhere(const Session& session, std::string peer, std::string key, bool hidden) {
    try {
        if (hidden) {
            co_await session.live().dropSeats(peer, key);
        } else if (session.vault()) {
            co_await session.vault()->dropSeats(peer, key);
        } else if (!quiet() && hooks_.router.vaultExists && hooks_.router.vaultExists()) {
            co_await hooks_.router.queueSeatGone(peer, key);
        }
    } catch (const std::exception& e) {
        note("not them: seats elsewhere not let go (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<NameHold> Blocking::nameHold(std::string peer, std::optional<RowMap> row) {
    if (quiet() || (hooks_.router.keeps && hooks_.router.keeps(peer))) co_return NameHold::kept;
    const bool in = co_await seated(peer);
    co_return nameHoldOf(row, in, true);
}

QCoro::Task<bool> Blocking::nameFree(std::string peer, std::optional<RowMap> row) {
    if (hooks_.router.keeps && hooks_.router.keeps(peer)) co_return false;
    const bool in = co_await seated(peer);
    co_return nameHoldOf(row, in) == NameHold::free;
}

QCoro::Task<> Blocking::releaseName(std::string peer) {
    VeskDb* everyday = hooks_.everyday();
    if (!everyday) co_return;
    const std::optional<RowMap> row = co_await everyday->getContact(peer);
    if (!row) co_return;
    std::vector<std::string> keys;
    const std::string xpub = lowered(trimmed(rowTextOr(*row, "xpub")));
    if (!xpub.empty()) keys.push_back(xpub);
    if (hooks_.peerXPubOf) {
        const std::optional<std::string> session = co_await hooks_.peerXPubOf(peer);
        if (session && !session->empty() && std::find(keys.begin(), keys.end(), *session) == keys.end())
            keys.push_back(*session);
    }
    if (rowInt(*row, "accepted") != 1) {
        if (hooks_.forgetDevices) co_await hooks_.forgetDevices(peer);
        co_await everyday->declineRequest(peer);
    } else if (hooks_.deleteConversation) {
        co_await hooks_.deleteConversation(peer);
    }
    if (hooks_.forgetSignal) co_await hooks_.forgetSignal(peer);
    const std::int64_t ident = hooks_.identOfPeer ? hooks_.identOfPeer(peer) : 0;
    for (const auto& key : keys) {
        if (hooks_.keyPeerOf && hooks_.keyPeerOf(key) == peer && hooks_.dropKeyPeer) hooks_.dropKeyPeer(key);
        if (hooks_.unsubscribe) hooks_.unsubscribe(ident, key);
    }
    if (hooks_.forgetPeerFc) co_await hooks_.forgetPeerFc(peer);
    co_await everyday->forgetName(peer);
}

QCoro::Task<> Blocking::marksAtOpen(VeskDb& db) {
    try {
        const auto pairs = co_await hooks_.router.seatsGone();
        for (const auto& [id, key] : pairs) co_await db.dropSeats(id, key);
        if (!pairs.empty()) co_await hooks_.router.clearSeatsGone();
    } catch (const std::exception& e) {
        note("vault: seats not let go (" + exceptionTypeName(e) + ")");
    }
    try {
        const auto names = co_await hooks_.router.tombsGone();
        for (const auto& name : names) co_await db.clearTomb(name);
        if (!names.empty()) co_await hooks_.router.clearTombsGone();
    } catch (const std::exception& e) {
        note("vault: let-go words not taken back (" + exceptionTypeName(e) + ")");
    }
    try {
        std::vector<std::string> keys, names;
        const auto blocked = co_await db.blockedKeys();
        const auto tombs = co_await db.tombs();
        for (const auto& k : blocked) keys.push_back(k.x);
        for (const auto& t : tombs) names.push_back(t.name);
        co_await hooks_.router.remark(std::move(keys), std::move(names));
    } catch (const std::exception& e) {
        note("vault: marks not read (" + exceptionTypeName(e) + ")");
    }
}

}  // namespace zenfa
