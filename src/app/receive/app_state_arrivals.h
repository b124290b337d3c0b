// Arrivals: the one door through which every opened envelope enters the
// user's chats, whatever road it came by. It picks the database that owns the
// chat, holds strangers' media on their shelf, files side frames (pins,
// reactions, edits, take-backs) against the message they name, and files
// content once however often and by however many roads it comes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/receive/receive_wiring.h"
#include "app/receive/shield_support.h"
#include "core/wire/envelope.h"

namespace zenfa {

class AppState;
class AppStateReceive;
class VeskDb;

struct ArrivalOptions {
    std::optional<std::int64_t> arrivedAt;  // a stored frame applied again
    bool fromBackPair = false;
    bool fromDevice = false;
    VeskDb* into = nullptr;
    bool late = false;
    Reach reached;
    std::optional<std::int64_t> wrappedAt;
};

class AppStateArrivals {
public:
    AppStateArrivals(AppState& state, AppStateReceive& receive);

    // Files one arrival and answers where it went. Throws HeldIn for a
    // stranger's message that waits on its shelf, and what the rows throw.
    QCoro::Task<RouteTo> applyIncomingPayload(std::string sender, wire::UnwrappedMessage message, std::string wire,
                                              ArrivalOptions options = {});
    RouteTo routeOf(const std::string& peer, const std::optional<std::string>& groupId) const;
    VeskDb* openVault() const;
    QCoro::Task<void> fillOnion(std::string peer, std::optional<std::string> onion);

    // The scam shield for a stranger's words; detached, never fails.
    QCoro::Task<void> runShield(std::string sender, std::string text, VeskDb* db);
    // Whether the sender has a support chat on this device, and whether this
    // arrival opened it; both false outside the live database.
    QCoro::Task<SupportStatus> supportOf(std::string sender, wire::UnwrappedMessage message, VeskDb* db, bool accepted);
    // Shows a support message or rings the support summary; never fails.
    QCoro::Task<void> ringSupport(std::string sender, VeskDb* db, bool fresh, bool accepted, std::string body,
                                  std::string msgUid, std::string title);

    // Message ids claimed by arrivals under way.
    const std::set<std::string>& filing() const { return filing_; }
    // Arrivals in flight per chat key (sender id, bare group id).
    const std::map<std::string, int>& inFlight() const { return inFlight_; }
    // Per-chat revision counters, bumped when an arrival changed a chat.
    std::map<std::string, std::int64_t> chatRevs;

    // Side frames whose target has not arrived yet, oldest first. Only a
    // sender who may act in the chat parks one; a frame lives 48 hours, at
    // most 32 wait for one target and 64 come from one sender, and their
    // wires total at most 1 MiB, so nobody can crowd out the others.
    struct Early {
        std::string sender;
        std::string uid;  // the target message
        std::string wire;
        std::int64_t at = 0;
        VeskDb* db = nullptr;
        ArrivalOptions options;
    };
    const std::deque<Early>& early() const { return early_; }
    std::size_t earlyChars() const { return earlyChars_; }
    void dropEarly() {
        early_.clear();
        earlyChars_ = 0;
    }
    static constexpr std::int64_t kEarlyLivesMs = 172'800'000;
    static constexpr std::size_t kEarlyPerTarget = 32;
    static constexpr std::size_t kEarlyPerSender = 64;
    static constexpr std::size_t kEarlyCharsMost = 1'048'576;

private:
    struct Filing {
        std::string sender;
        wire::UnwrappedMessage message;
        std::string wire;
        ArrivalOptions options;
        VeskDb* db = nullptr;
        RouteTo route = RouteTo::everyday;
        std::set<std::string> marks;
        std::vector<std::string> claims;
    };
    QCoro::Task<RouteTo> fileArrival(Filing& f);
    QCoro::Task<RouteTo> fileClaiming(Filing& f);
    QCoro::Task<bool> sideFrames(Filing& f);
    QCoro::Task<void> whileBlocked(Filing& f);
    QCoro::Task<bool> takenBackWhileBlocked(std::string sender, std::string uid, VeskDb& db);
    QCoro::Task<void> content(Filing& f);
    void claim(Filing& f, const std::string& id);
    void release(Filing& f);
    QCoro::Task<void> parkEarly(std::string target, const Filing& f);
    void parkEarlyRecord(Early record);
    void trimEarly(const std::function<bool(const Early&)>& test, std::size_t limit);
    // Answers the text of the newest early edit from `sender`, if one came.
    QCoro::Task<std::optional<std::string>> fileEarlyFor(std::string target, std::string sender, VeskDb* db);
    struct Filed {
        bool accepted = false;
        std::string text;  // as saved
        std::optional<std::string> mediaPath, filePath;
        std::optional<std::string> earlyEdit;
        std::optional<std::int64_t> burnAt;  // when the message burns, counted from its arrival
    };
    QCoro::Task<void> announce(Filing& f, Filed filed);
    // The chat lines are read again once the arrivals of this turn are in,
    // not once for each of them.
    void refreshListsSoon(bool groups);
    bool contactsDue_ = false, groupsDue_ = false;

    AppState& state_;
    AppStateReceive& receive_;
    std::set<std::string> filing_;
    std::map<std::string, int> inFlight_;
    std::deque<Early> early_;
    std::size_t earlyChars_ = 0;
};

}  // namespace zenfa
