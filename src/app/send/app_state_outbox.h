// The outbox part of the application state: message claims and chat
// revisions, the everyday send hold, sending one saved envelope by the best
// route, the periodic outbox drain with its per-row back-off, and delivery
// receipts.
//
// What must stay true: a saved outgoing row is only ever marked sent after a
// route answered "ok" for it (or the own-device or group path counted it as
// delivered), so a crash at any moment leaves it waiting or sent. Every
// retry rebuilds the same envelope with the same message id, so a receiver
// files a repeat once. A row is tried by one path at a time (its claim), and
// every in-memory map here is bounded or trimmed to the queued rows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <QCoroTask>

#include "app/db/rows/row_value.h"
#include "app/send/send_ports.h"
#include "core/runtime/clock.h"

namespace zenfa {

class AppState;
class SideFrames;
class VeskDb;

// The queued rows of one database, as the screens count them.
struct OutboxQueue {
    std::int64_t total = 0;     // queued rows in the pass (at most 40)
    std::int64_t unpaired = 0;  // one-to-one rows whose contact has not paired back
    std::map<std::string, std::int64_t> perChat;
    std::map<std::string, bool> backPaired;  // not compared by `same`
    bool same(const OutboxQueue& other) const {
        return total == other.total && unpaired == other.unpaired && perChat == other.perChat;
    }
};

// Back-off of a queued row: 45 s doubled per earlier try (at most four
// doublings), capped at 10 min.
std::int64_t outboxWaitMs(std::int64_t triesBefore);

// How one envelope goes: `holdThrows` passes a key hold or a start-afresh
// wait to the caller; `member` (a group member) and `takeBack` skip the
// block test; `message` sends over the onion with the rest flag off;
// `pairOnly` sends to the onion and the relay together and counts any "ok".
struct SendOneOptions {
    bool holdThrows = false;
    bool member = false;
    bool message = false;
    bool pairOnly = false;
    bool takeBack = false;
};

// The one chat on screen, process-wide.
struct ShownChat {
    std::optional<std::string> chat;
    const void* container = nullptr;  // the data view's live container when claimed
};
ShownChat& shownChat();

class AppStateOutbox {
public:
    explicit AppStateOutbox(AppState& state);
    ~AppStateOutbox();
    AppStateOutbox(const AppStateOutbox&) = delete;
    AppStateOutbox& operator=(const AppStateOutbox&) = delete;

    SendPorts& ports() { return ports_; }
    // Edits, pins, reactions and take-backs, and the frames sharing their queue.
    SideFrames& frames() { return *frames_; }

    // ---- claims on sends in flight -------------------------------------
    bool claimSend(const std::string& uid) { return sendsInFlight_.insert(uid).second; }
    bool releaseSend(const std::string& uid) { return sendsInFlight_.erase(uid) > 0; }
    bool sending(const std::string& uid) const { return sendsInFlight_.contains(uid); }

    // ---- chat revisions and the chat on screen ------------------------------
    std::int64_t chatRevOf(const std::string& chatId) const;
    void _bumpChatRev(const std::string& chatId) { ++chatRevs_[chatId]; }
    void chatChanged(const std::string& chatId);
    void claimChat(const std::string& chatId, const void* liveContainer);
    void releaseChat(const std::string& chatId);
    // Tells the receive side which chat to read first (none clears it).
    std::function<void(const std::optional<std::string>&)> chatFirst = [](const std::optional<std::string>&) {};

    // Grinds a proof-of-work nonce for `payload` on a worker.
    static QCoro::Task<std::int64_t> _helloGrind(std::string payload);

    // ---- the everyday send hold --------------------------------------------
    bool everydayHeld() const;
    bool decoyHold = false;
    bool markTaken = false;
    bool sessionChosen = false;
    void _resumeEveryday();
    QCoro::Task<> readDecoyMark();
    QCoro::Task<> _readMark();
    void _takeMark(bool value);

    // ---- sending one envelope ------------------------------------------------
    using SendOptions = SendOneOptions;
    QCoro::Task<bool> _sendOneEnvelope(std::string peer, std::string envelope, SendOptions options = {});
    bool pairRead(const std::string& peer, bool backPaired) const;
    QCoro::Task<> _drainOne(RowMap row, VeskDb* db);
    QCoro::Task<> _lightBurn(RowMap row, std::string uid, VeskDb* db);
    wire::SenderInfo _mySender() const { return ports_.mySender(); }

    // ---- the outbox drain -------------------------------------------------
    void startOutboxDrain();
    QCoro::Task<> drainOutbox(bool wait = false);
    void outboxRouteBack();
    void _needRouteUp() { ports_.needRouteUp(); }
    QCoro::Task<> flushOutboxNow();
    // Forgets every row's back-off (the network came back after a while).
    void forgetBackOff();
    std::int64_t queued() const;
    std::int64_t parkedQueued() const;
    std::int64_t queuedFor(const std::string& chatId) const;
    bool routeSeen = false;
    bool outboxFlushing() const { return flushing_; }
    const std::map<std::string, std::int64_t>& outboxTries() const { return tries_; }
    const std::map<std::string, std::int64_t>& outboxNextAt() const { return nextAt_; }
    // Redelivery attempts started and not yet ended (tests wait for none).
    int attemptsRunning() const { return attempts_; }

    // ---- delivery receipts ----------------------------------------------------
    QCoro::Task<> _sendDeliveryReceipt(std::string peerId, std::string msgUid);
    QCoro::Task<bool> _receiptGoes(std::string peerId, std::string msgUid);
    static constexpr std::size_t kHeldReceiptsMax = 500;
    // Beyond this many tries kept, the oldest go even when younger than 5 min.
    static constexpr std::size_t kReceiptTriedMax = 4096;
    const std::map<std::pair<std::string, std::string>, std::int64_t>& heldReceipts() const { return heldReceipts_; }
    std::map<std::pair<std::string, std::string>, std::int64_t>& heldReceiptsToReplay() { return heldReceipts_; }
    std::size_t receiptsTried() const { return receiptTried_.size(); }

private:
    struct Counted;
    struct PassEnd;
    QCoro::Task<Counted> _countOutbox();
    QCoro::Task<OutboxQueue> _queueOf(const RowList& rows, VeskDb* db);
    QCoro::Task<> attempt(RowMap row, VeskDb* db, std::string uid, std::int64_t triesBefore, std::int64_t passNow,
                          std::shared_ptr<PassEnd> end);
    QCoro::Task<> routeBackPass();
    QCoro::Task<bool> race(std::string peer, std::string onion, SealedFor sealed, std::string xPub, bool message,
                           bool readsPair);
    QCoro::Task<bool> pairOnlySend(std::string onion, bool backPaired, SealedFor sealed, std::string xPub);
    std::string receiptEnvelope(const std::string& msgUid) const;
    void tick20();
    void tick15();
    std::int64_t now() const { return Clock::current().nowMs(); }

    AppState& state_;
    SendPorts ports_;
    std::unique_ptr<SideFrames> frames_;
    std::set<std::string> sendsInFlight_;
    std::map<std::string, std::int64_t> chatRevs_;

    std::map<std::string, std::int64_t> tries_;
    std::map<std::string, std::int64_t> nextAt_;
    std::map<std::string, std::string> peerOf_;
    OutboxQueue liveQueue_, vaultQueue_;
    std::optional<std::int64_t> routeBackAt_;
    bool flushing_ = false;
    int attempts_ = 0;
    std::unique_ptr<class Timer> outboxTimer_, sliceAskTimer_;

    std::map<std::string, std::int64_t> receiptTried_;
    std::map<std::pair<std::string, std::string>, std::int64_t> heldReceipts_;
    // Set while this object lives; detached work checks it before touching it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
