// Blocks, tombs, seats and held names across the everyday database and the
// vault. A blocked contact or key is refused wherever the user can see it;
// a "not them" removal leaves the tomb of a name and lets the person's group
// seats go; a name bound to one key goes to another only when its hold
// allows. While the vault is shut the vault router's marks keep the vault's
// blocks and tombs in force, and the work queued meanwhile ("tombs_gone",
// "seats_gone") is applied when the vault opens.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/db/rows/block_rows.h"
#include "app/db/rows/contact_rows.h"

namespace zenfa {

class Session;
namespace vault {
class VaultRouter;
}
class VeskDb;

// What these rules read and change of the vault router.
struct RouterMarks {
    std::function<bool(const std::string& id)> blocks;   // the blocked flag of a hidden-chat card
    std::function<bool(const std::string& id)> keeps;    // a hidden-chat card, member card or let-go mark
    std::function<bool(const std::string& key)> keyBlocked;
    std::function<bool(const std::string& id)> tombed;      // any tomb mark
    std::function<bool(const std::string& id)> tombedLive;  // a tomb mark of the current vault
    std::function<bool()> vaultExists;                      // the router knows the vault's public key
    std::function<QCoro::Task<>(std::string key, bool on)> markKey;
    std::function<QCoro::Task<>(std::string id, bool on)> markTomb;
    std::function<QCoro::Task<>(std::string id)> queueTombGone;
    std::function<QCoro::Task<std::vector<std::string>>()> tombsGone;
    std::function<QCoro::Task<>()> clearTombsGone;
    std::function<QCoro::Task<>(std::string id, std::string key)> queueSeatGone;
    std::function<QCoro::Task<std::vector<std::pair<std::string, std::string>>>()> seatsGone;
    std::function<QCoro::Task<>()> clearSeatsGone;
    std::function<QCoro::Task<>(std::vector<std::string> keys, std::vector<std::string> tombs)> remark;
};
RouterMarks routerMarksOf(vault::VaultRouter& router);

struct BlockingHooks {
    std::function<bool()> quiet;
    std::function<std::shared_ptr<const Session>()> session;
    std::function<VeskDb*()> everyday;
    std::function<VeskDb*()> openVault;
    RouterMarks router;
    // The side steps of blocking, unblocking and giving a name back.
    std::function<void(const std::string& peer)> ownBlockHere;
    std::function<QCoro::Task<>(std::string peer)> dropHellosOf;
    std::function<QCoro::Task<>(std::string peer)> recardBlock;
    std::function<void(const std::string& peer)> bumpChatRev;
    std::function<QCoro::Task<>(std::string peer)> relayDrop;
    std::function<void(const std::string& peer)> clearNotifications;
    std::function<QCoro::Task<>(std::string peer)> subscribePeer;
    std::function<QCoro::Task<>()> refreshContacts;
    std::function<void()> photoSweep;
    std::function<void()> notify;
    // The Signal session's key of a peer, and its stored session and identity gone (in the peer's address queue).
    std::function<QCoro::Task<std::optional<std::string>>(std::string peer)> peerXPubOf;
    std::function<QCoro::Task<>(std::string peer)> forgetSignal;
    std::function<QCoro::Task<>(std::string peer)> forgetDevices;
    std::function<QCoro::Task<>(std::string peer)> deleteConversation;
    std::function<std::optional<std::string>(const std::string& key)> keyPeerOf;
    std::function<void(const std::string& key)> dropKeyPeer;
    std::function<void(std::int64_t ident, const std::string& key)> unsubscribe;
    std::function<std::int64_t(const std::string& peer)> identOfPeer;
    std::function<QCoro::Task<>(std::string peer)> forgetPeerFc;
    std::function<void(const std::string&)> note;
};

class Blocking {
public:
    explicit Blocking(BlockingHooks hooks) : hooks_(std::move(hooks)) {}
    // The hooks, for the joins that fill what the maker could not reach.
    BlockingHooks& hooks() { return hooks_; }

    QCoro::Task<> block(std::string peer);
    QCoro::Task<> unblock(std::string peer);
    QCoro::Task<> unblockKey(std::string key);
    QCoro::Task<std::vector<BlockedKey>> blockedKeys();
    QCoro::Task<std::vector<std::pair<std::string, std::optional<std::string>>>> blockedContacts();
    QCoro::Task<bool> blockedAnywhere(std::string peer);
    QCoro::Task<bool> keyBlockedHere(std::string key);

    QCoro::Task<bool> tombedIn(std::vector<VeskDb*> dbs, std::string peer);
    QCoro::Task<bool> tombedArriving(std::string peer);
    QCoro::Task<bool> tombed(std::string peer);
    QCoro::Task<> untomb(std::string peer);
    QCoro::Task<> untombShut(std::string peer);

    QCoro::Task<bool> seated(std::string peer);
    QCoro::Task<> seatsGoElsewhere(const Session& session, std::string peer, std::string key, bool hidden);

    QCoro::Task<NameHold> nameHold(std::string peer, std::optional<RowMap> row);
    QCoro::Task<bool> nameFree(std::string peer, std::optional<RowMap> row);
    QCoro::Task<> releaseName(std::string peer);

    QCoro::Task<> marksAtOpen(VeskDb& db);

private:
    void note(const std::string& text) const;
    std::vector<VeskDb*> seenDbs() const;
    bool quiet() const { return hooks_.quiet && hooks_.quiet(); }

    BlockingHooks hooks_;
};

}  // namespace zenfa
