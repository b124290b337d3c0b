// Screenshot rules of one-to-one chats and the window flags of the app.
//
// Each side keeps a rule per contact (on or off, with a counter that orders
// changes) and tells the peer with every envelope. A rule holds only when the
// peer's app honours screenshot words; a computer cannot block screenshots,
// so on the computer no rule ever holds, outgoing envelopes carry the
// capability words but no screenshot word, and the window calls have no
// effect. The rules and counters are still kept so a linked phone stays in step.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QCoroTask>

#include "core/util/json.h"
#include "core/wire/carried_forms.h"
#include "core/wire/envelope.h"

namespace zenfa {

class AppState;
class VeskDb;

// The lock facts the window flags follow.
struct LockFacts {
    bool loaded = false;
    bool enabled = false;
    bool readFailed = false;
    bool locked = false;
    bool vaultOpen = false;
    bool offInDecoy = false;
    bool on() const { return enabled && !offInDecoy; }
    // Locked as the hidden-recents rule counts it.
    bool lockedForRecents() const { return (enabled || readFailed) && locked; }
};

struct ScreenPorts {
    // The database that owns a peer's chat, none for a hidden chat while its vault is closed.
    std::function<VeskDb*(const std::string& peer)> dbOf = [](const std::string&) { return nullptr; };
    std::function<bool(const VeskDb* db)> isEveryday = [](const VeskDb*) { return true; };
    // The word kept on a hidden chat's card (its own, else as a member of a hidden group).
    std::function<std::optional<wire::ShotsWord>(const std::string& peer)> cardWord =
        [](const std::string&) { return std::optional<wire::ShotsWord>(); };
    std::function<bool(const std::string& peer)> isDevChat = [](const std::string&) { return false; };
    std::function<void(const std::string& peer)> toldCaps = [](const std::string&) {};
    std::function<QCoro::Task<bool>(std::string peer)> blockedAnywhere;
    // Sends a queued frame now.
    std::function<void(std::string peer, std::string uid, std::string kind, std::string body)> frameNow;
    std::function<void(const std::string& peer)> clearNotifications = [](const std::string&) {};
    std::function<void(const std::string& peer, bool held)> photoShotsMoved = [](const std::string&, bool) {};
    std::function<void(const std::string& peer)> chatMoved = [](const std::string&) {};
    std::function<QCoro::Task<void>()> refreshContacts;
    // The list lines' screenshot guards (a contact's, a group's).
    std::function<bool(const std::string& peer)> chatLineGuarded = [](const std::string&) { return false; };
    std::function<bool(const std::string& groupId)> groupLineGuarded = [](const std::string&) { return false; };
    // "vesk/platform" calls ("setSecure", "setRecentsHidden"); throw when they fail.
    std::function<void(const std::string& method, bool on)> platform = [](const std::string&, bool) {};
    std::function<std::optional<std::int64_t>()> sdkLevel = [] { return std::optional<std::int64_t>(); };
    std::function<LockFacts()> lockNow = [] { return LockFacts{}; };
    // Calls `moved` on every change of the lock state from now on.
    std::function<void(std::function<void()> moved)> followLock = [](std::function<void()>) {};
    // The secure key "block_screenshots" and its removal.
    std::function<QCoro::Task<std::optional<std::string>>()> readBlockSetting;
    std::function<QCoro::Task<void>()> dropBlockSetting;
    std::function<bool()> quiet = [] { return false; };
    std::function<bool()> vaultOpen = [] { return false; };
    // The computer build: no rule holds and the word stays off the wire.
    std::function<bool()> desktop = [] { return true; };
};

class AppStateScreen {
public:
    explicit AppStateScreen(AppState& state);
    ScreenPorts ports;

    static std::string shotsUid(const std::string& peer) { return "shots:" + peer; }

    // ---- screenshot words ---------------------------------------------------
    QCoro::Task<std::string> shotsOnWire(std::string peer, std::string text);
    void _shotsHeard(const std::string& peer, const wire::ShotsWord& word);
    const std::map<std::string, wire::ShotsWord>& shotsWords() const { return shotsWords_; }
    QCoro::Task<> _takeShots(std::string peer, wire::UnwrappedMessage message, VeskDb* db);
    QCoro::Task<bool> _shotsBlock(VeskDb* db, std::string peer);
    QCoro::Task<> setChatShots(std::string peer, bool on);
    bool shotsBlocksChat(const std::string& peer) const { return ports.chatLineGuarded(peer); }
    bool shotsBlocksGroup(const std::string& groupId) const { return ports.groupLineGuarded(groupId); }

    // ---- window flags ----------------------------------------------------------
    void forceSecure(bool on);
    int forcedSecure() const { return forcedSecure_; }
    bool pinBlocksShots() const;
    bool windowSecure() const;
    bool recentsHidden() const;
    std::optional<bool> appliedSecure() const { return appliedSecure_; }
    std::optional<bool> appliedRecents() const { return appliedRecents_; }
    QCoro::Task<> loadScreenSecure();
    void _lockMoved();
    void windowAttached();
    // PIN screens call it with true on open and false on close.
    std::function<void(bool)> pinShield;

    // ---- the shots card -----------------------------------------------------------
    bool blockScreenshots = false;
    bool shotsCardCan = false;
    bool shotsCardDue() const { return blockScreenshots && !ports.quiet() && !ports.vaultOpen(); }
    QCoro::Task<> readShotsCard();
    QCoro::Task<int> answerShotsCard(bool yes);

private:
    QCoro::Task<bool> _turnShots(std::string peer, bool on, VeskDb* db);
    QCoro::Task<> _applyScreenSecure();
    QCoro::Task<> applyOne(bool recents, bool value);
    LockFacts lock() const { return lockSeen_ ? *lockSeen_ : LockFacts{}; }

    AppState& state_;
    std::map<std::string, wire::ShotsWord> shotsWords_;
    int forcedSecure_ = 0;
    std::optional<bool> appliedSecure_, appliedRecents_;
    std::optional<LockFacts> lockSeen_;
    bool loaded_ = false;
    bool oldAndroid_ = false;
};

}  // namespace zenfa
