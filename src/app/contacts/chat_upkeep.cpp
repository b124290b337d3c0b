#include "app/contacts/chat_upkeep.h"

#include <algorithm>
#include <exception>
#include <regex>

#include "app/db/rows/row_text.h"
#include "app/db/vesk_db.h"
#include "app/session/session.h"
#include "core/runtime/trace.h"

namespace zenfa {

bool introIdShaped(const std::string& id) {
    static const std::regex shape("^[a-z]{1,16}-[a-z]{1,16}-[a-z]{1,16}$|^[0-9a-f]{16}$");
    return std::regex_match(id, shape);
}

void ChatUpkeep::note(const std::string& text) const {
    if (hooks_.note) hooks_.note(text);
    trace(text);
}

QCoro::Task<> ChatUpkeep::archive(std::string peer, bool on) {
    auto session = hooks_.session();
    co_await session->setArchived(peer, on);
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
}

QCoro::Task<> ChatUpkeep::mute(std::string peer, bool on) {
    auto session = hooks_.session();
    co_await session->setMuted(peer, on);
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
}

QCoro::Task<> ChatUpkeep::deleteConversation(std::string peer) {
    auto session = hooks_.session();
    if (hooks_.dropChatDraft) hooks_.dropChatDraft(peer);
    std::set<std::string> keys;
    if (hooks_.hellosKeysOf) keys = co_await hooks_.hellosKeysOf(peer);
    std::set<std::string> tags;
    if (!quiet()) {
        try {
            tags = co_await session->notifTagsOf(peer);
        } catch (const std::exception& e) {
            note("delete: tags not read (" + exceptionTypeName(e) + ")");
        }
    }
    if (hooks_.forgetDevices) co_await hooks_.forgetDevices(peer);
    VeskDb& db = session->ofPeer(peer);
    co_await session->deleteConversation(peer);
    if (!quiet() && hooks_.clearNotifications) hooks_.clearNotifications(peer, tags);
    try {
        if (hooks_.dropPhotosOf) co_await hooks_.dropPhotosOf(db, peer);
    } catch (const std::exception& e) {
        note("photo: not dropped with the chat (" + exceptionTypeName(e) + ")");
    }
    if (hooks_.photoSweep) hooks_.photoSweep();
    if (hooks_.forgetPairSeen) hooks_.forgetPairSeen(peer);
    if (hooks_.dropHellos) co_await hooks_.dropHellos(std::move(keys));
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
    if (hooks_.notify) hooks_.notify();
    if (hooks_.ownPass) hooks_.ownPass();
}

QCoro::Task<std::optional<wire::IntroFrame>> ChatUpkeep::introCardFor(std::string peer, std::optional<std::string> text) {
    if (isDevId(peer)) co_return std::nullopt;
    const bool held = co_await hooks_.keyHeld(peer);
    if (held) co_return std::nullopt;
    VeskDb& db = hooks_.ownerOf(peer);
    const std::optional<RowMap> row = co_await db.getContact(peer);
    if (!row || rowInt(*row, "accepted") != 1) co_return std::nullopt;
    std::string key = rowTextOr(*row, "xpub");
    if (key.empty() && hooks_.peerXPubOf) {
        const std::optional<std::string> sessionKey = co_await hooks_.peerXPubOf(peer);
        key = sessionKey.value_or("");
    }
    if (key.empty()) co_return std::nullopt;
    wire::IntroFrame card;
    card.id = peer;
    card.onion = rowTextOr(*row, "onion");
    card.xPub = key;
    card.avatar = rowIntOr(*row, "avatar");
    if (rowInt(*row, "back_paired") != 1 && hooks_.peerFcFor) {
        auto fc = co_await hooks_.peerFcFor(peer);
        if (fc && !fc->empty()) card.firstContact = fc;
    }
    if (text && !text->empty()) card.name = text;
    co_return card;
}

QCoro::Task<IntroSent> ChatUpkeep::introduce(std::string first, std::string second, std::string text) {
    if (quiet()) co_return IntroSent{};
    const bool firstBlocked = co_await hooks_.blockedAnywhere(first);
    const bool secondBlocked = co_await hooks_.blockedAnywhere(second);
    if (firstBlocked || secondBlocked) co_return IntroSent{};
    const std::optional<std::string> trimmedNote = trimmed(text);
    const auto cardA = co_await introCardFor(first, trimmedNote);
    const auto cardB = co_await introCardFor(second, trimmedNote);
    if (!cardA || !cardB) co_return IntroSent{};
    auto send = [this](std::string peer, wire::IntroFrame card) -> QCoro::Task<bool> {
        try {
            const bool went = co_await hooks_.sendIntro(peer, std::move(card));
            co_return went;
        } catch (const std::exception& e) {
            note("intro to " + peer + " failed: " + e.what());
        }
        co_return false;
    };
    // Both cards go out together.
    auto toFirst = send(first, *cardB);
    auto toSecond = send(second, *cardA);
    IntroSent sent;
    sent.toFirst = co_await std::move(toFirst);
    sent.toSecond = co_await std::move(toSecond);
    note("intro: " + first + "<->" + second + " first=" + (sent.toFirst ? "true" : "false") +
         " second=" + (sent.toSecond ? "true" : "false"));
    co_return sent;
}

QCoro::Task<> ChatUpkeep::applyIntro(std::string sender, wire::IntroFrame frame, VeskDb& db, std::int64_t at) {
    const bool accepted = co_await db.isAccepted(sender);
    if (!accepted || (hooks_.acceptIntros && !hooks_.acceptIntros(db))) co_return;
    const std::string own = hooks_.ownId ? hooks_.ownId() : std::string();
    if (frame.id == own || frame.id == sender || !introIdShaped(frame.id)) co_return;
    if (hooks_.devCardClaim && hooks_.devCardClaim(frame)) co_return;
    const bool keyBlocked = co_await hooks_.keyBlockedHere(frame.xPub);
    if (keyBlocked) co_return;
    const bool everyday = hooks_.isEveryday(db);
    if (everyday && hooks_.routesEveryday && !hooks_.routesEveryday(frame.id)) co_return;
    std::string id = frame.id;
    if (hooks_.seatOf) {
        const auto seat = co_await hooks_.seatOf(db, frame.id, frame.xPub);
        if (seat) id = *seat;
    }
    const bool known = co_await db.isAccepted(id);
    if (known) co_return;
    const bool blockedHere = co_await db.isBlocked(id);
    if (blockedHere) co_return;
    if (!everyday && hooks_.everyday && hooks_.everyday()) {
        const bool blockedEveryday = co_await hooks_.everyday()->isBlocked(id);
        if (blockedEveryday) co_return;
    }
    co_await db.upsertContactStub(id, frame.onion, frame.xPub);
    co_await db.addVouch(id, sender, frame.name, at);
    co_await db.unparkIfArchived(id);
    if (frame.avatar) co_await db.setContactAvatar(id, frame.avatar);
    if (everyday) {
        if (hooks_.subscribePeer) co_await hooks_.subscribePeer(id);
    } else if (!frame.xPub.empty() && hooks_.listenHidden) {
        hooks_.listenHidden(frame.xPub, id);
    }
    if (hooks_.wantHeal) hooks_.wantHeal(id);
    if (hooks_.sendBundleCtl) co_await hooks_.sendBundleCtl(id, true);
    note("intro: " + sender + " introduced " + id);
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
}

QCoro::Task<bool> ChatUpkeep::notThem(std::string peer, std::string key) {
    key = lowered(trimmed(key));
    if (isDevId(peer) || key.empty()) co_return false;
    auto session = hooks_.session();
    const bool hidden = session->isHidden(peer);
    const std::optional<std::string> held = co_await session->heldKey(peer);
    if (held != key) co_return false;

    std::vector<std::string> keys;
    auto keep = [&keys](std::string k) {
        k = lowered(trimmed(k));
        if (!k.empty() && std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(std::move(k));
    };
    const std::optional<RowMap> row = co_await session->getContact(peer);
    if (row) keep(rowTextOr(*row, "xpub"));
    if (!quiet() && hooks_.signalOpen && hooks_.signalOpen() && hooks_.peerXPubOf) {
        const std::optional<std::string> sessionKey = co_await hooks_.peerXPubOf(peer);
        keep(sessionKey.value_or(""));
    }
    keep(key);

    notThemRunning_.insert(peer);
    std::exception_ptr failed;
    bool removed = false;
    try {
        removed = co_await removeNotThem(session, peer, key, keys, hidden);
    } catch (...) {
        failed = std::current_exception();
    }
    notThemRunning_.erase(peer);
    if (failed) std::rethrow_exception(failed);
    if (!removed) co_return false;
    if (hooks_.bumpChatRev) hooks_.bumpChatRev(peer);
    if (hooks_.refreshContacts) co_await hooks_.refreshContacts();
    if (hooks_.refreshGroups) co_await hooks_.refreshGroups();
    co_return true;
}

QCoro::Task<bool> ChatUpkeep::removeNotThem(std::shared_ptr<const Session> session, std::string peer, std::string key,
                                            std::vector<std::string> keys, bool hidden) {
    std::optional<std::string> relayKey;
    std::set<std::string> tags;
    if (!quiet()) {
        try {
            if (hooks_.relayKeyOf) relayKey = co_await hooks_.relayKeyOf(peer);
            tags = co_await session->notifTagsOf(peer);
        } catch (const std::exception& e) {
            note("not them: not read before (" + exceptionTypeName(e) + ")");
        }
    }
    std::set<std::string> helloKeys;
    if (hooks_.hellosKeysWith) helloKeys = co_await hooks_.hellosKeysWith(peer, keys);

    // The held key is checked again in the peer's queue: a key that changed
    // since the user confirmed stops the removal.
    auto work = [this, session, peer, key]() -> QCoro::Task<std::optional<std::vector<std::string>>> {
        const std::optional<std::string> again = co_await session->heldKey(peer);
        if (again != key) co_return std::nullopt;
        if (hooks_.forgetDevicesAndSessions) co_await hooks_.forgetDevicesAndSessions(peer);
        std::vector<std::string> uids = co_await session->removeAndBlockKey(peer, key);
        if (!quiet() && hooks_.signalOpen && hooks_.signalOpen() && hooks_.forgetSignal)
            co_await hooks_.forgetSignal(peer);
        co_return uids;
    };
    std::optional<std::vector<std::string>> uids;
    if (quiet() || !hooks_.serial) {
        uids = co_await work();
    } else {
        uids = co_await hooks_.serial(peer, work);
    }
    if (!uids) co_return false;

    if (hooks_.dropChatDraft) hooks_.dropChatDraft(peer);
    if (hooks_.dropHellos) co_await hooks_.dropHellos(std::move(helloKeys));
    const std::int64_t ident = hooks_.identOfPeer ? hooks_.identOfPeer(peer) : 0;
    if (!quiet()) {
        if (relayKey && hooks_.letHeldDrop) {
            try {
                co_await hooks_.letHeldDrop(ident, *relayKey);
            } catch (const std::exception& e) {
                note("not them: the relay not told (" + exceptionTypeName(e) + ")");
            }
        }
        if (hooks_.clearNotifications) hooks_.clearNotifications(peer, tags);
        if (hooks_.clearMessageNotification)
            for (const auto& uid : *uids) hooks_.clearMessageNotification(uid);
        for (const auto& k : keys) {
            if (hooks_.keyPeerOf && hooks_.keyPeerOf(k) == peer && hooks_.dropKeyPeer) hooks_.dropKeyPeer(k);
            if (hooks_.unsubscribe) hooks_.unsubscribe(ident, k);
        }
        if (hooks_.forgetPeers) hooks_.forgetPeers(peer);
        if (hidden && session->vault() && hooks_.hiddenGone) {
            try {
                co_await hooks_.hiddenGone(peer, key);
            } catch (const std::exception& e) {
                note("not them: cards not read (" + exceptionTypeName(e) + ")");
            }
        }
    }
    if (hooks_.seatsGoElsewhere) co_await hooks_.seatsGoElsewhere(*session, peer, key, hidden);
    if (hidden && session->vault()) {
        if (hooks_.rebuildSession) {
            try {
                co_await hooks_.rebuildSession(session);
            } catch (const std::exception& e) {
                note("not them: session not rebuilt (" + exceptionTypeName(e) + ")");
            }
        }
        if (hooks_.tidy) hooks_.tidy(*session->vault());
    }
    co_return true;
}

}  // namespace zenfa
