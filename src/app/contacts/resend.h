// Sending again what a contact may have missed: after its session was
// repaired (a heal taken, a bundle exchanged) or after it restored a backup,
// the texts that left without a delivery receipt, the take-backs and edits,
// and the group texts go back into the ordinary queues, and the drains do
// the rest. A contact whose chat lies in the shut vault gets a resend note
// sealed into the vault instead, run when the vault opens.
//
// Each resend is paced: at most one per peer, per container and member, and
// per owed note within 2 minutes. The pacing maps live in memory only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

namespace zenfa {

class VeskDb;

inline constexpr std::int64_t kResendGapMs = 120'000;
inline constexpr std::int64_t kResendWeekMs = 604'800'000;
inline constexpr std::int64_t kResendMonthMs = 2'592'000'000;
inline constexpr std::int64_t kResendGroupFloorMs = 1'296'000'000;  // 15 days

// The earliest send time from which undelivered texts go again: the last 7
// days always, and a given since reaches further back, at most 30 days.
std::int64_t resendFrom(std::int64_t now, std::optional<std::int64_t> since);

// The file name that keys a container in the group pacing ("k2.db" for the
// container "0...02", and so on; the name itself for any other).
std::string resendFileKey(const std::string& containerId, const std::string& fileName);

// What the resend asks of the rest of the program.
struct ResendHooks {
    std::function<std::int64_t()> now;
    std::function<QCoro::Task<bool>(std::string peer)> blockedAnywhere;
    std::function<void(const std::string& peer)> bumpChatRev;
    std::function<void()> drainOutbox;
    // True while a wipe has begun or sending from the everyday container is held.
    std::function<bool()> groupCtlHeld;
    std::function<void()> drainGroupCtl;
    std::function<void()> groupOwedTick;
    std::function<bool()> torReady;
    std::function<void()> drainGroupOwed;
    std::function<std::string()> ownId;
    // The everyday database, then the open vault database when there is one.
    std::function<std::vector<VeskDb*>()> openDbs;
    std::function<QCoro::Task<bool>(std::string peer)> hiddenWhileShut;
    // Seals a resend note for the peer into the vault's sealed inbox; true when it was kept.
    std::function<QCoro::Task<bool>(std::string peer, std::optional<std::int64_t> since)> sealResendNote;
    std::function<void(const std::string&)> note;
};

class Resender {
public:
    explicit Resender(ResendHooks hooks) : hooks_(std::move(hooks)) {}

    QCoro::Task<> resendTo(VeskDb& db, std::string peer, std::optional<std::int64_t> floor = std::nullopt,
                           std::optional<std::int64_t> since = std::nullopt);
    QCoro::Task<> resendGroupsAfterRestore(std::string peer, bool alreadyOwed, std::optional<std::int64_t> since);
    QCoro::Task<> resendGroupTextsTo(VeskDb& db, std::string member, std::optional<std::int64_t> since);
    QCoro::Task<> oweResend(std::string peer, std::optional<std::int64_t> since);

    const std::map<std::string, std::int64_t>& resentAt() const { return resentAt_; }
    const std::map<std::string, std::int64_t>& groupResentAt() const { return groupResentAt_; }
    const std::map<std::string, std::int64_t>& resendOwedAt() const { return resendOwedAt_; }

private:
    std::int64_t now() const;
    void note(const std::string& text) const;
    QCoro::Task<bool> stopped(VeskDb& db, std::string peer);

    ResendHooks hooks_;
    std::map<std::string, std::int64_t> resentAt_;
    std::map<std::string, std::int64_t> groupResentAt_;
    std::map<std::string, std::int64_t> resendOwedAt_;
};

// Whether `last` lies within the pacing gap before `now` (a missing time never does).
bool pacedOut(const std::map<std::string, std::int64_t>& at, const std::string& key, std::int64_t now,
              std::int64_t gapMs);

}  // namespace zenfa
