// Peers on older app versions: a peer added by a link that carries no
// version-4 invite to answer cannot start a session until it answers a hello
// of ours. Such a peer is noted as an "old" row of `hellos` (identity 0, the
// peer's identity key text) and owed hellos on a widening schedule until a
// session exists; the chat screens ask whether a chat waits for the peer and
// when to suggest that it update its app.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/db/db_access.h"
#include "app/db/rows/row_sql.h"

namespace zenfa {

inline constexpr std::int64_t kOldPeerSuggestMs = 600'000;
inline const std::string kNoInviteId(32, '0');

// When the next hello to a noted peer is due: the first of 10 minutes, 1, 3
// and 6 hours after the note that lies after the last hello, then every 12
// hours, and every 24 hours once the last hello lies 7 days after the note.
std::int64_t oldPeerHelloDue(std::int64_t at, std::int64_t last);

struct HelloWait {
    bool update = false;                 // suggest that the peer update its app
    std::optional<std::int64_t> updateAt;  // when `update` turns true
    bool waits = false;                  // the chat waits for the peer's hello
    bool operator==(const HelloWait&) const = default;
};

// A group member as the update test sees it.
struct MemberFacts {
    std::string id;
    std::optional<std::int64_t> joinedAt;
    bool session = false;       // a Signal session with it exists
    bool rosterInvite = false;  // `roster_invites` holds a row with it as member
    bool blocked = false;
    std::optional<std::string> caps;  // none without a contact row
};
// The members who still show no sign of a newer app (the user, "dev:" ids,
// members who joined less than 10 minutes ago and any with a session, a
// roster invite, a block or capability words are left out).
std::vector<std::string> membersWaitingForUpdate(const std::vector<MemberFacts>& members,
                                                 const std::set<std::string>& own, std::int64_t myJoinedAt,
                                                 std::int64_t now);

struct OldPeerHooks {
    std::function<std::int64_t()> now;
    std::function<bool()> quiet;
    std::function<bool()> signalOpen;
    std::function<QCoro::Task<DbHandle>()> liveDb;
    std::function<QCoro::Task<bool>(std::string contactId)> hasSessionWith;
    // Spends a one-time invite of identity 0 when it still exists.
    std::function<QCoro::Task<>(std::string inviteId)> spendInvite;
    // Stops the engine listening on an outgoing hello's invite.
    std::function<void(std::string inviteId)> unsubscribeInvite;
    std::function<void(const std::string& peer)> clearWaitMarks;
    std::function<void(const std::string& peer)> bumpChatRev;
    std::function<void()> notify;
    std::function<QCoro::Task<>()> drainOutbox;
    std::function<void(const std::string&)> note;
};

class OldPeers {
public:
    explicit OldPeers(OldPeerHooks hooks) : hooks_(std::move(hooks)) {}

    QCoro::Task<> noteOldPeer(std::string peerKey, std::string fc, bool classic);
    // Queues the due hellos; errors end the hello pass that runs it.
    QCoro::Task<> oweOldPeerHellos(DbHandle db, std::int64_t now);
    QCoro::Task<> dropOlderHellosOut(DbHandle db, std::string peerKey);
    QCoro::Task<> helloAnswered(std::string peer);
    QCoro::Task<HelloWait> helloWaitOf(std::string peer);

private:
    std::int64_t now() const;
    void note(const std::string& text) const;
    QCoro::Task<HelloWait> waitOf(std::string peer);

    OldPeerHooks hooks_;
};

}  // namespace zenfa
