// Chat-level actions on a contact: archive and mute, deleting a
// conversation with what hangs on it, introducing two contacts to each other,
// filing an introduction that arrives, and "not them": removing a contact and
// blocking its key, after which only a link or code the user adds takes its
// words again. Screens call these; the arrivals step calls `applyIntro`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/db/rows/contact_rows.h"
#include "core/wire/side_frames.h"

namespace zenfa {

class Session;
class VeskDb;

struct IntroSent {
    bool toFirst = false, toSecond = false;
    bool operator==(const IntroSent&) const = default;
};

// The shape of an introduced id: three words joined by "-", or 16 lower-case
// hex digits (the wire shape of ids).
bool introIdShaped(const std::string& id);

struct ChatUpkeepHooks {
    std::function<bool()> quiet;
    std::function<std::shared_ptr<const Session>()> session;
    std::function<VeskDb*()> everyday;
    std::function<QCoro::Task<>()> refreshContacts;
    std::function<void()> notify;
    // Deleting a conversation.
    std::function<void(const std::string& peer)> dropChatDraft;
    std::function<QCoro::Task<std::set<std::string>>(std::string peer)> hellosKeysOf;
    std::function<QCoro::Task<>(std::set<std::string> keys)> dropHellos;
    std::function<QCoro::Task<>(std::string peer)> forgetDevices;
    std::function<void(const std::string& peer, const std::set<std::string>& tags)> clearNotifications;
    std::function<QCoro::Task<>(VeskDb& db, std::string peer)> dropPhotosOf;
    std::function<void()> photoSweep;
    std::function<void(const std::string& peer)> forgetPairSeen;
    std::function<void()> ownPass;
    // Introductions.
    std::function<QCoro::Task<bool>(std::string peer)> blockedAnywhere;
    std::function<QCoro::Task<bool>(std::string peer)> keyHeld;
    // The database that owns the peer's row (the open vault when its chat is hidden there).
    std::function<VeskDb&(const std::string& peer)> ownerOf;
    std::function<QCoro::Task<std::optional<std::string>>(std::string peer)> peerXPubOf;
    std::function<QCoro::Task<std::optional<std::string>>(std::string peer)> peerFcFor;
    // Sends an envelope with an empty text and the card; true when it went.
    std::function<QCoro::Task<bool>(std::string peer, wire::IntroFrame card)> sendIntro;
    std::function<std::string()> ownId;
    std::function<bool(VeskDb& db)> acceptIntros;
    std::function<bool(const wire::IntroFrame& frame)> devCardClaim;
    std::function<QCoro::Task<bool>(std::string key)> keyBlockedHere;
    // The introduced id's arrivals go to the everyday chats.
    std::function<bool(const std::string& id)> routesEveryday;
    // The seat id the groups part gives (a key-derived id when the name is bound elsewhere or tombed).
    std::function<QCoro::Task<std::optional<std::string>>(VeskDb& db, std::string id, std::string key)> seatOf;
    std::function<bool(VeskDb& db)> isEveryday;
    std::function<QCoro::Task<>(std::string id)> subscribePeer;
    std::function<void(const std::string& key, const std::string& id)> listenHidden;
    std::function<void(const std::string& id)> wantHeal;
    std::function<QCoro::Task<bool>(std::string id, bool want)> sendBundleCtl;
    // "Not them".
    std::function<bool()> signalOpen;
    std::function<QCoro::Task<std::optional<std::string>>(std::string peer)> relayKeyOf;
    std::function<QCoro::Task<std::set<std::string>>(std::string peer, std::vector<std::string> keys)> hellosKeysWith;
    // Runs `work` in the peer's per-address Signal queue (directly in the quiet container).
    std::function<QCoro::Task<std::optional<std::vector<std::string>>>(
        std::string peer, std::function<QCoro::Task<std::optional<std::vector<std::string>>>()> work)>
        serial;
    std::function<QCoro::Task<>(std::string peer)> forgetDevicesAndSessions;
    std::function<QCoro::Task<>(std::string peer)> forgetSignal;
    std::function<QCoro::Task<>(std::int64_t ident, std::string relayKey)> letHeldDrop;
    std::function<std::int64_t(const std::string& peer)> identOfPeer;
    std::function<void(const std::string& uid)> clearMessageNotification;
    std::function<std::optional<std::string>(const std::string& key)> keyPeerOf;
    std::function<void(const std::string& key)> dropKeyPeer;
    std::function<void(std::int64_t ident, const std::string& key)> unsubscribe;
    std::function<void(const std::string& peer)> forgetPeers;
    // A hidden chat's card goes and the router marks its key and tomb (in the vault's queue).
    std::function<QCoro::Task<>(std::string peer, std::string key)> hiddenGone;
    std::function<QCoro::Task<>(const Session& session, std::string peer, std::string key, bool hidden)>
        seatsGoElsewhere;
    std::function<QCoro::Task<>(std::shared_ptr<const Session> session)> rebuildSession;
    std::function<void(VeskDb& vault)> tidy;
    std::function<void(const std::string& peer)> bumpChatRev;
    std::function<QCoro::Task<>()> refreshGroups;
    std::function<void(const std::string&)> note;
};

class ChatUpkeep {
public:
    explicit ChatUpkeep(ChatUpkeepHooks hooks) : hooks_(std::move(hooks)) {}
    // The hooks, for the joins that fill what the maker could not reach.
    ChatUpkeepHooks& hooks() { return hooks_; }

    QCoro::Task<> archive(std::string peer, bool on);
    QCoro::Task<> mute(std::string peer, bool on);
    QCoro::Task<> deleteConversation(std::string peer);
    QCoro::Task<IntroSent> introduce(std::string first, std::string second, std::string note);
    QCoro::Task<std::optional<wire::IntroFrame>> introCardFor(std::string peer, std::optional<std::string> note);
    QCoro::Task<> applyIntro(std::string sender, wire::IntroFrame frame, VeskDb& db, std::int64_t at);
    // Removes a contact that is not who it seemed and blocks the key its chat
    // was shown with; true when it was removed.
    QCoro::Task<bool> notThem(std::string peer, std::string key);
    const std::set<std::string>& notThemRunning() const { return notThemRunning_; }

private:
    void note(const std::string& text) const;
    bool quiet() const { return hooks_.quiet && hooks_.quiet(); }

    QCoro::Task<bool> removeNotThem(std::shared_ptr<const Session> session, std::string peer, std::string key,
                                    std::vector<std::string> keys, bool hidden);

    ChatUpkeepHooks hooks_;
    std::set<std::string> notThemRunning_;
};

}  // namespace zenfa
