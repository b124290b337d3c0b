// Message rows: saving sent, copied and received messages, reading chats in
// the order the chat screens show them, seen marks of frames already taken,
// and the later changes and lists over the same rows (edits, reactions,
// pins, the saved list, media lists, held album items, dropped downloads).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/db/rows/album_tag.h"
#include "app/db/rows/row_access.h"

#include <functional>

namespace zenfa {

struct SaveMessage {
    std::string peerId;
    std::string direction;  // "in" or "out"
    std::string text;
    std::optional<std::string> uid;
    std::optional<wire::AlbumTag> album;
    std::optional<std::int64_t> burnAt;
    std::optional<std::int64_t> burnSecs;
    std::optional<std::string> fileName;
    std::optional<std::string> filePath;
    std::optional<std::string> groupId;
    std::optional<std::string> mediaPath;
    std::optional<std::string> poll;
    std::optional<std::string> preview;
    std::optional<std::string> replyTo;
    bool secure = false;
    std::int64_t sent = 1;
    std::optional<std::int64_t> sentAt;
    bool spoiler = false;
    std::optional<std::string> sticker;
    bool viaDev = false;
    bool voiceDisguised = false;
    std::optional<std::int64_t> writtenAt;
};

struct SaveVoiceInChat {
    std::string peerId;
    std::optional<std::int64_t> burnAt;
    std::optional<std::int64_t> burnSecs;
    std::optional<std::string> fileName;
    std::optional<std::string> filePath;
    std::optional<std::string> uid;
    std::optional<std::string> replyTo;
    bool voiceDisguised = false;
    bool wasAccepted = false;  // the contact was accepted when the send began
    std::optional<std::int64_t> writtenAt;
};

struct SaveInGroup {
    std::string ownId;
    std::string text;
    std::optional<std::int64_t> burnSecs;
    std::string groupId;
    std::optional<std::string> uid;
    std::optional<std::string> replyTo;
    std::optional<wire::AlbumTag> album;
    std::optional<std::string> fileName;
    std::optional<std::string> filePath;
    std::optional<std::string> mediaPath;
    std::optional<std::string> poll;
    std::optional<std::string> preview;
    bool spoiler = false;
    std::optional<std::string> sticker;
    bool voiceDisguised = false;
    std::optional<std::int64_t> writtenAt;
};

struct AlbumHeld {
    std::int64_t came = 0;
    std::int64_t first = 0;
    std::int64_t n = 0;
    std::set<std::int64_t> taken;
};

using Reactions = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

class MessageRows : protected virtual RowAccess {
public:
    // Saving. `saveMessage` answers the new row's id.
    QCoro::Task<std::int64_t> saveMessage(const SaveMessage& m);
    QCoro::Task<bool> saveInChat(const SaveVoiceInChat& m);
    QCoro::Task<bool> saveInGroup(const SaveInGroup& m);
    QCoro::Task<> assignUidIfMissing(const std::string& peerId, std::int64_t sentAt, const std::string& uid);

    // One message by uid.
    QCoro::Task<std::optional<RowMap>> messageIn(const std::string& peerId, const std::string& uid);
    QCoro::Task<std::optional<RowMap>> groupMessageIn(const std::string& groupId, const std::string& uid);
    QCoro::Task<bool> messageExists(const std::string& uid);
    QCoro::Task<std::optional<std::pair<std::string, std::optional<std::string>>>> chatOf(const std::string& uid);
    QCoro::Task<std::optional<std::string>> stickerOf(const std::string& uid);
    QCoro::Task<bool> isTheirs(const std::string& uid, const std::string& peerId);
    QCoro::Task<bool> messageFrom(const std::string& uid, const std::string& peerId, const std::optional<std::string>& groupId);

    // Chats, each row with all columns and `rowid`.
    QCoro::Task<RowList> messagesPage(const std::string& peerId, std::optional<std::int64_t> beforeRowid = std::nullopt,
                         std::optional<std::int64_t> beforeAt = std::nullopt, int limit = 60);
    QCoro::Task<RowList> groupMessagesPage(const std::string& groupId, std::optional<std::int64_t> beforeAt = std::nullopt,
                              std::optional<std::int64_t> beforeRowid = std::nullopt, int limit = 60);
    QCoro::Task<RowList> messagesFrom(const std::string& peerId, std::int64_t at, std::int64_t rowid);
    QCoro::Task<RowList> groupMessagesFrom(const std::string& groupId, std::int64_t at, std::int64_t rowid);
    QCoro::Task<RowList> messagesBetween(const std::string& peerId, std::int64_t firstAt, std::int64_t firstRowid,
                            std::int64_t lastAt, std::int64_t lastRowid);
    QCoro::Task<RowList> groupMessagesBetween(const std::string& groupId, std::int64_t firstAt, std::int64_t firstRowid,
                                 std::int64_t lastAt, std::int64_t lastRowid);
    QCoro::Task<RowList> messagesAfterAt(const std::string& peerId, std::int64_t at, std::int64_t rowid, int limit);
    QCoro::Task<RowList> groupMessagesAfterAt(const std::string& groupId, std::int64_t at, std::int64_t rowid, int limit);
    QCoro::Task<RowList> messagesAfter(const std::string& peerId, std::int64_t rowid);
    QCoro::Task<RowList> groupMessagesAfter(const std::string& groupId, std::int64_t rowid);
    QCoro::Task<RowList> messagesFor(const std::string& peerId);
    QCoro::Task<RowList> loadGroupMessages(const std::string& groupId);

    // Chat lists and times.
    QCoro::Task<std::map<std::string, RowMap>> lastMessages();
    QCoro::Task<std::map<std::string, RowMap>> lastGroupMessages();
    QCoro::Task<std::optional<std::int64_t>> firstMessageAt(const std::string& peerId);
    QCoro::Task<std::optional<std::int64_t>> lastHeardAt(const std::string& peerId);

    // Seen marks.
    QCoro::Task<> markSeen(const std::string& hash);
    QCoro::Task<> markSeenLong(const std::string& hash);
    QCoro::Task<bool> alreadySeen(const std::string& hash);

    // Edits, reactions, pins, saved list.
    QCoro::Task<> editMessage(const std::string& uid, const std::string& text,
                     const std::optional<std::string>& from = std::nullopt);
    QCoro::Task<> addReaction(const std::string& uid, const std::string& reactor, const std::string& emoji,
                     std::optional<std::int64_t> at = std::nullopt);
    QCoro::Task<> removeReaction(const std::string& uid, const std::string& reactor);
    QCoro::Task<Reactions> loadReactionsFor(const std::vector<std::string>& uids);
    QCoro::Task<> setPinned(const std::string& uid, bool pinned, std::optional<std::int64_t> at = std::nullopt);
    QCoro::Task<RowList> pinnedIn(const std::optional<std::string>& groupId, const std::string& peerId);
    QCoro::Task<> setSaved(const std::string& uid, bool saved);
    QCoro::Task<RowList> savedMessages();

    // Lists.
    QCoro::Task<RowList> mediaFor(const std::string& peerId);
    QCoro::Task<RowList> recentFiles();
    QCoro::Task<std::optional<AlbumHeld>> albumHeld(const std::string& albumRowId, const std::string& peerId,
                                       const std::optional<std::string>& groupId);
    QCoro::Task<std::optional<std::string>> dropDownload(const std::string& uid);

};

}  // namespace zenfa
