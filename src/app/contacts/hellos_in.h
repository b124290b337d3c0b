// Hellos in: the inbound side of first contact. A stranger who holds one of
// the user's invites reaches the user with a hello (a signed body carrying
// the stranger's own fresh one-time invite) or with an opener (a Signal
// pre-key message built from the invite). Frames are checked here (proof of
// work, seen digests, crossing hellos, roster rules, the restore cut) and a
// hello is filed as a request; accepting it starts the session from the
// invite inside the hello. Every refusal is silent towards the sender: the
// frame is marked seen for a long time and a word goes to the failure log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <QCoroTask>

#include "app/contacts/hello.h"
#include "app/contacts/invite_rows.h"
#include "app/receive/receive_wiring.h"
#include "app/session/chat_lines.h"
#include "app/signal/signal_session.h"
#include "signal_ffi/ls_records.h"

namespace zenfa {

class ContactDoor;
class ContactSeal;
class VeskDb;
class ZenfaSignal;

// A frame that cannot be filed yet; the receive loop keeps it for the next poll.
class StateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kNoInvite = "00000000000000000000000000000000";

// "f", 1 to 4 digits, ":" and 32 lower-case hex digits: (identity, invite id).
std::optional<std::pair<std::int64_t, std::string>> inviteTagOf(std::string_view tag);
// An invite frame: the 64-character seal key, "|" at index 64, the payload;
// both empty when the "|" stands elsewhere.
std::pair<std::string, std::string> inviteFrameOf(std::string_view text);

// Whether a pre-key message fits the invite (`InviteArrival`) it came at.
bool inviteOpenerHolds(const ZenfaSignal& lib, const InviteArrival& arrival, std::span<const std::uint8_t> message,
                       const std::function<std::string(std::int32_t, const std::string&)>& helloSealPk);

struct HelloPorts {
    std::function<VeskDb*()> liveDb = [] { return nullptr; };
    std::function<bool()> quiet = [] { return false; };
    std::function<SignalSession*()> signal = [] { return &SignalSession::global(); };
    std::function<std::int64_t()> now;
    std::function<std::string(std::int32_t ident, const std::string& keyHex)> helloSealPk;
    // The pairing step: files an opener at an invite (throws FirstRefused).
    std::function<QCoro::Task<std::optional<BackPaired>>(std::string cipher, Reach reached)> backPair;
    std::function<QCoro::Task<bool>(std::string payloadHash)> keptOpening;
    // Roster groups.
    std::function<QCoro::Task<bool>(std::string keyHex)> rosterKeyIsMember;
    std::function<QCoro::Task<bool>(std::string keyHex)> rosterHelloAgain;
    std::function<QCoro::Task<std::optional<std::string>>(std::string keyHex, std::string id)> rosterMemberOf;
    std::function<QCoro::Task<void>(std::string keyHex)> rosterHelloTaken;
    std::function<QCoro::Task<void>(std::string peer)> answerRosterHello;
    // The contact id checks.
    std::function<bool(const std::string& id, const std::string& xpub)> devCardClaim =
        [](const std::string&, const std::string&) { return false; };
    std::function<QCoro::Task<bool>(std::string keyHex)> keyBlockedHere;
    std::function<QCoro::Task<bool>(std::string id)> tombedArriving;
    std::function<QCoro::Task<bool>(std::string id)> blockedAnywhere;
    std::function<bool(const std::string& id)> routesEveryday = [](const std::string&) { return true; };
    std::function<bool(const std::string& id)> notThem = [](const std::string&) { return false; };
    // The version-4 fields of a carried invite ("id", "onion", "xpub", "fc", "v").
    std::function<std::optional<std::vector<std::pair<std::string, std::string>>>(const LsInvite&)> v4Fields;
    // After filing: a known sender is accepted at once; the lists refresh.
    std::function<void(const std::string& peer)> afterAccept = [](const std::string&) {};
    std::function<QCoro::Task<void>()> refreshContacts;
    std::function<void()> notify = [] {};
    // Answering a new session; an older peer's hello answered.
    std::function<void(const std::string& peer)> answerNewSession = [](const std::string&) {};
    std::function<void(const std::string& keyHex)> helloAnswered = [](const std::string&) {};
    // The engine: stops listening on an invite's key; takes a pair seed.
    std::function<QCoro::Task<std::string>(std::int32_t ident, std::string inviteId)> unsubscribeFcKey;
    std::function<QCoro::Task<std::string>(std::int32_t ident, std::string peer, std::string seedHex)> pairSeed;
    std::function<void(const std::string& peer, const std::string& fc)> rememberPeerFc = [](const std::string&,
                                                                                            const std::string&) {};
    // A hello pass (the owed hellos go out).
    std::function<void()> sendHellosOwed = [] {};
    std::function<void(const std::string&)> note;
};

class HellosIn {
public:
    explicit HellosIn(ContactSeal& seal) : seal_(seal) {}
    HelloPorts ports;

    // One frame at an invite tag. FirstWaits keeps it at the relay;
    // StateError "invite: an opener not filed" keeps it for the next poll.
    QCoro::Task<void> receiveAtInvite(std::int64_t ident, std::string inviteId, std::string text, std::string hash,
                                      std::function<void()> arrived, Reach reached = std::nullopt);
    // One hello; `done` is called on every path that ends normally.
    QCoro::Task<void> receiveHello(std::int64_t ident, std::optional<InviteRow> row, std::string sealKey, LsBytes body,
                                   std::int64_t nonce, std::string hash, std::function<void()> done);
    // The relay-hello road of the receive pipeline.
    QCoro::Task<void> receiveRelayHello(TaggedFrame frame);
    QCoro::Task<std::optional<std::string>> helloIdOf(LsBytes identityKey,
                                                      std::vector<std::pair<std::string, std::string>> fields);
    QCoro::Task<void> spendOpenedInvite(InviteArrival arrival);
    QCoro::Task<void> answerHello(std::string peer);
    QCoro::Task<void> startFromInvite(std::string peer, LsInvite invite);
    QCoro::Task<bool> helloWaitsFrom(LsBytes identityKey);
    QCoro::Task<void> wantHello(LsBytes answers, std::string fc, LsBytes identityKey);
    QCoro::Task<void> dropHellos(std::set<std::string> keys);
    QCoro::Task<std::set<std::string>> hellosKeysOf(std::string peer, std::set<std::string> keys = {});

private:
    void noteOf(const std::string& text) const;
    std::int64_t nowMs() const;

    ContactSeal& seal_;
};

}  // namespace zenfa
