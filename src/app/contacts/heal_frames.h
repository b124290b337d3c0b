// Repairing a broken session over the relay, outside the envelope: the heal
// frame (a signed fresh prekey bundle) and the bundle-control frame (a bundle
// offered, perhaps asking for the peer's). Sending is paced to one frame a
// minute per peer (and per want flag for bundle-control frames); a heal from
// a peer is taken at most once in 10 minutes, and when both sides ask at
// once only the side whose identity key sorts after the other's takes the
// incoming heal.
//
// What this reaches of the rest of the program (the reach record of a contact,
// the door, the relay, the Signal session of an identity, the outbox) comes
// in through `HealHooks`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QCoroTask>

#include "core/util/json.h"
#include "signal_ffi/ls_records.h"

namespace zenfa {

class VeskDb;

inline constexpr std::int64_t kHealPaceMs = 60'000;
inline constexpr std::int64_t kHealKeepMs = 3'600'000;
inline constexpr std::int64_t kHealTakeGapMs = 600'000;
inline constexpr std::size_t kHealWireMax = 4'096;

// How a contact is reached, as the request side keeps it.
struct ContactReach {
    bool backPaired = false;
    std::optional<std::string> bundle;
    VeskDb* on = nullptr;  // the database that holds the chat; none while it lies in the shut vault
    std::string onion;
    std::string xpub;
};

// The bundle-control frame's text, keys in their fixed order.
std::string bundleCtlText(const std::optional<std::string>& from, const std::string& bundle, bool want);

struct BundleCtl {
    std::string from, bundle;
    bool want = false;
    std::optional<std::int64_t> since;  // only an integer counts
};
// The frame of an event text; none for anything that is not one, or lacks "from" or "bundle".
std::optional<BundleCtl> bundleCtlOf(const std::string& text);

// The identity key a 64-hex-digit relay key implies (type byte 5 in front); none otherwise.
std::optional<LsBytes> identityOfRelayKey(const std::string& relayKey);
// Byte order of keys: a proper prefix sorts first.
bool keyBefore(const LsBytes& a, const LsBytes& b);

struct HealHooks {
    std::function<std::int64_t()> now;
    std::function<bool()> everydayHeld;
    std::function<QCoro::Task<std::optional<ContactReach>>(std::string peer)> reach;
    std::function<QCoro::Task<bool>(std::string peer)> blockedAnywhere;
    std::function<QCoro::Task<std::int64_t>(std::string peer)> identForSeal;
    std::function<std::string()> ownId;
    // The prekey bundle text of an own identity's session.
    std::function<QCoro::Task<std::string>(std::int64_t ident)> bundleOf;
    // The door identity and the framed text for a contact.
    std::function<QCoro::Task<std::pair<std::int64_t, std::string>>(std::string peer, std::string text)> doorFor;
    std::function<QCoro::Task<std::string>(std::int64_t ident, std::string xpub, std::string text)> relaySend;
    // The heal body for a peer (signed, fresh bundle), made by the session of `ident`.
    std::function<QCoro::Task<LsBytes>(std::int64_t ident, std::int64_t now, LsBytes theirIdentity,
                                       std::optional<std::int64_t> since)>
        makeHeal;
    // The identity stored for the peer (identity store, else the session's).
    std::function<QCoro::Task<std::optional<LsBytes>>(std::string peer)> storedIdentity;
    std::function<QCoro::Task<bool>(std::string peer)> hasSession;
    std::function<std::optional<std::string>(const std::string& relayKey)> peerOfRelayKey;
    std::function<QCoro::Task<>(std::string seenHash)> markSeen;
    std::function<void(std::string peer)> notePairSeen;
    std::function<QCoro::Task<>(VeskDb& db, std::string peer, std::string bundle)> setPeerBundle;
    // Processes a bundle into the peer's session; ClassicRefused without a Kyber prekey.
    std::function<QCoro::Task<>(std::string peer, std::string bundle)> processBundle;
    // Builds the peer's session anew from a bundle.
    std::function<QCoro::Task<>(std::string peer, std::string bundle)> rebuildFromBundle;
    std::function<void(std::string peer)> owedDueFor;
    std::function<void(std::string peer)> cardCame;
    std::function<QCoro::Task<>(VeskDb& db, std::string peer, std::optional<std::int64_t> since)> resendTo;
    std::function<QCoro::Task<>(std::string peer, std::optional<std::int64_t> since)> oweResend;
    std::function<QCoro::Task<>(std::string peer, bool owed, std::optional<std::int64_t> since)> resendGroups;
    // Taking a heal.
    std::function<QCoro::Task<bool>(VeskDb& db, std::string peer)> isAccepted;
    std::function<QCoro::Task<bool>(std::string peer)> hasSignal;
    // Parses a heal body with the Signal binding; LsError when it does not read.
    std::function<QCoro::Task<LsHeal>(LsBytes body)> parseHeal;
    std::function<LsBytes()> myIdentity;
    std::function<QCoro::Task<std::optional<std::int64_t>>(VeskDb& db, std::string peer)> lastHeal;
    std::function<std::optional<std::int64_t>()> restoreCut;
    // True when the nonce is new for the peer's identity, and now kept.
    std::function<QCoro::Task<bool>(VeskDb& db, std::string peer, LsBytes nonce)> noteNonce;
    // Processes the heal's bundle into the session; ClassicRefused, LsError.
    std::function<QCoro::Task<>(std::string peer, LsHeal heal)> processHeal;
    std::function<QCoro::Task<>(std::string peer, LsHeal heal)> rebuildFromHeal;
    // A stored session record of the peer exists but the library cannot read it.
    std::function<QCoro::Task<bool>(std::string peer)> heldUnreadable;
    std::function<QCoro::Task<>(VeskDb& db, std::string peer, std::int64_t hour)> keepLastHeal;
    // Some earlier state of the peer's session predates the post-quantum handshake.
    std::function<QCoro::Task<bool>(std::string peer)> hadClassicState;
    std::function<QCoro::Task<>(std::string peer, std::int64_t now)> notePqOver;
    std::function<QCoro::Task<>(VeskDb& db, std::string peer, std::int64_t at, bool restored)> noteHealed;
    std::function<QCoro::Task<>(std::string peer)> answerHeal;
    std::function<void(const std::string&)> note;
};

class HealDesk {
public:
    explicit HealDesk(HealHooks hooks) : hooks_(std::move(hooks)) {}

    // The hooks, for the joins that fill what the desk's maker could not reach.
    HealHooks& hooks() { return hooks_; }

    void wantHeal(const std::string& peer);
    void pruneHeal();
    QCoro::Task<bool> sendHeal(std::string peer, std::int64_t ident, std::int64_t now,
                               std::optional<std::int64_t> since);
    QCoro::Task<bool> sendBundleCtl(std::string peer, bool want);
    QCoro::Task<> handleBundleCtl(std::string relayKey, std::string text, std::string seenHash);

    // The tie-break and the 10-minute gap of an incoming heal from `peer`
    // whose sender key is `theirs`; true when it may be taken now.
    bool mayTakeHeal(const std::string& peer, const LsBytes& mine, const LsBytes& theirs);
    // Marks a heal from `peer` as taken now.
    void healTaken(const std::string& peer);

    const std::map<std::string, std::int64_t>& healWants() const { return healWants_; }
    const std::map<std::string, std::int64_t>& healSentAt() const { return healSentAt_; }
    const std::map<std::string, std::int64_t>& healTakenAt() const { return healTakenAt_; }
    std::map<std::string, bool>& heldBundleCtls() { return heldBundleCtls_; }

    // Takes a heal frame's body that came from `relayKey`; the seen hash is
    // marked seen on every path.
    QCoro::Task<> takeHeal(std::string relayKey, LsBytes body, std::string seenHash);

private:
    std::int64_t now() const;
    void note(const std::string& text) const;
    bool paced(const std::string& key, std::int64_t at);
    QCoro::Task<> bundleCtlIn(std::string relayKey, std::string text);
    QCoro::Task<> healIn(std::string relayKey, LsBytes body);

    HealHooks hooks_;
    std::map<std::string, std::int64_t> healWants_, healSentAt_, healTakenAt_;
    std::map<std::string, bool> heldBundleCtls_;
};

}  // namespace zenfa
