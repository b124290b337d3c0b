// Starting afresh after a restore. Session states that came back with a
// backup may be older than what the contacts hold, and they cannot open what
// is sealed on such a state. Sealing to such a contact waits for its card;
// paced rounds (10 to 30 minutes apart, at most 8 asks each, restored peers
// first) ask contacts to start afresh with a heal frame that carries the day
// from which they should send again. At start-up after a restore the
// restored identities are marked and their invites and prekeys renewed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/contacts/heal_frames.h"
#include "app/db/db_access.h"

namespace zenfa {

inline constexpr std::int64_t kAfreshGapMs = 600'000;
inline constexpr std::uint32_t kAfreshSpreadMs = 1'200'000;
inline constexpr int kAfreshBudget = 8;

// A uniform integer in [0, bound).
using UniformBelow = std::function<std::uint32_t(std::uint32_t bound)>;
// The secure random generator of the program.
UniformBelow secureUniform();
std::int64_t afreshGap(const UniformBelow& uniform);

struct AfreshHooks {
    std::function<std::int64_t()> now;
    std::function<bool()> everydayHeld;
    // The round stops early: a quiet container, the everyday container marked
    // held, a link check pending, or this computer's link removed.
    std::function<bool()> roundStops;
    std::function<QCoro::Task<bool>(std::string peer)> hasSessionWith;
    std::function<QCoro::Task<std::optional<ContactReach>>(std::string peer)> reach;
    std::function<QCoro::Task<bool>(std::string peer)> blockedAnywhere;
    std::function<bool(const std::string& peer)> hasSignal;
    std::function<QCoro::Task<bool>(std::string peer)> sealsOnRestored;
    std::function<QCoro::Task<bool>(VeskDb& db, std::string peer)> isAccepted;
    std::function<std::optional<std::int64_t>()> restoreTime;
    // The day, in hours, of the peer's newest incoming text in `db`, else of `fallbackMs`.
    std::function<QCoro::Task<std::int64_t>(VeskDb& db, std::string peer, std::int64_t fallbackMs)> healSince;
    std::function<QCoro::Task<bool>(std::string peer, VeskDb* db)> olderApp;
    std::function<QCoro::Task<bool>(std::string peer, std::int64_t now, std::optional<std::int64_t> since)> sendHeal;
    std::function<void(std::string peer)> wantHeal;
    std::function<QCoro::Task<>(std::string peer, std::int64_t now)> noteAsked;
    std::function<QCoro::Task<bool>(std::string peer, std::int64_t now)> askDue;
    // The main session layer's store is open and holds restored states.
    std::function<bool()> restoredLeft;
    // Blocked or not accepted ids of each open database (everyday, then vault); a failing one throws.
    std::function<std::vector<std::function<QCoro::Task<std::set<std::string>>()>>()> unaskedIds;
    std::function<QCoro::Task<std::vector<std::string>>()> contactIds;
    std::function<bool(const std::string& peer)> routerBlocks;
    // Forgets the restored marks once no session the test keeps still seals on them; true when done.
    std::function<QCoro::Task<bool>(std::function<bool(const std::string&)> ignore)> dropRestoredWhenDone;
    std::function<void(const std::string&)> note;
};

class AfreshDesk {
public:
    explicit AfreshDesk(AfreshHooks hooks, UniformBelow uniform = secureUniform())
        : hooks_(std::move(hooks)), uniform_(std::move(uniform)) {}

    // The seal's fresh-card function: the peer waits for its card and is asked next round.
    std::optional<LsBundle> afreshCard(const std::string& peer);
    QCoro::Task<bool> askToStartAfresh(std::string peer, std::optional<std::int64_t> now = std::nullopt);
    QCoro::Task<> healSoon(std::string peer);
    // One round unless one runs.
    QCoro::Task<> askAfresh();
    QCoro::Task<> askAfreshRound(std::int64_t now);
    QCoro::Task<bool> askOnce(std::string peer, std::int64_t now);

    std::set<std::string>& restoredPeers() { return restoredPeers_; }
    std::set<std::string>& waitingForCard() { return waitingForCard_; }
    std::int64_t afreshNextAt() const { return nextAt_; }
    bool roundRunning() const { return roundRunning_; }

private:
    std::int64_t now() const;
    void note(const std::string& text) const;
    template <typename T>
    void shuffle(std::vector<T>& items);

    AfreshHooks hooks_;
    UniformBelow uniform_;
    std::set<std::string> restoredPeers_, waitingForCard_, asking_;
    std::int64_t nextAt_ = 0;
    bool roundRunning_ = false;
};

struct RestoreHooks {
    std::function<std::int64_t()> now;
    std::function<QCoro::Task<>(std::int64_t ident, std::optional<std::int64_t> restoredAt)> markRestored;
    // Makes new session prekeys for the identity.
    std::function<QCoro::Task<>(std::int64_t ident, std::int64_t now)> settle;
    std::function<void(const std::string&)> note;
};
// Marks every live identity other than the main one and the pooled ones; true when all were marked.
QCoro::Task<bool> markRestoredIdentities(DbHandle db, std::optional<std::int64_t> restoredAt, RestoreHooks hooks);
// Retires the pooled identities; for the others drops the one-time invites
// never used and makes new session prekeys. True when all were settled.
QCoro::Task<bool> afterRestore(DbHandle db, RestoreHooks hooks);
// Drops the never used one-time invites of an identity; answers how many went.
std::int64_t dropUnusedOneTimeInvites(DbHandle db, std::int64_t ident);

}  // namespace zenfa
