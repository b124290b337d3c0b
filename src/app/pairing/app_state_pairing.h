// Back-pairing: a stranger's first Signal message (a prekey message no known
// session opens, or the opener at one of my invites) is opened into a new
// session under a scratch address, checked (who it says it is, whether its
// key is refused here, which id it is filed under), kept under the peer's
// address and handed to the arrivals as if an existing session had opened it.
//
// An opened form that could not be filed yet is kept in memory by the hash
// of its cipher, so that the next try files the same text without opening
// the cipher again (a second opening would fail: the prekeys are spent).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <QCoroTask>

#include "app/db/rows/row_sql.h"
#include "app/signal/signal_session.h"
#include "app/receive/receive_wiring.h"
#include "core/runtime/clock.h"
#include "core/util/encoding.h"
#include "core/wire/envelope.h"

namespace zenfa {

class SignalSession;
class VeskDb;
struct LsPreKeyMessageInfo;

// The invite that a first message answers: its identity number and id.
struct InviteAnswer {
    std::int64_t ident = 0;
    std::string inviteId;  // 32 lower-case hex digits
    // Spends a one-time invite; run before any check of the sender.
    std::function<QCoro::Task<void>()> spend;
};

// A first contact opened but not filed yet.
struct FirstOpen {
    std::string veskId;  // the id it is filed under
    std::string plain;   // the opened envelope text
    wire::UnwrappedMessage env;
    bool refiled = false;
    std::optional<bool> isNew;
    bool tagLooked = false;
    std::optional<std::string> tagBefore;
};

// First opens by cipher hash, bounded by the characters of their texts;
// the oldest go first, the newest always stays.
class FirstOpens {
public:
    static constexpr std::size_t kLimit = 1'048'576;
    explicit FirstOpens(std::size_t limit = kLimit) : limit_(limit) {}
    void put(const std::string& hash, FirstOpen item);
    std::optional<FirstOpen> take(const std::string& hash);
    const FirstOpen* find(const std::string& hash) const;
    void clear();
    std::size_t size() const { return items_.size(); }

private:
    std::size_t limit_;
    std::size_t chars_ = 0;
    std::list<std::pair<std::string, FirstOpen>> items_;  // oldest first
};

struct PairingPorts {
    std::function<SignalSession*()> signal;
    std::function<VeskDb*()> liveDb = [] { return nullptr; };
    std::function<VeskDb*()> vaultDb = [] { return nullptr; };
    // Opens `cipher` as a Signal message from `address`; none when it does not open.
    std::function<QCoro::Task<std::optional<std::string>>(std::string address, std::string cipher)> decrypt;
    std::function<std::string(const std::string& edPubHex)> idFromEdPub;
    std::function<bool(const std::string& id, const std::string& xpub)> devCardClaim =
        [](const std::string&, const std::string&) { return false; };
    // A blocked identity key (hex without its type byte): anywhere, and in the live database's list.
    std::function<QCoro::Task<bool>(std::string keyHex)> keyBlockedHere;
    std::function<QCoro::Task<bool>(std::string keyHex)> keyBlockedLive;
    // The identity key bound to an id (Signal store, else the contact row).
    std::function<QCoro::Task<std::optional<Bytes>>(std::string id)> boundIdentity;
    std::function<QCoro::Task<bool>(std::string id)> tombedArriving;
    std::function<QCoro::Task<bool>(std::string id)> nameFree;
    std::function<QCoro::Task<void>(std::string id)> releaseName;
    std::function<QCoro::Task<bool>(std::string id, VeskDb* db)> tombedIn;
    // The engine takes a pair seed; answers "ok" when it did.
    std::function<QCoro::Task<std::string>(std::int32_t ident, std::string peer, std::string seedHex)> pairSeed;
    // Where the vault router sends a peer; the X25519 key of its hidden card.
    std::function<RouteTo(const std::string& peer)> route = [](const std::string&) { return RouteTo::everyday; };
    std::function<std::optional<std::string>(const std::string& peer)> hiddenXPub =
        [](const std::string&) { return std::optional<std::string>{}; };
    std::function<bool(const std::string& peer)> notThem = [](const std::string&) { return false; };
    // The arrivals step (from a back-pair) and the held shelf.
    std::function<QCoro::Task<RouteTo>(std::string peer, wire::UnwrappedMessage env, std::string plain, Reach reached)>
        apply;
    std::function<QCoro::Task<void>(VeskDb& db, std::string peer, std::string plain, wire::UnwrappedMessage env)> hold;
    std::function<QCoro::Task<void>(std::string peer, std::string uid)> sendReceipt;
    // Relay tags (X25519 key hex to peer) and listening on them.
    std::function<std::map<std::string, std::string>*()> tagPeers = [] {
        return static_cast<std::map<std::string, std::string>*>(nullptr);
    };
    std::function<void(const std::string& peer, const std::string& xpub, bool hidden)> listen =
        [](const std::string&, const std::string&, bool) {};
    std::function<void(const std::string& xpub)> unlisten = [](const std::string&) {};
    std::function<void(const std::string& peer)> dropSession = [](const std::string&) {};
    std::function<QCoro::Task<void>()> afterClose;
    std::function<QCoro::Task<void>()> refreshContacts;
    std::function<void()> notify = [] {};
    std::function<void(const std::string& peer)> forgetPeerFc = [](const std::string&) {};
    // The generation of the opened state: it rises when a container closes.
    std::function<std::int64_t()> generation = [] { return std::int64_t{0}; };
    std::function<std::int64_t()> now;
    std::function<void(const std::string&)> note = [](const std::string&) {};
    // Kept first contacts: the next retry round asked for at a time (the
    // pairing side's own timer when unset), and the secure store that holds
    // the cut before which kept ones count as forgotten.
    std::function<void(std::int64_t at)> firstDueAt;
    std::function<QCoro::Task<std::optional<std::string>>(std::string key)> readSecure;
    std::function<QCoro::Task<void>(std::string key, std::string value)> writeSecure;
    // The retry rounds: the receive path a kept frame goes through again (as
    // a relay frame tagged "firstcontact"), and whether a wipe has begun.
    std::function<QCoro::Task<void>(std::string cipher, Reach reached)> receiveAgain;
    std::function<bool()> wiping = [] { return false; };
    std::function<bool()> quiet = [] { return false; };
};

// The pause before try n + 1 of a kept first contact after n failed ones:
// 2^min(n, 9) minutes, at most 360 minutes.
std::int64_t firstRetryGap(std::int64_t tries);
inline constexpr std::int64_t kFirstKeptLifeMs = 1'209'600'000;  // 14 days
inline constexpr std::int64_t kFirstKeptTriesMax = 12;

// The first retry of a kept first contact comes a minute after it was kept.
inline constexpr std::int64_t kFirstKeptRetryMs = 60'000;

// The seed of a pair that an invite answer brings: the envelope's address
// seed, vouched for by the sender's face signature when it names an Ed25519
// key. None for every other envelope.
std::optional<Bytes> inviteOpenerSeed(const wire::UnwrappedMessage& env, std::span<const std::uint8_t> identityKey,
                                      const std::string& inviteId);
// The id of the invite of `ident` whose prekeys a message names, if any.
std::optional<std::string> inviteOnKeys(RowSql& db, std::int64_t ident, const LsPreKeyMessageInfo& info);

class AppStatePairing {
public:
    PairingPorts ports;
    FirstOpens firstOpens;

    // Files a prekey message no session opened. Answers the peer and where
    // the arrival went, none when nothing opened; throws FirstRefused for a
    // refused first contact, and lets other errors go on (keeping the opened
    // form for the next try).
    QCoro::Task<std::optional<BackPaired>> backPairFromCipher(std::string cipher, Reach reached,
                                                              std::optional<InviteAnswer> v4 = std::nullopt);

    struct Opened {
        wire::UnwrappedMessage env;
        std::string veskId;
        std::string plain;
    };
    QCoro::Task<std::optional<Opened>> openFirst(std::string cipher, std::optional<InviteAnswer> v4);
    // Whether the cipher was made for the prekeys of one of my invites.
    QCoro::Task<bool> onInviteKeys(std::string cipher);
    // The invite of the app's Signal identity whose prekeys the cipher names.
    QCoro::Task<std::optional<InviteAnswer>> inviteAnswerOf(std::string cipher);
    // Keeps a first contact whose opened form is held for the retry rounds;
    // false when none is held, or the table has no room for it ("full").
    // The peer column stays empty for a peer the router sends to the vault.
    QCoro::Task<bool> keepFirst(std::string hash, std::string cipher, Reach reached);
    // Forgets the kept first contact of one cipher in `db`.
    QCoro::Task<void> forgetFirst(VeskDb& db, std::string hash);
    // Forgets every kept first contact (live and open vault) and sets the cut
    // time, so that a vault shut meanwhile drops its older ones when it opens.
    QCoro::Task<void> forgetAllFirst();
    // Forgets the kept first contacts of `db` older than the cut time.
    QCoro::Task<void> trimFirstIn(VeskDb& db);

    // Runs retry rounds over the kept first contacts until none is asked
    // for; `all` tries every kept frame at once, due or not.
    QCoro::Task<void> retryFirsts(bool all = false);
    // Brings the next round forward to `at`.
    void firstDueAt(std::int64_t at);
    // Through the port when one is set.
    void askRoundAt(std::int64_t at);

    // Stores a session record under `veskId`, with `also` in the same transaction.
    QCoro::Task<void> keepOpenedSession(std::string veskId, LsBytes record, AlsoInTx also = {});

private:
    QCoro::Task<std::optional<BackPaired>> backPairOpened(FirstOpen& open, Reach reached);
    QCoro::Task<void> dropPending();
    QCoro::Task<bool> hiddenKeyDiffers(const std::string& veskId, const wire::UnwrappedMessage& env);
    QCoro::Task<std::optional<std::string>> refileFirstContact(std::string veskId);
    QCoro::Task<bool> saidHeldHere(std::string id, VeskDb* db);
    void noteFail(const std::string& reason);
    SignalSession& signal();

    QCoro::Task<void> firstRounds();
    QCoro::Task<void> firstRound(bool all);
    QCoro::Task<std::optional<std::int64_t>> firstRoundIn(VeskDb& db, bool all);

    std::set<std::string> inHand_;
    bool firstRunning_ = false, firstAgainAll_ = false;
    Timer firstTimer_;
    std::int64_t firstTimerAt_ = 0;
};

}  // namespace zenfa
