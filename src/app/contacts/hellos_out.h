// Hellos and openers out: the hellos the user owes (rows of way "want") go
// to the peers' first-contact addresses, each with a fresh one-time invite
// of the user and a proof of work ground on a worker; first messages to a
// peer whose invite the user used carry the version-4 opener fields, and an
// opener built from a one-time invite goes once and then waits for the
// answer (15 days at most before it goes again).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QCoroTask>

#include "app/contacts/invite_rows.h"
#include "app/session/completer.h"

namespace zenfa {

class ContactSeal;
class SignalSession;
class VeskDb;

// True for an engine result about one hello alone ("error: bad ", "error: wrap: ").
bool helloFailsAlone(const std::string& result);

// A labelled trace of timed steps; silent while tracing is off.
class TraceSteps {
public:
    explicit TraceSteps(std::string label);
    void step(const std::string& text) const;

private:
    std::string label_;
    std::optional<std::chrono::steady_clock::time_point> start_;
};

struct OpenHello {
    std::int64_t ident = 0;
    std::string invite, key;
    LsBytes seed;
};

struct HelloOutPorts {
    std::function<VeskDb*()> liveDb = [] { return nullptr; };
    std::function<bool()> quiet = [] { return false; };
    std::function<bool()> everydayHeld = [] { return false; };
    std::function<SignalSession*()> signal;
    std::function<std::int64_t()> now;
    std::function<QCoro::Task<bool>(std::string keyHex)> keyBlockedHere;
    // The face shown on the user's new invites; none while the onion
    // address or the signing key is not there yet.
    std::function<std::optional<InviteFace>()> inviteFace;
    FcKeyOp fcKey;
    std::function<bool(const std::string& keyText)> rosterHelloTo = [](const std::string&) { return false; };
    // Grinds a proof-of-work nonce for a seed on a worker.
    std::function<QCoro::Task<std::int64_t>(std::string seed)> grind;
    std::function<QCoro::Task<void>()> oweOldPeerHellos;
    // The engine: the hello send (peer key without "05", address, text),
    // listening on an invite's key, the face signature, the first-contact send.
    std::function<QCoro::Task<std::string>(std::string peer, std::string fc, std::string text)> sendHello;
    std::function<QCoro::Task<std::string>(std::int32_t ident, std::string inviteId, std::string keyHex)>
        subscribeFcKey;
    std::function<QCoro::Task<std::string>(std::int32_t ident, std::string inviteId)> unsubscribeFcKey;
    std::function<std::string(const std::string& bytesHex)> faceSign;
    std::function<QCoro::Task<std::string>(std::int32_t ident, std::string key, std::string fc, std::string text)>
        firstContactSend;
    std::function<void(const std::string&)> note;
};

class HellosOut {
public:
    explicit HellosOut(ContactSeal& seal) : seal_(seal) {}
    HelloOutPorts ports;

    // The running hello pass, started when none runs. With `due`, nothing
    // when the last ask was less than 5 minutes ago.
    QCoro::Task<void> sendHellosOwed(bool due = false);
    bool passRunning() const { return pass_.has_value(); }

    // The hello text of a body with a ground nonce.
    QCoro::Task<std::string> helloWire(LsBytes body);

    QCoro::Task<std::optional<OpenHello>> openHello(std::string peer);
    QCoro::Task<bool> v4OpenerWaits(std::string peer);
    QCoro::Task<std::string> v4OpenerFields(std::string peer, std::string text);

    // The session layer's once-opener hooks.
    QCoro::Task<bool> onceOpenerWent(std::string peer);
    void onceSealed(const std::string& peer, const std::optional<std::string>& sealed);
    QCoro::Task<std::string> sendFirstContactNoted(std::int32_t ident, std::string key, std::string fc,
                                                   std::string text);
    QCoro::Task<void> noteOnceWent(std::string fc);

private:
    QCoro::Task<void> sendHellos();
    QCoro::Task<bool> sendOneHello(RowMap row);
    QCoro::Task<void> onceNotWent(std::string fc, std::int64_t stamp);
    void noteOf(const std::string& text) const;
    std::int64_t nowMs() const;

    ContactSeal& seal_;
    std::optional<Completer> pass_;
    std::optional<std::int64_t> lastAsk_;
    std::map<std::string, std::pair<std::string, std::int64_t>> restampFor_;
    std::deque<std::pair<std::string, std::pair<std::string, std::int64_t>>> restampOf_;
};

}  // namespace zenfa
