// The acknowledgement of an accepted request: the contact learns it was
// accepted from an envelope with an empty text. The debt is written into the
// contact's row ("ack_owed" 1) and paid by a round that retries with a
// growing pause, up to 150 sends in a run of the program; after that the ack
// is let go ("ack_owed" 2) and the open chat offers to try again, which owes
// it once more and starts a round at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/session/completer.h"

namespace zenfa {

class VeskDb;

struct AcceptAckPorts {
    // The databases visited in a round: the everyday one, then the open vault's.
    std::function<std::vector<VeskDb*>()> databases = [] { return std::vector<VeskDb*>{}; };
    // The database that holds the peer's chat.
    std::function<VeskDb*(const std::string& peer)> ownerOf = [](const std::string&) { return nullptr; };
    // The chat key (container and peer) of the peer in that database.
    std::function<std::string(VeskDb* db, const std::string& peer)> keyOf;
    // Sending may start: online, Tor ready for sending, no wipe, not held.
    std::function<bool()> mayTry = [] { return true; };
    // The current container keeps messages and sends nothing.
    std::function<bool()> quiet = [] { return false; };
    // Builds and sends the ack envelope; true when a route took it. A held
    // key or a session starting afresh throws `KeyHeld` or `StartingAfresh`.
    std::function<QCoro::Task<bool>(std::string peer)> wire;
    std::function<void(const std::string& peer)> bumpChatRev = [](const std::string&) {};
    std::function<void()> notify = [] {};
    std::function<std::int64_t()> now;
    std::function<void(const std::string&)> note = [](const std::string&) {};
};

class AcceptAcks {
public:
    static constexpr int kMaxSends = 150;
    static constexpr std::int64_t kHeldPauseMs = 600'000;
    // The pause after the n-th send: 45 s doubled per send, at most 600 s.
    static std::int64_t pauseAfter(int n);

    explicit AcceptAcks(AcceptAckPorts ports);
    ~AcceptAcks();

    // One round over the databases, or the one that runs.
    QCoro::Task<> drain();
    // The open chat's "Try again": a lost ack is owed again (outside a quiet
    // container); when that changed the row, the peer's counts are forgotten,
    // its chat's revision rises, listeners hear and a round starts.
    QCoro::Task<> retryAck(std::string peer);

    // One owed ack from one database: true when paid or no longer owed, false
    // when the send failed, none when it was held.
    QCoro::Task<std::optional<bool>> sendAckOf(VeskDb* db, std::string peer);

    // When each owed ack is due next, by chat key (the outbox makes one due
    // at once when the peer's card came), and forgetting them all (a flush).
    std::map<std::string, std::int64_t>* schedule() { return &due_; }
    void forgetDue() { due_.clear(); }

    int attemptsOf(const std::string& key) const;
    std::optional<std::int64_t> dueOf(const std::string& key) const;

private:
    QCoro::Task<> round();
    QCoro::Task<> counted(VeskDb* db, std::string peer, std::string key, int n);
    QCoro::Task<> letGo(VeskDb* db, std::string peer, std::string key);
    std::int64_t nowMs() const;

    AcceptAckPorts ports_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<Completer> run_;  // the round that runs
    std::set<std::string> inFlight_;
    std::map<std::string, int> attempts_;
    std::map<std::string, std::int64_t> due_;
};

}  // namespace zenfa
