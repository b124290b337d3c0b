// SignalSession: the Signal-protocol session layer of one own identity.
//
// It holds the identity key pair and registration id, keeps its prekeys,
// peer identities and one session record per peer address in the container's
// database (signal_stores.h), and runs every operation on one address's
// session one after the other (different addresses run side by side). The
// object lives on the main thread; every library call runs on a worker, and
// what an operation writes (record, used prekeys, marks, peer identity) goes
// into the database in one transaction after the library has answered.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include <QCoroTask>

#include "app/db/db_access.h"
#include "app/db/vesk_db.h"
#include "app/db/rows/signal_stores.h"
#include "app/signal/address_queue.h"
#include "signal_ffi/ls_readers.h"
#include "signal_ffi/zenfa_signal.h"

namespace zenfa {

// A layer used in a state it cannot serve (keys that do not match, no identity row).
class SessionStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- refusals ----
class KeyHeld : public std::runtime_error {
public:
    KeyHeld() : std::runtime_error("KeyHeld: their key moved since it was verified") {}
};
class NotSettled : public std::runtime_error {
public:
    NotSettled() : std::runtime_error("NotSettled: no answered session") {}
};
class StartingAfresh : public std::runtime_error {
public:
    StartingAfresh() : std::runtime_error("StartingAfresh: waiting for their card") {}

protected:
    explicit StartingAfresh(const char* text) : std::runtime_error(text) {}
};
class WaitsForAnswer : public StartingAfresh {
public:
    WaitsForAnswer() : StartingAfresh("WaitsForAnswer: too big for an opener") {}
};
// The size class of every opener on a post-quantum session.
inline constexpr std::size_t kOpenerClass = 2767;

// The padding the seal uses (the envelope's size buckets). `seal` pads to the
// text's own bucket, `sealTo` to a given class, `opener` to the opener size
// (none when the text is too long for an opener). Without padding set, texts
// go as they are.
struct SealPads {
    std::function<std::string(const std::string&)> seal;
    std::function<std::string(const std::string&, std::size_t)> sealTo;
    std::function<std::optional<std::string>(const std::string&)> opener;
};

// What is known of a peer's identity: the key stored for its address.
struct IdentityMarks {
    std::optional<LsBytes> key;
    bool movedTo(const IdentityMarks& other) const {
        return key && other.key && !lsEqual(lsSpan(*key), lsSpan(*other.key));
    }
};

struct SessionPreKeyIds {
    std::int64_t kyberId = 0, signedId = 0;
};
struct InviteKeys {
    std::optional<LsPreKey> ec;
    LsPreKey kyber, spk;
};

struct SealOptions {
    std::function<QCoro::Task<std::optional<LsBundle>>()> afresh;
    std::function<bool()> held;
    std::function<void()> keyMoved;
    bool onlySettled = false;
    std::optional<std::size_t> size;
};

// Runs with the transaction of a session write.
using AlsoInTx = std::function<void(RowSql&)>;

class SignalSession {
public:
    explicit SignalSession(std::int64_t ident = 0);
    // The global layer of the everyday identity.
    static SignalSession& global();

    // The binding used; the shared one unless a test gave another.
    ZenfaSignal& lib();
    void useLibrary(ZenfaSignal* lib) { lib_ = lib; }
    void setPads(SealPads pads) { pads_ = std::move(pads); }

    // ---- start-up ----
    QCoro::Task<void> bootstrap(VeskDb& db, LsBytes xPriv, LsBytes xPub, bool restored = false,
                                std::optional<std::int64_t> restoredFrom = std::nullopt);
    QCoro::Task<void> bootstrapIdentity(VeskDb& db);
    QCoro::Task<void> bootstrapInitiator(VeskDb& db, LsBytes xPriv, LsBytes xPub);
    QCoro::Task<void> rekey(VeskDb& db, LsBytes xPriv, LsBytes xPub);

    std::int64_t ident() const { return ident_; }
    bool bootstrapped() const { return bootstrapped_; }
    const LsIdentity& identity() const { return identity_; }
    std::int64_t registrationId() const { return registrationId_; }
    const std::string& prefix() const { return prefix_; }

    // ---- queries ----
    QCoro::Task<bool> hasSession(std::string address);
    QCoro::Task<std::optional<LsSessionInfo>> sessionInfo(std::string address);
    QCoro::Task<std::optional<LsBytes>> sessionIdentity(std::string address);
    QCoro::Task<std::optional<std::string>> peerXPubHex(std::string address);
    bool awaitsAnswer(const std::string& address) const { return awaiting_.contains(address); }
    std::optional<std::int64_t> answeredAt(const std::string& address) const;

    // ---- own prekeys ----
    QCoro::Task<void> keepSessionPreKeys(std::optional<std::int64_t> now = std::nullopt);
    QCoro::Task<SessionPreKeyIds> sessionPreKeysForUse(std::optional<std::int64_t> now = std::nullopt);
    QCoro::Task<std::int64_t> makePoolKyber(std::optional<std::int64_t> now = std::nullopt);
    QCoro::Task<std::int64_t> makeHealKyber(std::int64_t now);
    QCoro::Task<InviteKeys> makeInviteKeys(std::string inviteId, bool withEc, std::int64_t nowMs);
    QCoro::Task<void> dropInviteKeys(std::optional<std::int64_t> ecId, std::optional<std::int64_t> kyberId,
                                     std::optional<std::int64_t> spkId);
    QCoro::Task<bool> dropLegacyInviteKeys();
    QCoro::Task<bool> rotateInvitePreKey();
    // A stored own prekey (kind 1 signed, 2 Kyber) with its public part; a
    // missing one is a SessionStateError.
    QCoro::Task<LsPreKey> ownPreKeyPublic(int kind, std::int64_t id);

    // ---- cards and bundles ----
    QCoro::Task<std::string> makeBundleB64();
    QCoro::Task<LsBundle> cardBundle(std::string card);
    QCoro::Task<void> processBundle(std::string address, LsBundle bundle, AlsoInTx also = {});
    QCoro::Task<void> rebuild(std::string address, LsBundle bundle);

    // ---- restore marks and post-quantum restarts ----
    QCoro::Task<void> markRestored(std::optional<std::int64_t> restoredFrom);
    bool hasRestored() const { return !restored_.empty(); }
    std::optional<std::int64_t> restoredFrom() const { return hasRestored() ? restoredFrom_ : std::nullopt; }
    QCoro::Task<bool> sealsOnRestored(std::string address);
    QCoro::Task<void> noteAsked(std::string address, std::int64_t now);
    QCoro::Task<std::optional<std::int64_t>> askDueAt(std::string address);
    QCoro::Task<bool> askDue(std::string address, std::int64_t now);
    static std::int64_t askWait(std::int64_t count);
    QCoro::Task<bool> dropRestoredWhenDone(std::function<bool(const std::string&)> ignore);
    QCoro::Task<bool> restartFrom(std::string address, LsBundle bundle, bool classicOnly = false);
    QCoro::Task<std::optional<std::uint32_t>> dropClassic(std::string address);
    // Deletes the peer's stored session and identity key, in the peer's queue,
    // so that another key can take the name afresh.
    QCoro::Task<void> forgetPeer(std::string address);

    // ---- sealing ----
    QCoro::Task<std::string> encryptTo(std::string address, std::string text, SealOptions options = {});
    QCoro::Task<std::optional<std::size_t>> sealSize(std::string address, std::string text);
    QCoro::Task<IdentityMarks> marksOf(std::string address);

    // ---- opening ----
    using Check = std::function<void(const LsBytes&)>;
    using Opened = std::function<void(const LsBytes& identityKey, const LsBytes& record)>;
    QCoro::Task<LsBytes> open(std::string address, int type, LsBytes body, Check check = {},
                              std::function<void()> keyChanged = {}, Opened opened = {});
    QCoro::Task<void> keepOpenedSession(std::string address, LsBytes record, AlsoInTx also = {});
    struct OpenerParts {
        LsBytes baseKey, identityKey, message;
    };
    // The strict reading of an opener; LsError 4 for anything else.
    static OpenerParts strictOpener(std::span<const std::uint8_t> body);

    // ---- hooks (the application sets them on the global layer) ----
    std::function<void(const std::string&)> wantStarter, newAnswered, answerCame, pqOver;
    std::function<QCoro::Task<bool>(const std::string&)> openerWent;
    std::function<void(const std::string&, const std::optional<std::string>&)> openerSealed;

    // Meta keys of this identity ("k" for identity 0, "i<n>:k" for others).
    std::string metaKey(const std::string& key) const;

private:
    friend struct SessionWork;
    QCoro::Task<RowSql> sql();
    QCoro::Task<void> openLayer(VeskDb& db, const LsBytes& xPub, const LsBytes& xPriv, std::string prefix,
                                bool restored, std::optional<std::int64_t> restoredFrom);
    QCoro::Task<std::int64_t> identityRegId(const LsBytes& xPriv);
    std::int64_t loadOrGenRegId(RowSql& db);
    std::optional<std::string> meta(RowSql& db, const std::string& key);
    void putMeta(RowSql& db, const std::string& key, const std::optional<std::string>& value);
    void loadRestoreMarks(RowSql& db);
    QCoro::Task<void> bootstrapKeys();

    // Runs `work(lib)` on a worker and answers its result.
    template <typename F>
    auto onLib(F work) -> QCoro::Task<std::invoke_result_t<F&, ZenfaSignal&>>;

    std::int64_t freeId(const std::function<bool(std::int64_t)>& taken) const;
    QCoro::Task<void> newSessionPreKeys(std::int64_t now);
    QCoro::Task<std::int64_t> oneTimeKyber(std::string use, std::int64_t now);
    QCoro::Task<void> newInviteKyber();
    QCoro::Task<bool> legacyGone();

    QCoro::Task<void> requirePq(const LsBytes& record);
    QCoro::Task<void> build(std::string address, LsBundle bundle, AlsoInTx also, bool fromNothing);
    void storeWith(RowSql& db, const std::string& address, const LsBytes& record, const AlsoInTx& also);

    QCoro::Task<std::optional<std::string>> restoredBase(std::string address);

    QCoro::Task<std::string> encryptInTurn(std::string address, std::string text, SealOptions options);
    QCoro::Task<std::string> seal(std::string address, std::string text, bool onlySettled,
                                  std::optional<std::size_t> size);

    QCoro::Task<LsBytes> openInTurn(std::string address, int type, LsBytes body, Check check,
                                    std::function<void()> keyChanged, Opened opened);
    QCoro::Task<LsBytes> openerAgain(std::string address, LsPreKeyMessageInfo info, LsBytes fingerprint,
                                     LsBytes body, std::optional<LsBytes> pinned, Check check,
                                     std::optional<LsBytes> knownIdentity, Opened opened, bool keep);
    QCoro::Task<std::optional<std::pair<std::string, LsBytes>>> holder(std::uint32_t version, LsBytes baseKey);
    void answered(const std::string& address);

    std::int64_t ident_;
    ZenfaSignal* lib_ = nullptr;
    VeskDb* db_ = nullptr;
    std::string prefix_;
    LsIdentity identity_;
    std::int64_t registrationId_ = 0;
    bool bootstrapped_ = false;
    SealPads pads_;

    std::set<std::string> restored_;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> asks_;
    std::optional<std::int64_t> restoredFrom_;

    AddressQueue queue_;
    std::deque<std::pair<std::string, std::pair<std::int64_t, LsBytes>>> pendingReads_;
    std::set<std::string> awaiting_;
    std::map<std::string, std::int64_t> answeredAt_;
    std::map<std::string, std::string> openerBase_;
};

// The 32-byte X25519 public key of a private key, from the library.
LsBytes xPublicOf(ZenfaSignal& lib, std::span<const std::uint8_t> xPriv);
// A peer's card read into a library bundle; ClassicRefused without a Kyber prekey.
LsBundle lsBundleOf(ZenfaSignal& lib, const std::string& card);
bool preKeySigned(ZenfaSignal& lib, const LsBytes& identityKey, const LsBytes& publicKey, const LsBytes& signature);
// Standard Base64 of a state's base key; none for a missing state or empty key.
std::optional<std::string> baseOf(const std::optional<LsState>& state);

}  // namespace zenfa
