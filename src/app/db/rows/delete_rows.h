// Deleting messages and conversations, and disappearing messages.
//
// Every delete reads the rows it removes first (their files, ids, uids and
// senders), lowers the unread counters those rows were counted in, leaves a
// gone mark for each incoming message so that it is not filed again for 15
// days, removes what hangs on the messages (reactions, owed group media,
// search entries, incoming files still arriving), and shreds the files the
// rows named only after the transaction that removed them has committed.
// Burn clocks decide when a disappearing message goes: an outgoing one from
// its sending, an incoming one from its reading or at the latest 24 hours
// after it was sent; the purges delete what has burnt.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/db/rows/media_weights.h"
#include "app/db/rows/row_access.h"

namespace zenfa {

// A gone mark counts for 15 days.
constexpr std::int64_t kGoneMs = 1'296'000'000;

// The sender's id, or "group:" + group + ":" + sender for a group message.
std::string goneKey(const std::string& senderId, const std::optional<std::string>& groupId);

using BlockedIds = std::function<std::set<std::string>()>;

struct PurgeOptions {
    BlockedIds blocked;                                          // none: the blocked contacts of this database
    std::function<void(const std::string&)> gone;                // each burnt incoming uid
    std::function<bool(const std::string&, bool)> draftOnScreen;  // (chat id, group) being typed in now
    std::function<void(const std::string&, bool)> draftGone;      // (chat id, group) whose draft was dropped
    bool ifOpen = false;                                         // do nothing on a closed database
};

class DeleteRows : protected virtual MediaWeightsHeld {
public:
    DeleteRows();

    QCoro::Task<> deleteMessage(const std::string& uid, const std::optional<std::string>& from = std::nullopt);
    QCoro::Task<> clearConversation(const std::string& peerId);
    QCoro::Task<> clearGroupConversation(const std::string& groupId, bool noteGone = true);
    QCoro::Task<std::int64_t> deleteAllOf(const std::string& peerId);
    QCoro::Task<bool> goneFrom(const std::string& goneKey, const std::string& uid);
    // File paths of group messages whose group is gone or ended, for the caller to shred.
    QCoro::Task<std::vector<std::string>> dropGroupLeftovers();
    // Files in `mediaDir` that no message names and that were last changed before `before`.
    QCoro::Task<std::vector<std::string>> unnamedMedia(const std::string& mediaDir, std::int64_t before);
    // The same, but nothing while a backup is written or a restore runs, nor
    // for the decoy container while its vault is on disk and not open.
    QCoro::Task<std::vector<std::string>> sweepableMedia(std::string mediaDir, std::int64_t before,
                                                         bool decoyVaultOpen = false);

    // Burn clocks.
    QCoro::Task<std::int64_t> setMsgBurnAt(const std::string& uid, std::int64_t wanted);
    QCoro::Task<std::optional<std::int64_t>> lightBurn(const std::string& uid);
    QCoro::Task<std::map<std::string, std::int64_t>> lightReadBurns(const std::vector<std::string>& uids);
    QCoro::Task<std::int64_t> purgeExpired(PurgeOptions options = {});
    QCoro::Task<> purgeExpiredBurns(BlockedIds blocked = {});

protected:
    // Shared steps; they run inside the caller's transaction.
    void noteGone(RowSql& db, const RowList& rows, bool burned = false);
    void unreadGo(RowSql& db, const RowList& rows);
    void dropFilesComingFrom(RowSql& db, const std::string& peerId);
    void dropGroupFiles(RowSql& db, const std::string& groupId, const std::vector<std::string>& keys = {});
    // Shreds the rows' files once the transaction in force has committed.
    void scrubMediaAfterCommit(RowSql& db, const RowList& rows);
    static void scrubMedia(const RowList& rows);
    static RowList deletedRows(RowSql& db, const std::string& where, const Params& params);

private:
    std::int64_t purge(RowSql& db, const PurgeOptions& options, bool periodic);
    void lightStrandedOnce(RowSql& db);
    void lightWaited(RowSql& db, std::int64_t now, const RowList& waiting, const BlockedIds& blocked);
    bool stranded_ = false;
};

}  // namespace zenfa
