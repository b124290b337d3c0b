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

namespace zenfa {

struct SaveMessage {
    std::string peerId;
    std::string direction;  // "in" or "out"
    std::string text;
    std::optional<std::string> uid;
    std::optional<AlbumTag> album;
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
    std::optional<AlbumTag> album;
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
    std::int64_t saveMessage(const SaveMessage& m);
    bool saveInChat(const SaveVoiceInChat& m);
    bool saveInGroup(const SaveInGroup& m);
    void assignUidIfMissing(const std::string& peerId, std::int64_t sentAt, const std::string& uid);

    // One message by uid.
    std::optional<RowMap> messageIn(const std::string& peerId, const std::string& uid);
    std::optional<RowMap> groupMessageIn(const std::string& groupId, const std::string& uid);
    bool messageExists(const std::string& uid);
    std::optional<std::pair<std::string, std::optional<std::string>>> chatOf(const std::string& uid);
    bool isTheirs(const std::string& uid, const std::string& peerId);
    bool messageFrom(const std::string& uid, const std::string& peerId, const std::optional<std::string>& groupId);

    // Chats, each row with all columns and `rowid`.
    RowList messagesPage(const std::string& peerId, std::optional<std::int64_t> beforeRowid = std::nullopt,
                         std::optional<std::int64_t> beforeAt = std::nullopt, int limit = 60);
    RowList groupMessagesPage(const std::string& groupId, std::optional<std::int64_t> beforeAt = std::nullopt,
                              std::optional<std::int64_t> beforeRowid = std::nullopt, int limit = 60);
    RowList messagesFrom(const std::string& peerId, std::int64_t at, std::int64_t rowid);
    RowList groupMessagesFrom(const std::string& groupId, std::int64_t at, std::int64_t rowid);
    RowList messagesBetween(const std::string& peerId, std::int64_t firstAt, std::int64_t firstRowid,
                            std::int64_t lastAt, std::int64_t lastRowid);
    RowList groupMessagesBetween(const std::string& groupId, std::int64_t firstAt, std::int64_t firstRowid,
                                 std::int64_t lastAt, std::int64_t lastRowid);
    RowList messagesAfterAt(const std::string& peerId, std::int64_t at, std::int64_t rowid, int limit);
    RowList groupMessagesAfterAt(const std::string& groupId, std::int64_t at, std::int64_t rowid, int limit);
    RowList messagesAfter(const std::string& peerId, std::int64_t rowid);
    RowList groupMessagesAfter(const std::string& groupId, std::int64_t rowid);
    RowList messagesFor(const std::string& peerId);
    RowList loadGroupMessages(const std::string& groupId);

    // Chat lists and times.
    std::map<std::string, RowMap> lastMessages();
    std::map<std::string, RowMap> lastGroupMessages();
    std::optional<std::int64_t> firstMessageAt(const std::string& peerId);
    std::optional<std::int64_t> lastHeardAt(const std::string& peerId);

    // Seen marks.
    void markSeen(const std::string& hash);
    void markSeenLong(const std::string& hash);
    bool alreadySeen(const std::string& hash);

    // Edits, reactions, pins, saved list.
    void editMessage(const std::string& uid, const std::string& text,
                     const std::optional<std::string>& from = std::nullopt);
    void addReaction(const std::string& uid, const std::string& reactor, const std::string& emoji,
                     std::optional<std::int64_t> at = std::nullopt);
    void removeReaction(const std::string& uid, const std::string& reactor);
    Reactions loadReactionsFor(const std::vector<std::string>& uids);
    void setPinned(const std::string& uid, bool pinned, std::optional<std::int64_t> at = std::nullopt);
    RowList pinnedIn(const std::optional<std::string>& groupId, const std::string& peerId);
    void setSaved(const std::string& uid, bool saved);
    RowList savedMessages();

    // Lists.
    RowList mediaFor(const std::string& peerId);
    RowList recentFiles();
    std::optional<AlbumHeld> albumHeld(const std::string& albumRowId, const std::string& peerId,
                                       const std::optional<std::string>& groupId);
    std::optional<std::string> dropDownload(const std::string& uid);

private:
    std::optional<RowMap> byUid(const std::string& uid, const std::function<bool(const RowMap&)>& test);
    RowList chatRange(const std::string& chatSql, const std::string& id, const std::string& posSql,
                      const Params& pos, const std::string& order, std::optional<int> limit);
};

}  // namespace zenfa
