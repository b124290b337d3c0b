// Sealing every payload for a contact and opening every Signal wire from one.
// The seal applies the last steps before encryption in a fixed order (the
// screenshot word, the opener fields, the door), lets the own-device layer
// send per-device copies, and encrypts with the session of the identity the
// contact knows. The open checks the message type and, for a first message,
// the sender's identity, and tells a repeated wire from a broken session.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QCoroTask>

#include "app/receive/receive_errors.h"
#include "app/signal/signal_session.h"

namespace zenfa {

class ContactDoor;
class VeskDb;

// The address under which a back-pair message is opened before its sender is known.
inline constexpr const char* kPendingBackPair = "_pending_back_pair_";

struct SealResult {
    std::string cipher;      // Base64 of the type byte and the message
    std::int64_t ident = 0;  // the own identity that sealed it
};

// On a linked computer: the frame left as per-device copies instead.
class DeviceSent : public std::runtime_error {
public:
    DeviceSent() : std::runtime_error("DeviceSent") {}
};
// Handed to the other own device to answer.
class DeviceHanded : public std::runtime_error {
public:
    DeviceHanded() : std::runtime_error("DeviceHanded") {}
};
// This device cannot reach the contact.
class DeviceCannotReach : public std::runtime_error {
public:
    DeviceCannotReach() : std::runtime_error("DeviceCannotReach") {}
};

bool isDevPeer(const std::string& peer);

// What the seal and the open reach outside themselves; unset slots skip their step.
struct SealPorts {
    std::function<VeskDb*()> liveDb = [] { return nullptr; };
    // The main session layer (the global one unless a test gives another).
    std::function<SignalSession*()> mainSignal = [] { return &SignalSession::global(); };
    // The developer lane: its seat's session for a chat, and its encryption.
    std::function<SignalSession*(const std::string& peer)> devSignal = [](const std::string&) {
        return static_cast<SignalSession*>(nullptr);
    };
    std::function<QCoro::Task<std::string>(std::string peer, std::string payload)> devSeal;
    // The own-device layer: the linked role, the inbox hand-over, the
    // per-device copies, and a contact's main device that opened a session.
    std::function<bool()> linkedRole = [] { return false; };
    std::function<bool(const std::string& peer)> inboxChatHere = [](const std::string&) { return false; };
    std::function<QCoro::Task<void>(std::string peer, std::string payload)> ownAnswerSeal;
    std::function<QCoro::Task<bool>(std::string peer, std::string wire)> deviceSealHere;
    std::function<QCoro::Task<std::optional<std::string>>(std::int64_t ident, SignalSession& session, std::string peer,
                                                          std::string wire)>
        deviceSeal;
    std::function<void(const std::string& peer, const LsBytes& identityKey, const LsBytes& record)> devOpened;
    // The chat's screenshot word and capabilities; the version-4 opener fields.
    std::function<QCoro::Task<std::string>(std::string peer, std::string payload)> shotsOnWire;
    std::function<QCoro::Task<std::string>(std::string peer, std::string payload, std::int64_t ident)> openerFields;
    // Start afresh: the fresh card a peer waits for.
    std::function<QCoro::Task<std::optional<LsBundle>>(std::string peer)> afreshCard;
    // The outbox: the held-key test and the key-change flag.
    std::function<bool(const std::string& peer)> keyHeld;
    std::function<QCoro::Task<void>(std::string peer)> flagKeyChanged;
    // The engine takes a non-main identity's private key ("ok" or an error).
    std::function<std::string(std::int32_t ident, const std::string& xPrivHex)> identityPut =
        [](std::int32_t, const std::string&) { return std::string("ok"); };
    // Readies a new layer of a non-main identity (library, padding) before it opens.
    std::function<void(SignalSession&)> prepare = [](SignalSession&) {};
    // Where notes go; the trace when unset.
    std::function<void(const std::string&)> note;
};

class ContactSeal {
public:
    explicit ContactSeal(ContactDoor& door) : door_(door) {}
    SealPorts ports;

    QCoro::Task<SealResult> signalSeal(std::string peer, std::string payload, bool onlySettled = false,
                                       bool unheld = false);
    // The opened text, or none. Only ShelfFull passes up: `keep` refused the
    // text, and the wire stays unread.
    QCoro::Task<std::optional<std::string>> signalDecrypt(std::string peer, std::string wire,
                                                          bool flagKeyChange = false,
                                                          std::function<bool(const std::string&)> keep = {});

    QCoro::Task<SignalSession*> signalFor(std::string peer);
    std::int64_t identOfPeer(const std::string& peer) const;
    QCoro::Task<SignalSession*> signalOfIdent(std::int64_t ident);
    QCoro::Task<std::optional<std::string>> peerXPubOf(std::string peer);
    QCoro::Task<bool> hasSessionWith(std::string peer);

    // The repeats the session layer reported (at most 64, oldest dropped first).
    void noteOpenedBefore(const std::string& wire);
    bool takeOpenedBefore(const std::string& wire);

    // Whether a non-main identity's layer is open (the process-wide `identStores`).
    bool hasIdentStores() const;

private:
    void noteOf(const std::string& text) const;
    QCoro::Task<std::optional<LsBytes>> open(SignalSession& session, std::string peer, int type, LsBytes body,
                                             SignalSession::Check check, bool flagKeyChange,
                                             std::function<void()> keyChanged, SignalSession::Opened opened);

    ContactDoor& door_;
    std::deque<std::string> openedBefore_;
};

}  // namespace zenfa
