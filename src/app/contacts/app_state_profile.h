// The own public handle and avatar in the running program: the handle, its
// listing in the people search and its name there, whether the registry now
// holds it for someone else, and keeping the registry pointed at the current
// invite. After every change of handle, invite address or network state a
// repoint runs after a random wait; failures are retried with growing pauses,
// and answers no retry can change ("taken", "not yours") settle it. Releases
// and repoints take turns and never overlap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QCoroTask>

#include "app/contacts/handle_registry.h"
#include "app/contacts/handle_repoint.h"

namespace zenfa {

struct MessagingFields;

// The relay web host: where web invite links point and where the handle
// registry and the people search are reached. A setting of the program; the
// engine answers registry addresses by their path.
std::string relayWebHost();
void setRelayWebHost(std::string host);

// What the profile needs of the rest of the program.
struct ProfilePorts {
    // Secure key store: a missing key reads as none; writing none deletes.
    std::function<QCoro::Task<std::optional<std::string>>(std::string key)> readSecure;
    std::function<QCoro::Task<void>(std::string key, std::optional<std::string> value)> writeSecure;
    // The container-scoped form of a key of the secure store.
    std::function<std::string(const std::string& key)> containerKey;
    std::function<bool()> quiet;               // the quiet container is open
    std::function<std::string()> onion;        // the own onion address; empty before it is known
    std::function<bool()> firstContactLoaded;  // the first-contact state has been read
    std::function<bool()> routeReady;          // Tor awake and bootstrapped, publishing or reachable
    std::function<bool()> everydayHeld;        // the everyday container's sends are held
    std::function<bool()> wiping;              // a wipe has begun
    // The engine's calls (each with its own time-out).
    std::function<QCoro::Task<std::string>()> currentInvite;
    std::function<QCoro::Task<std::string>(std::string handle, std::string invite, std::string bio)> claim;
    std::function<QCoro::Task<std::string>(std::string path)> fetch;  // a path on the relay web host
    std::function<std::string()> faceKey;
    std::function<QCoro::Task<std::string>(std::string handle)> release;
    std::function<QCoro::Task<std::string>(std::string handle, bool listed, std::string name)> listing;
    std::function<void()> notify;
    RandomBelow random = secureBelow;
};

// Whether the registry's word on the current handle needs another try.
class RepointTurns {
public:
    bool isSettled = false;
    bool isGoing = false;
    int failures = 0;

    void reset() { *this = RepointTurns(); }
    void going() { isGoing = true; }
    void putBack() { isGoing = false; }
    // The pause before the next try, or none when the result settles it
    // (nothing claimed, "ok", or an answer holding "taken" or "not yours").
    std::optional<std::int64_t> settled(const std::optional<std::string>& result);
};

class AppStateProfile {
public:
    AppStateProfile(MessagingFields& fields, ProfilePorts ports);
    ~AppStateProfile();
    AppStateProfile(const AppStateProfile&) = delete;
    AppStateProfile& operator=(const AppStateProfile&) = delete;

    QCoro::Task<void> loadMyHandle();
    // In the quiet container: none, false, "" and false.
    std::optional<std::string> myHandle() const;
    bool handleForeign() const;
    std::string handleName() const;
    bool handleListed() const;

    // Sets or (with none) clears the handle; `invite` is the one just claimed.
    QCoro::Task<void> setMyHandle(std::optional<std::string> handle, std::string bio = {},
                                  std::optional<std::string> invite = std::nullopt);
    // The engine's answer, or "error: not sent".
    QCoro::Task<std::string> releaseHandle(std::string handle);
    // The engine's answer, or "error: no handle".
    QCoro::Task<std::string> setHandleListing(bool listed, std::string name);
    // Asks whether the handle still points here and notes when it does not.
    QCoro::Task<void> checkHandle();

    // Called on every event that may make a repoint possible.
    void maybeRepoint();
    // The invite address was reset: repoint at once.
    void repointNow();
    // Forgets the handle in memory and stops the timer (a wipe).
    void stopRepoint();

    QCoro::Task<void> setMyAvatar(std::optional<std::int64_t> number);
    QCoro::Task<void> loadMyAvatar();
    std::int64_t myAvatar() const;

    const RepointTurns& turns() const { return turns_; }
    bool repointArmed() const;
    HandleRepoint& repoint() { return repoint_; }

private:
    QCoro::Task<void> repointHandle();
    QCoro::Task<void> repointHandleNow();
    void repointLater(const std::optional<std::string>& result);
    void setForeign(bool value);
    void arm(std::int64_t ms, std::function<void()> then);
    void notify();
    struct Turn;
    // Waits for the pending handle operation (and 1100 ms more); a failure of
    // it is passed on.
    QCoro::Task<std::shared_ptr<Turn>> takeTurn();
    void finishTurn(const std::shared_ptr<Turn>& turn, bool failed);

    MessagingFields& fields_;
    ProfilePorts ports_;
    HandleRepoint repoint_;
    RepointTurns turns_;
    std::shared_ptr<Turn> pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The answer of a handle operation's wait, when the previous one failed.
struct HandleTurnFailed : std::runtime_error {
    HandleTurnFailed() : std::runtime_error("handle: the previous operation failed") {}
};

}  // namespace zenfa
