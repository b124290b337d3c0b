// Typing marks both ways, and the capability words contacts announce.
//
// A typing frame goes straight to an accepted, paired contact's onion
// service, only in private mode over Tor without a bridge, with the app in
// front and the chat on screen; it is never queued or sent again. Frames are
// paced per chat (one every 5 s, one in flight) and backed off per contact
// after failures (60 s, 120 s, then 300 s).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <QCoroTask>

#include "core/wire/envelope.h"
#include "core/wire/typing_caps.h"

namespace zenfa {

class AppState;
class VeskDb;

class TypingPacer {
public:
    // Lets a frame of the chat through now (and counts it in flight).
    bool take(const std::string& chatKey, const std::string& peer);
    void done(const std::string& chatKey, bool ok, const std::string& peer);
    // The frame did not go; the 5 s spacing still counts from the take.
    void spent(const std::string& chatKey) { inFlight_.erase(chatKey); }
    // A new Tor try: past failures no longer back contacts off.
    void freshRoute();
    std::size_t backedOff() const { return backoffUntil_.size(); }

private:
    std::map<std::string, std::int64_t> lastSent_;
    std::set<std::string> inFlight_;
    std::map<std::string, std::int64_t> fails_;
    std::map<std::string, std::int64_t> backoffUntil_;
};

class AppStateTyping {
public:
    explicit AppStateTyping(AppState& state);
    ~AppStateTyping();

    // What the neighbours supply. The app in front and locked, the chat on
    // screen in a database's container, the database that owns a chat, the
    // route of a peer's arrivals (none, or the database it is filed in), the
    // switch's stored value per container, sealing with settled sessions only.
    struct Hooks {
        std::function<bool()> locked = [] { return false; };
        std::function<bool(VeskDb* db, const std::string& peer)> chatOnScreen = [](VeskDb*, const std::string&) {
            return false;
        };
        std::function<VeskDb*(const std::string& peer)> ownerOf;
        std::function<VeskDb*(const std::string& peer, const std::optional<std::string>& groupId)> filedIn;
        std::function<std::int64_t()> sessionEpoch = [] { return std::int64_t{0}; };
        std::function<bool()> ridesBridge = [] { return true; };
        std::function<QCoro::Task<std::optional<bool>>(VeskDb* db)> loadOn;
        std::function<QCoro::Task<void>(VeskDb* db, bool on)> saveOn;
        std::function<QCoro::Task<std::string>(std::string peer, std::string frame)> sealSettled;
        std::function<QCoro::Task<std::string>(std::string onion, std::string sealed)> send;
        std::function<void()> photoSweep = [] {};
        std::function<void(const std::string& peer, VeskDb* db)> devicesShown = [](const std::string&, VeskDb*) {};
        std::function<bool(VeskDb* db)> showsDevices = [](VeskDb*) { return false; };
    } hooks;

    TypingPacer pacer;
    wire::TypingBoard board;
    bool on = true;

    std::string typingKey(const std::string& peer);
    bool typingBridged() const;
    QCoro::Task<> typingEdit(std::string peer, bool hasText, bool typed);
    QCoro::Task<> _typingCame(std::string peer, wire::UnwrappedMessage message);
    void _typingAnswered(const std::string& peer, const wire::UnwrappedMessage& message);
    QCoro::Task<bool> _takeCaps(std::string peer, wire::UnwrappedMessage message, VeskDb* db);
    QCoro::Task<> loadTypingPref();
    QCoro::Task<> setTypingOn(bool value);
    void _typingClear() { board.clearAll(); }
    void _typingLockMoved();
    void _typingBridgesMoved();
    // Frames a send that is still wanted after its waits.
    bool _typingStill(std::int64_t epoch) const;

private:
    QCoro::Task<> sendFrame(std::string peer, VeskDb* db, std::string key);

    AppState& state_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A side frame or a plain message: side frames never lower the typing floor.
bool isSideFrame(const wire::UnwrappedMessage& message);

}  // namespace zenfa
