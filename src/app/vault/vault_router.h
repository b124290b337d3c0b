// The vault router: what the everyday side knows about the hidden-chat vault
// while the vault's own database is shut.
//
// It keeps, in the everyday database, a card for every hidden chat, marks of
// keys blocked and peers let go inside the vault, the vault's public seal key
// and an inbox of arrivals sealed to that key. From them it answers, without
// opening the vault, where an arrival goes and whether a key or peer is
// blocked or let go there. Every write reloads the router before it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/db/db_access.h"
#include "app/db/vesk_db.h"
#include "app/vault/router_card.h"
#include "core/sql/value.h"

namespace zenfa::vault {

// The vault cannot do this now ("no vault here", "vault open: count", ...).
class VaultStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where an arrival goes.
enum class RouteTo { everyday, vault, sealed, dropped };

// One opened inbox entry.
struct Unsealed {
    std::string from;
    std::string wire;
    bool fromBackPair = false;
    std::int64_t at = 0;
    bool resend = false;
    std::optional<std::int64_t> resendSince;
    std::optional<std::int64_t> wrappedAt;
    std::optional<std::pair<std::int64_t, std::int64_t>> reached;
    bool keyChanged = false;
    std::optional<std::string> receiptUid;
    std::optional<std::string> blockedUid;
    std::optional<std::string> deviceTag;
    bool fromDevice = false;
    bool operator==(const Unsealed&) const = default;
};

// The record's JSON text in its fixed key order.
std::string unsealedText(const Unsealed& record);
// Reads an opened Base64 text; none when it is not a well-formed record.
std::optional<Unsealed> readUnsealed(const std::optional<std::string>& base64);

// Seals and opens inbox rows.
class VaultSeal {
public:
    virtual ~VaultSeal() = default;
    virtual std::optional<std::string> seal(const std::string& publicKey, const std::string& base64) = 0;
    virtual std::vector<std::optional<std::string>> openMany(const std::string& privateKey,
                                                             const std::vector<std::string>& sealed) = 0;
};

// Through the engine.
class EngineSeal final : public VaultSeal {
public:
    std::optional<std::string> seal(const std::string& publicKey, const std::string& base64) override;
    std::vector<std::optional<std::string>> openMany(const std::string& privateKey,
                                                     const std::vector<std::string>& sealed) override;
};

// For routers that only read: nothing is sealed, everything opens as none.
class NoSeal final : public VaultSeal {
public:
    std::optional<std::string> seal(const std::string&, const std::string&) override { return std::nullopt; }
    std::vector<std::optional<std::string>> openMany(const std::string&, const std::vector<std::string>& sealed) override {
        return std::vector<std::optional<std::string>>(sealed.size());
    }
};

struct InboxSize {
    std::int64_t id = 0;
    std::int64_t size = 0;
    std::optional<std::int64_t> part;
};

// The three router tables of one database, opened lazily.
class SqlRouterStore {
public:
    using Open = std::function<QCoro::Task<DbHandle>()>;
    explicit SqlRouterStore(Open open) : open_(std::move(open)) {}

    QCoro::Task<sql::Rows> hidden();
    QCoro::Task<void> putHidden(std::string chatId, std::string kind, std::string card, std::int64_t at);
    QCoro::Task<void> deleteHidden(std::string chatId);
    QCoro::Task<std::optional<std::string>> meta(std::string k);
    QCoro::Task<void> putMeta(std::string k, std::optional<std::string> v);
    QCoro::Task<void> inboxAdd(std::optional<std::string> uid, std::optional<std::int64_t> part, Bytes sealed,
                               std::int64_t at);
    QCoro::Task<bool> inboxHas(std::string uid, std::optional<std::int64_t> part);
    QCoro::Task<std::int64_t> inboxParts(std::string uid);
    QCoro::Task<std::int64_t> inboxCount();
    QCoro::Task<std::vector<InboxSize>> inboxSizes();
    QCoro::Task<sql::Rows> inboxOldest(std::int64_t after);
    QCoro::Task<void> inboxDelete(std::int64_t id);
    QCoro::Task<void> inboxClear();

private:
    QCoro::Task<DbHandle> db();
    Open open_;
};

class VaultRouter {
public:
    using HiddenChat = std::pair<std::string, bool>;  // chat id, is a group

    static constexpr std::int64_t kMaxRows = 5'000;
    static constexpr std::int64_t kMaxBytes = 104'857'600;

    VaultRouter(std::shared_ptr<SqlRouterStore> store, std::shared_ptr<VaultSeal> sealer);

    SqlRouterStore& store() { return *store_; }

    QCoro::Task<void> load();
    // chat id -> (kind "peer" or "group", card text)
    QCoro::Task<void> recard(std::map<std::string, std::pair<std::string, std::string>> cards);
    QCoro::Task<void> unlist(std::vector<std::string> ids);
    // Ends ("mv"/"bk" removed) or starts (`key` set to `value`) a move mark.
    QCoro::Task<void> flag(std::string chatId, std::optional<std::string> key = std::nullopt,
                           std::vector<std::string> value = {});

    const std::vector<PendingMove>& pending() const { return pendingMoves_; }
    std::optional<RouterCard> cardOf(const std::string& id) const;
    bool blocks(const std::string& id) const;
    bool keeps(const std::string& id) const;
    std::set<std::string> ids() const;
    std::vector<HiddenChat> hiddenChats() const;
    std::map<std::string, HiddenDevices> hiddenDevices() const;
    std::optional<std::string> hiddenByIdentity(const std::string& identityKey) const;
    bool hidesKey(const std::string& key) const;
    std::map<std::string, std::string> listenFor() const;
    bool marksUnread() const;
    bool knowsGroup(const std::string& id) const { return groups_.count(id) > 0; }
    bool knowsPeer(const std::string& id) const { return peers_.count(id) > 0; }

    const std::optional<std::string>& publicKey() const { return publicKey_; }
    bool loaded() const { return loaded_; }
    bool sealedWaiting() const { return sealedWaiting_; }
    std::int64_t sealCount() const { return sealCount_; }

    // Arrivals and the sealed inbox.
    RouteTo route(const std::string& peer, const std::optional<std::string>& group,
                  const std::function<bool(const std::string&)>& isHidden, bool open) const;
    QCoro::Task<bool> seal(Unsealed record, std::optional<std::string> uid, std::optional<std::int64_t> part,
                           bool keep = false);
    QCoro::Task<bool> sealedHas(std::string uid, std::optional<std::int64_t> part);
    QCoro::Task<std::int64_t> sealedParts(std::string uid);
    QCoro::Task<std::vector<std::pair<std::int64_t, std::optional<Unsealed>>>> openOldest(std::string privateKey,
                                                                                          std::int64_t after);
    QCoro::Task<void> start(std::string publicKey);

    // Marks, forgetting and retiring.
    QCoro::Task<void> markKey(std::string key, bool on);
    QCoro::Task<void> markTomb(std::string peer, bool on);
    bool keyBlocked(const std::string& key) const;
    bool keyBlockedUnseen(const std::string& key, bool vaultOpen) const;
    bool tombed(const std::string& peer) const { return tombs_.count(peer) > 0; }
    bool tombedLive(const std::string& peer) const { return tombs_.count(peer) > 0 && !goneTombs_.count(peer); }
    QCoro::Task<void> remark(std::vector<std::string> keys, std::vector<std::string> tombs);
    QCoro::Task<void> queueTombGone(std::string peer);
    QCoro::Task<std::vector<std::string>> tombsGone();
    QCoro::Task<void> clearTombsGone();
    QCoro::Task<void> queueSeatGone(std::string peer, std::string key);
    QCoro::Task<std::vector<std::pair<std::string, std::string>>> seatsGone();
    QCoro::Task<void> clearSeatsGone();
    QCoro::Task<void> forget();
    QCoro::Task<void> retire();

private:
    QCoro::Task<void> mark(std::string id, std::string kind, bool on);
    QCoro::Task<bool> trim();
    // The inbox keeps a keyed tag of a uid, never the uid itself.
    QCoro::Task<std::optional<std::string>> tagOf(std::optional<std::string> uid, bool make);
    QCoro::Task<void> endKeys();
    // Drops both queues and the waiting flag, then reloads.
    QCoro::Task<void> dropQueues();

    std::shared_ptr<SqlRouterStore> store_;
    std::shared_ptr<VaultSeal> sealer_;
    std::map<std::string, RouterCard> peers_;
    std::map<std::string, std::vector<RouterCard>> groups_;
    std::map<std::string, RouterCard> members_;
    std::set<std::string> gonePeers_, goneGroups_;
    std::set<std::string> keyMarks_, goneKeyMarks_;
    std::set<std::string> tombs_, goneTombs_;
    std::vector<PendingMove> pendingMoves_;
    std::optional<std::string> publicKey_;
    bool loaded_ = false;
    bool sealedWaiting_ = false;
    std::int64_t sealCount_ = 0;
};

// The vault's private seal key kept in the given store ("priv"), or none.
QCoro::Task<std::optional<std::string>> sealKeyIn(SqlRouterStore& store);
// A store over one database object.
std::shared_ptr<SqlRouterStore> storeOver(VeskDb& db);
// A key as the marks keep it: trimmed and in lower case.
std::string markKeyText(const std::string& key);

}  // namespace zenfa::vault
