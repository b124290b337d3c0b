// The user's first-contact address: a relay address the engine derives from
// the main identity and a counter. The counter is read with retries, the
// engine is kept listening on the address (retried, and checked every
// minute), a reset moves the user to a new address, and the addresses that
// contacts gave the user are kept in the secure key store.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QCoroTask>

#include "core/runtime/clock.h"

namespace zenfa {

class VeskDb;

struct FirstContactPorts {
    std::function<bool()> quiet = [] { return false; };
    std::function<bool()> linkedRole = [] { return false; };
    std::function<bool()> devMode = [] { return false; };
    // The secure key store; reading may raise.
    std::function<std::optional<std::string>(const std::string& key)> read;
    std::function<void(const std::string& key, const std::string& value)> write;
    // The engine: listen on the address of identity 0 at a counter; on how
    // many relays the listener is.
    std::function<QCoro::Task<std::string>(std::int64_t counter)> subscribe;
    std::function<QCoro::Task<std::int64_t>()> relays;
    // A contact's key or id that claims the developer's card.
    std::function<bool(const std::string& peer, const std::string& fc)> devCardClaim =
        [](const std::string&, const std::string&) { return false; };
    // The developer chat's built-in first-contact key.
    std::function<std::string()> devFc = [] { return std::string(); };
    // Whether a kept address is no longer needed (back-paired or vouched for).
    std::function<QCoro::Task<bool>(std::string peer)> settled;
    // Neighbouring work of a load and a reset.
    std::function<void()> repointSoon = [] {};
    std::function<QCoro::Task<void>()> resetDecoyInvite;
    std::function<QCoro::Task<void>()> signalReadyForReset;
    std::function<QCoro::Task<void>()> retryFirsts;
    std::function<QCoro::Task<void>()> resetMyInvite;
    std::function<QCoro::Task<void>()> forgetAllFirst;
    std::function<QCoro::Task<void>()> rotateInvitePreKey;
    std::function<QCoro::Task<void>()> repointNow;
    std::function<void()> notify = [] {};
    std::function<void(const std::string&)> note;
};

class FirstContactAddress {
public:
    FirstContactPorts ports;
    ~FirstContactAddress();

    QCoro::Task<void> loadFirstContact();
    QCoro::Task<void> listenFirstContact();
    QCoro::Task<void> checkFirstListener();
    QCoro::Task<void> resetInviteAddress();

    std::optional<std::string> peerFcFor(const std::string& peer) const;
    void rememberPeerFc(const std::string& peer, const std::string& fc);
    void forgetPeerFc(const std::string& peer);

    bool loaded() const { return loaded_; }
    std::int64_t counter() const { return counter_; }
    bool counterUnreadable() const { return counterUnreadable_; }
    int listenFailures() const { return listenFailures_; }
    bool listenRetryPending() const { return listenRetry_.has_value(); }

private:
    QCoro::Task<void> sweepPeerFc();
    void writePeerFc();
    void cancel(std::optional<Clock::TimerId>& timer);
    void noteOf(const std::string& text) const;

    std::int64_t counter_ = 0;
    bool counterUnreadable_ = false, loaded_ = false, peerUnreadable_ = false;
    int counterFailures_ = 0, listenFailures_ = 0;
    std::optional<Clock::TimerId> counterRetry_, listenRetry_;
    std::map<std::string, std::string> peerFc_;
};

}  // namespace zenfa
