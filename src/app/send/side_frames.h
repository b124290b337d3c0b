// Changes to messages already sent (edits, pins, reactions, take-backs) and
// the small frames that share their queue (receipts, screenshot-rule
// carriers). Each change is saved in its queue table first, sent at once when
// sending is not held, and sent again by the outbox pass until a send
// succeeds; only a successful send deletes the queued row. A newer change of
// the same key replaces the older row, so only the last state goes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

namespace zenfa {

class AppState;
class AppStateOutbox;
class VeskDb;

class SideFrames {
public:
    SideFrames(AppState& state, AppStateOutbox& outbox);
    ~SideFrames();

    // The chat screens' operations.
    QCoro::Task<> editInChat(std::string peer, std::string uid, std::string newText);
    QCoro::Task<> reactInChat(std::string peer, std::string uid, std::string reaction);
    QCoro::Task<> pinInChat(std::string peer, std::string uid, bool pinned);
    QCoro::Task<> unsendInChat(std::string peer, std::string uid);

    QCoro::Task<bool> _sendFrame(std::string peer, std::string uid, std::string kind, std::string body, VeskDb* db,
                                 std::optional<std::int64_t> writtenAt);
    QCoro::Task<bool> sendEdit(std::string peer, std::string uid, std::string newText, VeskDb* db,
                               std::optional<std::int64_t> writtenAt);
    QCoro::Task<bool> _sendPin(std::string peer, std::string uid, bool pinned, VeskDb* db,
                               std::optional<std::int64_t> writtenAt);
    void _editGo(std::string peer, std::string uid, std::string newText, VeskDb* db,
                 std::optional<std::int64_t> writtenAt);
    void _frameNow(std::string peer, std::string uid, std::string kind, std::string body);

    // The redelivery passes the outbox pass starts (edits, pins, frames).
    QCoro::Task<> _drainFrames();
    QCoro::Task<> _drainEdits();
    QCoro::Task<> _drainPins();

    bool framesBusy() const { return !framesInFlight_.empty() || !editsInFlight_.empty() || !pinsInFlight_.empty(); }

private:
    using BlockTest = std::map<std::string, bool>;
    QCoro::Task<bool> blockedInPass(BlockTest& cache, std::string peer);
    QCoro::Task<bool> _heldRow(VeskDb* db, std::string uid);
    QCoro::Task<VeskDb*> ownerOf(std::string peer);
    QCoro::Task<> runFrame(std::string peer, std::string uid, std::string kind, std::string body, VeskDb* db,
                           std::optional<std::int64_t> writtenAt);
    QCoro::Task<> runEdit(std::string peer, std::string uid, std::string newText, VeskDb* db,
                          std::optional<std::int64_t> writtenAt);
    QCoro::Task<> runPin(std::string peer, std::string uid, bool pinned, VeskDb* db,
                         std::optional<std::int64_t> writtenAt);
    struct Lane;
    static const std::vector<Lane>& lanes();
    QCoro::Task<> drainLane(const Lane& lane);
    // False when the pass must end (a hold started, or this object went).
    QCoro::Task<bool> drainLaneIn(const Lane& lane, VeskDb* db, BlockTest& blocks);
    std::int64_t now() const;

    AppState& state_;
    AppStateOutbox& outbox_;
    std::set<std::string> framesInFlight_, editsInFlight_, editsWaiting_, pinsInFlight_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
