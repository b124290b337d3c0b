// Moving classic one-to-one sessions to post-quantum ones. Between two peers
// only the side whose identity key sorts first asks: it sends a restart
// frame with a fresh bundle carrying a Kyber prekey, on a widening schedule
// (1 day, then 2, 4, 8 and at most 14 days between asks); the other side
// rebuilds its session from that bundle and answers with an opener. The
// time a session became post-quantum is kept (the chat shows a line there),
// and 16 days later the classic states the session still keeps are dropped.
//
// Rows live in `pq_restarts` of the live database, one per peer and key: a
// write for a peer whose row names another key replaces the whole row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/db/rows/row_sql.h"
#include "signal_ffi/ls_records.h"

namespace zenfa {

class VeskDb;

inline constexpr std::int64_t kPqDueMs = 3'600'000;
inline constexpr std::int64_t kPqDropAfterMs = 1'382'400'000;  // 16 days
inline constexpr std::int64_t kPqWrittenBackMs = 604'800'000;
inline constexpr std::int64_t kPqWrittenAheadMs = 86'400'000;
inline constexpr std::size_t kPqFrameMax = 4'096;

enum class PqRestartTake { started, refused };

struct PqRow {
    std::string key;
    std::optional<std::int64_t> askedAt;
    std::int64_t asks = 0;
    std::optional<std::int64_t> pqAt;
    std::optional<std::int64_t> droppedAt;
};
// The fields a write sets; the others keep their values (or start empty when the key changed).
struct PqFields {
    std::optional<std::int64_t> askedAt;
    std::optional<std::int64_t> asks;
    std::optional<std::int64_t> pqAt;
    std::optional<std::int64_t> droppedAt;
};

std::optional<PqRow> pqRowIn(RowSql& db, const std::string& peer);
// The peer's row when it names `key`.
std::optional<PqRow> pqRowFor(RowSql& db, const std::string& peer, const std::string& key);
void putPqRow(RowSql& db, const std::string& peer, const std::string& key, const PqFields& fields);
std::vector<std::pair<std::string, PqRow>> pqRowsIn(RowSql& db);
void deletePqRow(RowSql& db, const std::string& peer);

// The wait after the given number of asks that went.
std::int64_t pqAskWaitMs(std::int64_t asks);
// An ask is due without an earlier one, when the earlier one lies in the
// future, or when its wait has passed.
bool pqAskDue(const PqRow* row, std::int64_t now);
// The current state is post-quantum and no kept state is classic.
bool sessionIsPq(const LsSessionInfo& info);
// The current state is post-quantum and some kept state is classic.
bool sessionIsMixed(const LsSessionInfo& info);
bool restartWrittenInTime(std::int64_t writtenAt, std::int64_t now);

// "ZDB1", the byte 1 and the bundle block of device 1.
LsBytes restartBundleBytes(std::span<const std::uint8_t> block);

// A contact as the upkeep pass reads it.
struct PqContact {
    std::string id;
    std::optional<std::string> caps;
    bool backPaired = false;
};

struct PqHooks {
    std::function<std::int64_t()> now;
    std::function<bool()> quiet;
    std::function<bool()> everydayHeld;
    std::function<bool()> signalOpen;
    std::function<QCoro::Task<std::shared_ptr<sql::Connection>>()> liveDb;
    // Accepted, unblocked contacts of identity 0 (only `only` when given), live then vault.
    std::function<QCoro::Task<std::vector<PqContact>>(std::optional<std::string> only)> contacts;
    // Accepted, unblocked, identity 0 in the database that holds the chat.
    std::function<QCoro::Task<bool>(std::string peer)> eligible;
    std::function<QCoro::Task<std::optional<LsSessionInfo>>(std::string peer)> sessionInfo;
    std::function<QCoro::Task<bool>(std::string peer)> sealsOnRestored;
    std::function<LsBytes()> ownIdentity;
    // Makes the restart bundle and sends the frame written at `at`; true when it went.
    std::function<QCoro::Task<bool>(std::string peer, std::int64_t at)> sendRestartFrame;
    // Reads the bundle of a restart frame for the peer's key (device 1, no device key); throws when it does not read.
    std::function<QCoro::Task<LsBundle>(std::string peer, LsBytes identity, std::string rq)> readBundle;
    std::function<QCoro::Task<bool>(std::string peer, LsBundle bundle)> restartFrom;
    std::function<QCoro::Task<>(std::string peer)> sendOpener;
    std::function<QCoro::Task<std::optional<std::uint32_t>>(std::string peer)> dropClassic;
    std::function<QCoro::Task<bool>(std::string peer)> hiddenPeer;
    std::function<void(const std::string& peer)> bumpChatRev;
    std::function<void()> notify;
    std::function<void(const std::string&)> note;
};

bool capsHavePq(const std::optional<std::string>& caps);

class PqRestarts {
public:
    explicit PqRestarts(PqHooks hooks) : hooks_(std::move(hooks)) {}

    // The running pass, or a new one; a targeted call during a pass runs none of its own.
    QCoro::Task<> pqUpkeep(std::optional<std::string> only = std::nullopt);
    // Starts a full pass when none runs and the last began more than an hour ago.
    void pqUpkeepDue();
    QCoro::Task<PqRestartTake> takePqRestart(std::string peer, std::string rq, std::optional<std::int64_t> writtenAt);
    QCoro::Task<> notePqOver(std::string peer, std::optional<std::int64_t> nowMs = std::nullopt);
    QCoro::Task<std::optional<std::int64_t>> pqLineAt(std::string peer);

    bool running() const { return running_; }
    std::optional<std::int64_t> lastFullPass() const { return lastFull_; }

    // The pass itself, for tests and the due check.
    QCoro::Task<> pqRound(std::int64_t at, std::optional<std::string> only);
    QCoro::Task<> pqDrops(std::int64_t at);

private:
    std::int64_t now() const;
    void note(const std::string& text) const;
    QCoro::Task<> sendRestart(std::string peer, std::string key, std::int64_t at);

    PqHooks hooks_;
    bool running_ = false;
    std::optional<std::int64_t> lastFull_;
    std::set<std::string> asking_, noted_;
};

}  // namespace zenfa
