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

#include <coroutine>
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

#include "app/db/rows/row_value.h"
#include "app/send/send_ports.h"
#include "core/runtime/clock.h"
#include "core/wire/side_frames.h"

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

    // Keeps missing-slice asks back while the relays' catch-up runs, and for a
    // while after the route came up or was seen down.
    struct CatchupHold {
        std::int64_t anchorAt = 0;
        std::int64_t lastCounter = -1;
        bool wasBusy = false;
        std::int64_t holdFrom = 0;
        std::int64_t holdTarget = 0;
        // True while asks must wait.
        bool look(std::int64_t pending, std::int64_t counter, std::int64_t now);
        void down(std::int64_t now);
        void routeUp(std::int64_t now, std::int64_t counter);
    };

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

    // ---- media redelivery ----------------------------------------------------
    // Sends a saved media row again through the slicer (all slices), or only
    // the slices a contact asked for (`only`); a slice resend never changes
    // the row.
    QCoro::Task<> _drainMedia(RowMap row, std::string peer, std::string uid, std::string path, bool isFile,
                              VeskDb* db, std::optional<std::set<std::int64_t>> only = std::nullopt);
    // Slice resends that met the hold, by media id, replayed once it lifts.
    std::map<std::string, std::function<void()>> parkedResends;

    // ---- held replays and key holds ------------------------------------------
    QCoro::Task<> _replayHeld();
    bool replaying = false;
    // Bundle-control asks held while sending is held: peer to want.
    std::map<std::string, bool> heldBundleCtl;
    // When a heal was last asked of a peer; entries older than an hour go
    // before each new one, and at most kHealAskedMax are kept.
    std::map<std::string, std::int64_t> healAskedAt;
    static constexpr std::size_t kHealAskedMax = 4096;
    void _noteHealAsked(const std::string& peer);
    std::set<std::string> keyChangeSealed;
    // The peer's sends wait for a key hold; `strict` is the answer when the
    // hold cannot be read.
    QCoro::Task<bool> keyHeld(std::string peer, bool strict = false);
    QCoro::Task<std::set<std::string>> _heldOf(VeskDb* db);
    QCoro::Task<> flagKeyChanged(std::string peer);
    QCoro::Task<> acceptNewKey(std::string peer);
    QCoro::Task<bool> setVerified(std::string peer, bool verified, std::string key);
    void _recardFor(const std::string& peer);
    QCoro::Task<> _recardBlock(std::string peer);

    // ---- answers to new sessions and to needs -----------------------------------
    QCoro::Task<> _answerNewSession(std::string peer);
    QCoro::Task<> _sendStarter(std::string peer);
    void _cardCame(const std::string& peer);
    void _ackDueNow(const std::string& peer);
    bool waitsForCard(const std::string& peer) const { return cardWaits.contains(peer); }
    QCoro::Task<> _answerNeed(std::string peer, wire::NeedFrame need, VeskDb* db);
    std::map<std::string, std::int64_t> newSessionAnsweredAt;
    std::set<std::string> startersInFlight;
    std::set<std::string> cardWaits;
    std::map<std::string, std::int64_t> needAnsweredAt;
    // Answers given per media id in this run (at most 8 each); bounded to
    // kNeedAnswersMax ids, the longest unanswered going first.
    std::map<std::string, std::int64_t> needAnswers;
    static constexpr std::size_t kNeedAnswersMax = 4096;

    // ---- first messages sent again --------------------------------------------
    QCoro::Task<> sendOpenersAgain();
    QCoro::Task<> _openersAgain();
    QCoro::Task<> _openerAgain(RowMap row, std::string peer, VeskDb* db, bool last, std::optional<std::string> wire);
    bool openersRunning() const { return openersPass_; }

    // ---- missing-slice asks -----------------------------------------------------
    QCoro::Task<> askForMissingSlices(bool walked = false);
    QCoro::Task<> _askPassNow(bool walked);
    QCoro::Task<> _askForMissingIn(VeskDb* db, RowList wants, std::int64_t anchor);
    CatchupHold& catchup() { return catchup_; }
    bool checkingIn = false;

private:
    struct Counted;
    struct PassEnd;
    QCoro::Task<Counted> _countOutbox();
    QCoro::Task<OutboxQueue> _queueOf(const RowList& rows, VeskDb* db);
    QCoro::Task<> attempt(RowMap row, VeskDb* db, std::string uid, std::int64_t triesBefore, std::int64_t passNow,
                          std::shared_ptr<PassEnd> end);
    QCoro::Task<> routeBackPass();
    QCoro::Task<> _redeliverMediaRow(RowMap row, VeskDb* db);
    // Started without waiting; their failures are noted.
    QCoro::Task<> runDrain();
    QCoro::Task<> runReplays();
    QCoro::Task<> runAskPass();
    // The row with a fresh proof of work when its stored one no longer holds.
    QCoro::Task<RowMap> _withPow(RowMap row, VeskDb* db, bool backPaired);
    // The envelope of a saved row, as it first went.
    std::string _rebuilt(const RowMap& row) const;
    QCoro::Task<bool> _cardHeldOrVault(std::string peer);
    void _trimNeedAnswers(std::int64_t now);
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
    bool openersPass_ = false;
    bool askPass_ = false;
    std::vector<std::coroutine_handle<>> askWaiters_;
    CatchupHold catchup_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
