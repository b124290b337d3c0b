// Session: the data view that screens and the state's extensions read and
// write chat data through.
//
// A view stands over the database of the live container (the everyday one,
// or the decoy while the decoy is shown) and, while a hidden-chats vault is
// open, over that vault's database too. Every chat lives in exactly one of
// the two: the vault's when the vault holds it, else the live one. Each row
// operation goes to the database that holds its chat; lists that span chats
// read both and are merged newest first, ties going to the live database.
// With no vault every read answers the live database's result unchanged.
//
// A view never changes: a PIN-session switch, a vault opening or closing, or
// a chat moving builds a new one and makes it current. Code that must act on
// one consistent view takes `currentSession()` once and keeps it for the
// whole action; the view's coroutines need the object alive while they run.
// Errors of row operations reach the caller unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/db/vesk_db.h"
#include "core/util/json.h"

namespace zenfa {

// A chat as the own-device layer names it.
struct OwnChat {
    bool group = false;
    std::string id;
    bool operator==(const OwnChat&) const = default;
};

// Where the view hands work to layers that sit above it.
struct SessionHooks {
    // Tells the user's other devices of a write to the everyday database
    // ("read", "clear", "del", "lit"); set when the own-device layer boots.
    std::function<void(const std::string& op, const OwnChat& chat, const Json& fields)> ownNote;
    // Cancels the media send of a message being deleted, when one is under way.
    std::function<void(const std::string& uid)> cancelMediaSend;
    // Forgets what the translation service keeps of a deleted chat, in the
    // database that held it.
    std::function<QCoro::Task<void>(VeskDb& db, std::string chat)> forgetChatTranslation;
    // The scam-shield setting of a container; on when unset.
    std::function<QCoro::Task<bool>(const VeskContainer& container)> scamShieldOn;
};
SessionHooks& sessionHooks();

// A message position inside one chat: written time and row id.
struct ChatPos {
    std::int64_t at = 0;
    std::int64_t id = 0;
};

// The saving of one file message of a one-to-one chat.
struct SaveInChat {
    SaveVoiceInChat row;
    std::string homeKey;  // chatKey of the chat when the message was prepared
};

// Merges two lists sorted the same way by `key` (newest first unless
// `newestFirst` is false); `first` wins ties. A row without `key` sorts by
// "sent_at" when the key is "written_at"; a row with neither counts as 0.
RowList mergeRows(const RowList& first, const RowList& second, const std::string& key,
                  std::optional<std::size_t> limit = std::nullopt, bool newestFirst = true);

class Session {
public:
    // A view over one database with no vault.
    explicit Session(std::shared_ptr<VeskDb> live);
    Session(std::shared_ptr<VeskDb> live, std::shared_ptr<VeskDb> vault, std::set<std::string> vaultPeople,
            std::set<std::string> vaultGroups);

    // The view with an open vault: the vault's contacts (but not developer
    // chats, and not a request the vault holds for someone `base` knows) and
    // all its groups are routed to it.
    static QCoro::Task<std::shared_ptr<const Session>> withVault(std::shared_ptr<VeskDb> base,
                                                                 std::shared_ptr<VeskDb> vault);

    VeskDb& live() const { return *live_; }
    const std::shared_ptr<VeskDb>& liveRef() const { return live_; }
    VeskDb* vault() const { return vault_.get(); }
    const std::shared_ptr<VeskDb>& vaultRef() const { return vault_; }
    const std::set<std::string>& vaultPeople() const { return vaultPeople_; }
    const std::set<std::string>& vaultGroups() const { return vaultGroups_; }

    // ---- Routing ----
    VeskDb& ofPeer(const std::string& peer) const;
    VeskDb& ofGroup(const std::string& group) const;
    VeskDb& ofChat(const std::string& chat) const;
    // The group when one is given and not empty, else the peer.
    VeskDb& ofEither(const std::optional<std::string>& peer, const std::optional<std::string>& group) const;
    // The vault when it holds a message with that uid; else the group hint
    // (when not empty), the peer hint, or the live database.
    QCoro::Task<VeskDb*> ofUid(std::string uid, std::optional<std::string> group = std::nullopt,
                               std::optional<std::string> peer = std::nullopt) const;
    VeskDb& ofMessage(const RowMap& row) const;
    VeskDb& personRow(const RowMap& row) const;
    VeskDb& groupRow(const RowMap& row) const;

    bool isHidden(const std::string& chat) const { return vault_ && &ofChat(chat) == vault_.get(); }
    QCoro::Task<DbHandle> chatDb(std::string chat) const;
    // Container id, "|", chat id, of the container that holds the chat.
    std::string chatKey(const std::string& chat) const;
    // The media folder of the container that holds the chat.
    QCoro::Task<std::string> folderOf(std::string chat) const;
    // The live connection, and the vault's when it is open already.
    std::vector<DbHandle> openDbs() const;
    QCoro::Task<DbHandle> settingsDb() const;

    // ---- Reads over both databases ----
    QCoro::Task<RowList> contacts() const;
    QCoro::Task<RowList> requestsInbox() const;
    QCoro::Task<std::int64_t> pendingRequestCount() const;
    QCoro::Task<RowList> loadGroups() const;
    QCoro::Task<RowList> savedMessages() const;
    QCoro::Task<RowList> searchMessages(std::optional<std::string> match, SearchKind kind) const;
    QCoro::Task<std::map<std::string, RowMap>> lastMessages() const;
    QCoro::Task<std::map<std::string, RowMap>> lastGroupMessages() const;
    QCoro::Task<std::vector<ChatDraft>> drafts() const;
    QCoro::Task<RowList> vouchesFor(std::string peer) const;
    QCoro::Task<std::vector<BlockedKey>> blockedKeys() const;
    QCoro::Task<std::set<std::string>> blockedIds() const;
    QCoro::Task<std::set<std::string>> heldPeers() const;
    QCoro::Task<bool> keyBlocked(std::string key) const;
    QCoro::Task<bool> messageExists(std::string uid) const;
    QCoro::Task<std::set<std::string>> notifTagsOf(std::string chat) const;
    QCoro::Task<std::optional<std::string>> ringOf(std::int64_t ring, std::string chat) const;
    QCoro::Task<std::optional<std::string>> chatOfNotifTag(std::string tag) const;
    QCoro::Task<std::map<std::string, std::map<std::string, PollVote>>> pollVotesFor(
        std::vector<std::string> pollUids) const;
    QCoro::Task<Reactions> loadReactionsFor(std::vector<std::string> uids) const;
    QCoro::Task<> unblockKey(std::string key) const;
    void forgetRings(const std::optional<std::string>& chat, const std::optional<std::string>& uid) const;
    QCoro::Task<> purgeExpiredBurns() const;
    // Writes the block flag where the peer's chat lives; a block also lights
    // the peer's disappearing messages and drops what is queued to it in the
    // other database of this view (a failure there leaves the block standing).
    QCoro::Task<> setBlocked(std::string peer, bool blocked) const;

    // ---- Messages ----
    QCoro::Task<std::int64_t> saveMessage(SaveMessage m) const;
    // False without writing when the chat's key is no longer `homeKey`.
    QCoro::Task<bool> saveInChat(SaveInChat m) const;
    // False without writing when a home key is given and differs.
    QCoro::Task<bool> saveInGroup(SaveInGroup m, std::optional<std::string> homeKey = std::nullopt) const;
    QCoro::Task<> assignUidIfMissing(std::string peer, std::int64_t sentAt, std::string uid) const;

    QCoro::Task<> markSent(std::string uid) const;
    QCoro::Task<SendState> sendState(std::string uid) const;
    QCoro::Task<bool> isSent(std::string uid) const;
    QCoro::Task<> holdBack(std::string uid) const;
    QCoro::Task<bool> heldBack(std::string uid) const;
    QCoro::Task<> sendAgain(std::string uid) const;
    QCoro::Task<> markSilent(std::string uid) const;
    QCoro::Task<bool> sentSilent(std::string uid) const;
    QCoro::Task<> setPowNonce(std::string uid, std::int64_t nonce) const;
    QCoro::Task<std::optional<std::int64_t>> powNonceOf(std::string uid) const;
    QCoro::Task<std::optional<std::int64_t>> lightBurn(std::string uid) const;
    QCoro::Task<std::int64_t> setMsgBurnAt(std::string uid, std::int64_t at) const;
    QCoro::Task<> noteOpenerBoth(std::string uid) const;
    QCoro::Task<> keepOpenerWire(std::string uid, std::string wire) const;

    QCoro::Task<> editMessage(std::string uid, std::string text) const;
    QCoro::Task<> addReaction(std::string uid, std::string emoji) const;
    QCoro::Task<> removeReaction(std::string uid) const;
    QCoro::Task<> setSaved(std::string uid, bool saved) const;
    QCoro::Task<> setPinned(std::string uid, bool pinned) const;
    QCoro::Task<std::optional<std::string>> stickerOf(std::string uid) const;
    QCoro::Task<std::optional<PollRow>> pollRow(std::string uid) const;
    QCoro::Task<> removeDownload(std::string uid) const;
    QCoro::Task<> deleteMessage(std::string uid) const;

    QCoro::Task<> queueEdit(std::string uid, std::string peer, std::string text) const;
    QCoro::Task<> queueReaction(std::string uid, std::string peer, std::string emoji) const;
    QCoro::Task<> queueUnsend(std::string uid, std::string peer) const;
    QCoro::Task<> queuePin(std::string uid, std::string peer, bool pinned) const;

    QCoro::Task<RowList> messagesPage(const std::string& peer, int pageSize,
                                      std::optional<std::int64_t> beforeAt = std::nullopt,
                                      std::optional<std::int64_t> beforeRowid = std::nullopt) const;
    QCoro::Task<RowList> messagesAfter(const std::string& peer, std::int64_t rowid) const;
    QCoro::Task<RowList> messagesAfterAt(const std::string& peer, ChatPos pos, int limit) const;
    QCoro::Task<RowList> messagesFrom(const std::string& peer, ChatPos pos) const;
    QCoro::Task<RowList> messagesBetween(const std::string& peer, ChatPos first, ChatPos last) const;
    QCoro::Task<RowList> messagesFor(const std::string& peer) const;
    QCoro::Task<std::optional<RowMap>> messageIn(const std::string& peer, const std::string& uid) const;
    QCoro::Task<RowList> mediaFor(const std::string& peer) const;
    QCoro::Task<std::optional<std::int64_t>> firstMessageAt(const std::string& peer) const;
    QCoro::Task<std::optional<std::int64_t>> lastHeardAt(const std::string& peer) const;

    QCoro::Task<RowList> groupMessagesPage(const std::string& group, int pageSize,
                                           std::optional<std::int64_t> beforeAt = std::nullopt,
                                           std::optional<std::int64_t> beforeRowid = std::nullopt) const;
    QCoro::Task<RowList> groupMessagesAfter(const std::string& group, std::int64_t rowid) const;
    QCoro::Task<RowList> groupMessagesAfterAt(const std::string& group, ChatPos pos, int limit) const;
    QCoro::Task<RowList> groupMessagesFrom(const std::string& group, ChatPos pos) const;
    QCoro::Task<RowList> groupMessagesBetween(const std::string& group, ChatPos first, ChatPos last) const;
    QCoro::Task<RowList> loadGroupMessages(const std::string& group) const;
    QCoro::Task<std::optional<RowMap>> groupMessageIn(const std::string& group, const std::string& uid) const;

    // In-chat find and pins: a group id given (even empty) picks the group.
    QCoro::Task<std::optional<SearchPos>> chatEndBelow(std::int64_t id, const std::optional<std::string>& groupId,
                                                       const std::string& peerId) const;
    QCoro::Task<std::optional<SearchPos>> chatStartAbove(std::int64_t id, const std::optional<std::string>& groupId,
                                                         const std::string& peerId) const;
    QCoro::Task<std::vector<SearchPos>> chatHits(const std::string& match, const std::optional<std::string>& groupId,
                                                 const std::string& peerId, bool wordsOnly = false) const;
    QCoro::Task<RowList> pinnedIn(const std::optional<std::string>& groupId, const std::string& peerId) const;

    QCoro::Task<> clearUnread(std::string peer) const;
    QCoro::Task<> clearGroupUnread(std::string group) const;
    QCoro::Task<> clearConversation(std::string peer) const;
    QCoro::Task<> clearGroupConversation(std::string group, bool noteGone = true) const;
    QCoro::Task<std::int64_t> deleteAllNotes() const;
    QCoro::Task<> deleteConversation(std::string peer) const;
    QCoro::Task<std::map<std::string, std::int64_t>> lightReadBurns(std::string chat,
                                                                    std::vector<std::string> uids) const;

    // ---- Contacts, keys, blocks and first contact (the peer's database) ----
    QCoro::Task<std::optional<RowMap>> getContact(const std::string& peer) const;
    QCoro::Task<> upsertContact(std::string peer, std::string onion, std::string xpub, bool owe = false) const;
    QCoro::Task<> acceptRequest(const std::string& peer) const;
    QCoro::Task<> declineRequest(const std::string& peer) const;
    QCoro::Task<bool> isAccepted(const std::string& peer) const;
    QCoro::Task<bool> askedBefore(const std::string& peer) const;
    QCoro::Task<bool> theyAsked(const std::string& peer) const;
    QCoro::Task<> setAckOwed(const std::string& peer) const;
    QCoro::Task<bool> ackLost(const std::string& peer) const;
    QCoro::Task<> setPeerBundle(const std::string& peer, const std::string& bundle) const;
    QCoro::Task<> setNameCheck(const std::string& peer, std::int64_t state) const;
    QCoro::Task<> setNickname(const std::string& peer, std::optional<std::string> nickname) const;
    QCoro::Task<> setNote(const std::string& peer, std::optional<std::string> note) const;
    QCoro::Task<> setArchived(const std::string& peer, bool on) const;
    QCoro::Task<> setMuted(const std::string& peer, bool on) const;
    QCoro::Task<bool> isMuted(const std::string& peer) const;
    QCoro::Task<> setContactPinned(const std::string& peer, bool on) const;
    QCoro::Task<bool> isBackPaired(const std::string& peer) const;
    QCoro::Task<std::int64_t> countMessagesFrom(const std::string& peer) const;
    QCoro::Task<std::int64_t> countMessagesTo(const std::string& peer) const;

    QCoro::Task<bool> setVerified(const std::string& peer, bool on, std::string key) const;
    QCoro::Task<bool> isVerified(const std::string& peer) const;
    QCoro::Task<bool> keyHeld(const std::string& peer) const;
    QCoro::Task<std::optional<std::string>> heldKey(const std::string& peer) const;
    QCoro::Task<bool> keyChanged(const std::string& peer) const;
    // Clears the key-changed mark.
    QCoro::Task<> setKeyChanged(const std::string& peer) const;
    QCoro::Task<> acceptNewKey(const std::string& peer) const;
    QCoro::Task<std::optional<std::int64_t>> healHold(const std::string& peer) const;
    QCoro::Task<> releaseHealHold(const std::string& peer) const;
    QCoro::Task<std::vector<HealLine>> healLines(const std::string& peer) const;

    QCoro::Task<bool> isBlocked(const std::string& peer) const;
    QCoro::Task<std::vector<std::string>> removeAndBlockKey(std::string peer, std::string key) const;
    QCoro::Task<std::optional<RowMap>> shieldFor(const std::string& peer) const;
    // The scam-shield row, only while the live container's scam shield is on.
    QCoro::Task<std::optional<RowMap>> shownShieldFor(std::string peer) const;
    QCoro::Task<> dismissShield(const std::string& peer) const;

    QCoro::Task<std::vector<HeldCipher>> heldOf(const std::string& peer) const;
    QCoro::Task<> dropHeld(const std::string& peer) const;
    // The peer only picks the database the item is forgotten in.
    QCoro::Task<> forgetHeld(const std::string& peer, std::int64_t id) const;

    // ---- Groups, rooms, polls and chat settings ----
    // New groups and rooms always go to the live database.
    QCoro::Task<> createGroup(std::string groupId, std::string name, std::vector<std::string> members,
                              std::string adminId) const;
    QCoro::Task<> createRoom(NewRoom room) const;
    QCoro::Task<std::optional<RowMap>> getGroup(const std::string& group) const;
    QCoro::Task<bool> groupExists(const std::string& group) const;
    QCoro::Task<std::vector<std::string>> getGroupMembers(const std::string& group) const;
    QCoro::Task<std::optional<std::string>> groupAdminId(const std::string& group) const;
    QCoro::Task<> renameGroup(const std::string& group, const std::string& name) const;
    QCoro::Task<> deleteGroup(const std::string& group) const;
    QCoro::Task<std::map<std::string, FileReach>> groupFileReach(const std::string& group) const;
    QCoro::Task<> markRoomSeen(const std::string& group) const;
    QCoro::Task<bool> restartRoomJoining(const std::string& group, std::int64_t now) const;
    QCoro::Task<> setRoomFc(const std::string& group, const std::string& firstContact) const;
    QCoro::Task<bool> resetRoomDoor(const std::string& group, DoorMove move) const;

    QCoro::Task<bool> putPollVote(std::string pollUid, std::string voter, std::optional<std::string> groupId,
                                  std::vector<std::int64_t> choices, std::int64_t seq) const;
    QCoro::Task<std::optional<std::int64_t>> pollVoteSeq(std::string pollUid, std::string voter) const;
    QCoro::Task<> closePollRow(std::string pollUid, wire::PollSpec spec,
                               std::map<std::string, std::vector<std::int64_t>> finalVotes,
                               std::optional<std::string> groupId) const;

    // The group flag picks the routing: true by group, false by peer.
    QCoro::Task<std::optional<std::int64_t>> chatBurnOf(const std::string& chat, bool group) const;
    QCoro::Task<> setChatBurn(const std::string& chat, std::int64_t seconds, bool group) const;
    QCoro::Task<std::optional<bool>> voiceDisguiseOf(const std::string& chat, bool group) const;
    QCoro::Task<> setVoiceDisguise(const std::string& chat, bool on, bool group) const;
    QCoro::Task<std::optional<std::string>> getAtmosphere(const std::string& peer) const;
    QCoro::Task<std::optional<std::string>> getGroupAtmosphere(const std::string& group) const;
    QCoro::Task<> setChatAtmosphere(const std::string& chat, std::optional<std::string> atmosphere,
                                    bool group = false) const;
    QCoro::Task<std::optional<Bytes>> chatPhotoOf(std::string chat, bool group) const;
    QCoro::Task<bool> setChatPhoto(const std::string& chat, Bytes photo, bool group = false) const;
    // Wallpaper defaults of the live container.
    QCoro::Task<std::optional<std::pair<std::string, std::optional<Bytes>>>> defaultWallpaper() const;
    QCoro::Task<> setDefaultWallpaper(const std::string& atmosphere, std::optional<Bytes> photo = std::nullopt) const;
    QCoro::Task<std::optional<double>> wallDim() const;
    QCoro::Task<> setWallDim(double value) const;

private:
    using RowOwner = VeskDb& (Session::*)(const RowMap&) const;
    // A list read from both databases, each keeping the rows of the chats it
    // holds, merged newest first by `key`.
    template <typename Read>
    QCoro::Task<RowList> mergedList(Read read, RowOwner owner, std::string key,
                                    std::optional<std::size_t> limit = std::nullopt) const;
    // The view's databases in the order lists combine them: live, then vault.
    std::vector<VeskDb*> dbs() const;
    bool vaultOpen() const { return vault_ && vault_->held(); }
    // Hands a write of `db` to the own-device layer when it went to the
    // everyday database as the live one of this view.
    void ownTell(const VeskDb& db, const std::string& op, const OwnChat& chat, Json fields) const;
    template <typename Op>
    auto byUid(std::string uid, Op op, std::optional<std::string> group = std::nullopt,
               std::optional<std::string> peer = std::nullopt) const -> decltype(op(std::declval<VeskDb&>()));

    std::shared_ptr<VeskDb> live_;
    std::shared_ptr<VeskDb> vault_;
    std::set<std::string> vaultPeople_;
    std::set<std::string> vaultGroups_;
};

template <typename Op>
auto Session::byUid(std::string uid, Op op, std::optional<std::string> group, std::optional<std::string> peer) const
    -> decltype(op(std::declval<VeskDb&>())) {
    auto routing = ofUid(std::move(uid), std::move(group), std::move(peer));
    VeskDb* db = co_await std::move(routing);
    auto running = op(*db);
    co_return co_await std::move(running);
}

// The everyday database of this run (made on first use in the documents
// folder) and the current view (a view over it until a switch makes another).
std::shared_ptr<VeskDb> everydayDb();
void setEverydayDb(std::shared_ptr<VeskDb> db);
std::shared_ptr<const Session> currentSession();
void setCurrentSession(std::shared_ptr<const Session> session);

}  // namespace zenfa
