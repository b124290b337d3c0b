// The view's operations on messages: saving, send state and burns, changes
// to one message, queued side frames, conversation reads, and clearing.
#include "app/lock/shredding.h"
#include "app/session/session.h"

namespace zenfa {

namespace {

Json nowStamp() { return Json{{"t", Clock::current().nowMs()}}; }

}  // namespace

// ---- Saving ----

QCoro::Task<std::int64_t> Session::saveMessage(SaveMessage m) const {
    m.groupId.reset();
    m.poll.reset();
    m.voiceDisguised = false;
    auto saving = ofPeer(m.peerId).saveMessage(m);
    co_return co_await std::move(saving);
}

QCoro::Task<bool> Session::saveInChat(SaveInChat m) const {
    if (chatKey(m.row.peerId) != m.homeKey) co_return false;
    auto saving = ofPeer(m.row.peerId).saveInChat(m.row);
    co_return co_await std::move(saving);
}

QCoro::Task<bool> Session::saveInGroup(SaveInGroup m, std::optional<std::string> homeKey) const {
    if (homeKey && chatKey(m.groupId) != *homeKey) co_return false;
    auto saving = ofGroup(m.groupId).saveInGroup(m);
    co_return co_await std::move(saving);
}

QCoro::Task<> Session::assignUidIfMissing(std::string peer, std::int64_t sentAt, std::string uid) const {
    auto writing = ofPeer(peer).assignUidIfMissing(peer, sentAt, uid);
    co_await std::move(writing);
}

// ---- Send state and burns ----

QCoro::Task<> Session::markSent(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.markSent(uid); });
}
QCoro::Task<SendState> Session::sendState(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.sendState(uid); });
}
QCoro::Task<bool> Session::isSent(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.isSent(uid); });
}
QCoro::Task<> Session::holdBack(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.holdBack(uid); });
}
QCoro::Task<bool> Session::heldBack(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.heldBack(uid); });
}
QCoro::Task<> Session::sendAgain(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.sendAgain(uid); });
}
QCoro::Task<> Session::markSilent(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.markSilent(uid); });
}
QCoro::Task<bool> Session::sentSilent(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.sentSilent(uid); });
}
QCoro::Task<> Session::setPowNonce(std::string uid, std::int64_t nonce) const {
    return byUid(uid, [uid, nonce](VeskDb& db) { return db.setPowNonce(uid, nonce); });
}
QCoro::Task<std::optional<std::int64_t>> Session::powNonceOf(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.powNonceOf(uid); });
}
QCoro::Task<std::optional<std::int64_t>> Session::lightBurn(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.lightBurn(uid); });
}
QCoro::Task<std::int64_t> Session::setMsgBurnAt(std::string uid, std::int64_t at) const {
    return byUid(uid, [uid, at](VeskDb& db) { return db.setMsgBurnAt(uid, at); });
}
QCoro::Task<> Session::noteOpenerBoth(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.noteOpenerBoth(uid); });
}
QCoro::Task<> Session::keepOpenerWire(std::string uid, std::string wire) const {
    return byUid(uid, [uid, wire](VeskDb& db) { return db.keepOpenerWire(uid, wire); });
}

// ---- Changes to one message ----

QCoro::Task<> Session::editMessage(std::string uid, std::string text) const {
    return byUid(uid, [uid, text](VeskDb& db) { return db.editMessage(uid, text); });
}
QCoro::Task<> Session::addReaction(std::string uid, std::string emoji) const {
    // The empty reactor is the user's own reaction.
    return byUid(uid, [uid, emoji, me = std::string()](VeskDb& db) { return db.addReaction(uid, me, emoji); });
}
QCoro::Task<> Session::removeReaction(std::string uid) const {
    return byUid(uid, [uid, me = std::string()](VeskDb& db) { return db.removeReaction(uid, me); });
}
QCoro::Task<> Session::setSaved(std::string uid, bool saved) const {
    return byUid(uid, [uid, saved](VeskDb& db) { return db.setSaved(uid, saved); });
}
QCoro::Task<> Session::setPinned(std::string uid, bool pinned) const {
    return byUid(uid, [uid, pinned](VeskDb& db) { return db.setPinned(uid, pinned); });
}
QCoro::Task<std::optional<std::string>> Session::stickerOf(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.stickerOf(uid); });
}
QCoro::Task<std::optional<PollRow>> Session::pollRow(std::string uid) const {
    return byUid(uid, [uid](VeskDb& db) { return db.pollRow(uid); });
}

QCoro::Task<> Session::removeDownload(std::string uid) const {
    auto routing = ofUid(uid);
    VeskDb* db = co_await std::move(routing);
    auto dropping = db->dropDownload(uid);
    if (auto old = co_await std::move(dropping); old && !old->empty()) {
        auto shredding = shredFile(*old);
        co_await std::move(shredding);
    }
}

QCoro::Task<> Session::deleteMessage(std::string uid) const {
    if (sessionHooks().cancelMediaSend) sessionHooks().cancelMediaSend(uid);
    auto routing = ofUid(uid);
    VeskDb* db = co_await std::move(routing);
    std::optional<OwnChat> chat;
    if (sessionHooks().ownNote && db == live_.get() && live_->container() == VeskContainer::everyday) {
        auto reading = db->chatOf(uid);
        if (auto of = co_await std::move(reading)) {
            chat = of->second ? OwnChat{true, *of->second} : OwnChat{false, of->first};
        }
    }
    auto deleting = db->deleteMessage(uid);
    co_await std::move(deleting);
    if (chat) ownTell(*db, "del", *chat, Json{{"u", Json::array({uid})}});
}

// ---- Queued side frames ----

QCoro::Task<> Session::queueEdit(std::string uid, std::string peer, std::string text) const {
    return byUid(
        uid, [uid, peer, text](VeskDb& db) { return db.queueEdit(uid, peer, text); }, std::nullopt, peer);
}
QCoro::Task<> Session::queueReaction(std::string uid, std::string peer, std::string emoji) const {
    return byUid(
        uid, [uid, peer, emoji, kind = std::string("reaction")](VeskDb& db) { return db.queueFrame(uid, kind, peer, emoji); },
        std::nullopt, peer);
}
QCoro::Task<> Session::queueUnsend(std::string uid, std::string peer) const {
    // By the peer only: the take-back goes where the peer's chat lives.
    const std::string kind = "unsend", body;
    auto queueing = ofPeer(peer).queueFrame(uid, kind, peer, body);
    co_await std::move(queueing);
}
QCoro::Task<> Session::queuePin(std::string uid, std::string peer, bool pinned) const {
    return byUid(
        uid, [uid, peer, pinned](VeskDb& db) { return db.queuePin(uid, peer, pinned); }, std::nullopt, peer);
}

// ---- Conversation reads ----

QCoro::Task<RowList> Session::messagesPage(const std::string& peer, int pageSize, std::optional<std::int64_t> beforeAt,
                                           std::optional<std::int64_t> beforeRowid) const {
    return ofPeer(peer).messagesPage(peer, beforeRowid, beforeAt, pageSize);
}
QCoro::Task<RowList> Session::messagesAfter(const std::string& peer, std::int64_t rowid) const {
    return ofPeer(peer).messagesAfter(peer, rowid);
}
QCoro::Task<RowList> Session::messagesAfterAt(const std::string& peer, ChatPos pos, int limit) const {
    return ofPeer(peer).messagesAfterAt(peer, pos.at, pos.id, limit);
}
QCoro::Task<RowList> Session::messagesFrom(const std::string& peer, ChatPos pos) const {
    return ofPeer(peer).messagesFrom(peer, pos.at, pos.id);
}
QCoro::Task<RowList> Session::messagesBetween(const std::string& peer, ChatPos first, ChatPos last) const {
    return ofPeer(peer).messagesBetween(peer, first.at, first.id, last.at, last.id);
}
QCoro::Task<RowList> Session::messagesFor(const std::string& peer) const { return ofPeer(peer).messagesFor(peer); }
QCoro::Task<std::optional<RowMap>> Session::messageIn(const std::string& peer, const std::string& uid) const {
    return ofPeer(peer).messageIn(peer, uid);
}
QCoro::Task<RowList> Session::mediaFor(const std::string& peer) const { return ofPeer(peer).mediaFor(peer); }
QCoro::Task<std::optional<std::int64_t>> Session::firstMessageAt(const std::string& peer) const {
    return ofPeer(peer).firstMessageAt(peer);
}
QCoro::Task<std::optional<std::int64_t>> Session::lastHeardAt(const std::string& peer) const {
    return ofPeer(peer).lastHeardAt(peer);
}

QCoro::Task<RowList> Session::groupMessagesPage(const std::string& group, int pageSize,
                                                std::optional<std::int64_t> beforeAt,
                                                std::optional<std::int64_t> beforeRowid) const {
    return ofGroup(group).groupMessagesPage(group, beforeAt, beforeRowid, pageSize);
}
QCoro::Task<RowList> Session::groupMessagesAfter(const std::string& group, std::int64_t rowid) const {
    return ofGroup(group).groupMessagesAfter(group, rowid);
}
QCoro::Task<RowList> Session::groupMessagesAfterAt(const std::string& group, ChatPos pos, int limit) const {
    return ofGroup(group).groupMessagesAfterAt(group, pos.at, pos.id, limit);
}
QCoro::Task<RowList> Session::groupMessagesFrom(const std::string& group, ChatPos pos) const {
    return ofGroup(group).groupMessagesFrom(group, pos.at, pos.id);
}
QCoro::Task<RowList> Session::groupMessagesBetween(const std::string& group, ChatPos first, ChatPos last) const {
    return ofGroup(group).groupMessagesBetween(group, first.at, first.id, last.at, last.id);
}
QCoro::Task<RowList> Session::loadGroupMessages(const std::string& group) const {
    return ofGroup(group).loadGroupMessages(group);
}
QCoro::Task<std::optional<RowMap>> Session::groupMessageIn(const std::string& group, const std::string& uid) const {
    return ofGroup(group).groupMessageIn(group, uid);
}

QCoro::Task<std::optional<SearchPos>> Session::chatEndBelow(std::int64_t id, const std::optional<std::string>& groupId,
                                                            const std::string& peerId) const {
    return (groupId ? ofGroup(*groupId) : ofPeer(peerId)).chatEndBelow(id, groupId, peerId);
}
QCoro::Task<std::optional<SearchPos>> Session::chatStartAbove(std::int64_t id,
                                                              const std::optional<std::string>& groupId,
                                                              const std::string& peerId) const {
    return (groupId ? ofGroup(*groupId) : ofPeer(peerId)).chatStartAbove(id, groupId, peerId);
}
QCoro::Task<std::vector<SearchPos>> Session::chatHits(const std::string& match,
                                                      const std::optional<std::string>& groupId,
                                                      const std::string& peerId, bool wordsOnly) const {
    return (groupId ? ofGroup(*groupId) : ofPeer(peerId)).chatHits(match, groupId, peerId, wordsOnly);
}
QCoro::Task<RowList> Session::pinnedIn(const std::optional<std::string>& groupId, const std::string& peerId) const {
    return ofEither(peerId, groupId).pinnedIn(groupId, peerId);
}

// ---- Clearing and deleting chats ----

QCoro::Task<> Session::clearUnread(std::string peer) const {
    VeskDb& db = ofPeer(peer);
    auto writing = db.clearUnread(peer);
    co_await std::move(writing);
    ownTell(db, "read", {false, peer}, nowStamp());
}

QCoro::Task<> Session::clearGroupUnread(std::string group) const {
    VeskDb& db = ofGroup(group);
    auto writing = db.clearGroupUnread(group);
    co_await std::move(writing);
    ownTell(db, "read", {true, group}, nowStamp());
}

QCoro::Task<> Session::clearConversation(std::string peer) const {
    VeskDb& db = ofPeer(peer);
    auto writing = db.clearConversation(peer);
    co_await std::move(writing);
    ownTell(db, "clear", {false, peer}, nowStamp());
}

QCoro::Task<> Session::clearGroupConversation(std::string group, bool noteGone) const {
    VeskDb& db = ofGroup(group);
    auto writing = db.clearGroupConversation(group, noteGone);
    co_await std::move(writing);
    ownTell(db, "clear", {true, group}, nowStamp());
}

QCoro::Task<std::int64_t> Session::deleteAllNotes() const {
    static const std::string notes = "_notes_self_";
    VeskDb& db = ofPeer(notes);
    auto deleting = db.deleteAllOf(notes);
    const std::int64_t n = co_await std::move(deleting);
    ownTell(db, "clear", {false, notes}, nowStamp());
    co_return n;
}

QCoro::Task<> Session::deleteConversation(std::string peer) const {
    VeskDb& db = ofPeer(peer);
    auto deleting = db.deleteConversation(peer);
    co_await std::move(deleting);
    if (const auto& forget = sessionHooks().forgetChatTranslation) {
        auto forgetting = forget(db, peer);
        co_await std::move(forgetting);
    }
}

QCoro::Task<std::map<std::string, std::int64_t>> Session::lightReadBurns(std::string chat,
                                                                         std::vector<std::string> uids) const {
    VeskDb& db = ofChat(chat);
    auto lighting = db.lightReadBurns(uids);
    auto lit = co_await std::move(lighting);
    if (!lit.empty() && sessionHooks().ownNote) {
        auto asking = db.groupExists(chat);
        const bool group = co_await std::move(asking);
        Json burns = Json::object();
        for (const auto& [uid, at] : lit) burns[uid] = at;
        ownTell(db, "lit", {group, chat}, Json{{"b", std::move(burns)}});
    }
    co_return lit;
}

}  // namespace zenfa
