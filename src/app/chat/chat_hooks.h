// What an open one-to-one conversation reaches outside itself: the data
// view, the chat revisions, the send claims, the link state, sealing and the
// route. Each is a replaceable function so that tests can script them and the
// boot can wire the real ones (`chatHooksFor`).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>

#include "app/chat/dev_opening.h"
#include "app/files/app_state_files.h"
#include "app/send/send_ports.h"
#include "core/wire/envelope.h"

namespace zenfa {

class AppState;
class Session;

// One sealed text handed to the route.
struct RouteAsk {
    std::string peer;
    std::string onion;        // "" when unknown
    std::string xPubHint;     // the key the page was opened with, "" when unknown
    std::string cipher;
    std::int32_t ident = 0;
    std::optional<std::string> uid;
    bool backPaired = false;
};

struct ChatHooks {
    std::function<std::shared_ptr<const Session>()> session;
    // The chat's revision: moves on every change of the chat.
    std::function<std::int64_t(const std::string& chat)> chatRev = [](const std::string&) { return 0; };
    std::function<void(const std::string& chat)> chatChanged = [](const std::string&) {};
    // One sender per message uid.
    std::function<bool(const std::string& uid)> claimSend = [](const std::string&) { return true; };
    std::function<void(const std::string& uid)> releaseSend = [](const std::string&) {};
    std::function<bool(const std::string& uid)> claimed = [](const std::string&) { return false; };
    // The chat on screen, for the receive side.
    std::function<void(const std::string& chat)> claimChat = [](const std::string&) {};
    std::function<void(const std::string& chat)> releaseChat = [](const std::string&) {};
    // The network link can carry a send now.
    std::function<bool()> linkUp = [] { return false; };
    // The live container keeps messages and sends nothing.
    std::function<bool()> quiet = [] { return false; };
    // Outgoing traffic of the everyday container is held.
    std::function<bool()> everydayHeld = [] { return false; };
    std::function<QCoro::Task<bool>(std::string peer)> blockedAnywhere;
    std::function<QCoro::Task<bool>(std::string peer)> hasSession;
    // Grinds the proof-of-work nonce of a text on a worker.
    std::function<QCoro::Task<std::int64_t>(std::string text)> grind;
    std::function<std::optional<wire::SenderInfo>()> sender = [] { return std::optional<wire::SenderInfo>(); };
    std::function<QCoro::Task<SealedFor>(std::string peer, std::string envelope)> seal;
    // Routes a sealed text once the link is up; answers a result word.
    std::function<QCoro::Task<std::string>(RouteAsk ask)> route;
    // Side frames that tell the peer of a change to a message; each queues
    // the frame and sends it when it can ("" as the reaction takes one back).
    std::function<QCoro::Task<void>(std::string peer, std::string uid, std::string emoji)> reactFrame;
    std::function<QCoro::Task<void>(std::string peer, std::string uid, std::string text)> editFrame;
    std::function<QCoro::Task<void>(std::string peer, std::string uid)> unsendFrame;
    std::function<QCoro::Task<void>(std::string peer, std::string uid, bool pinned)> pinFrame;
    // Whole-chat changes; without them the page writes the contact row itself.
    std::function<QCoro::Task<void>(std::string peer, bool on)> muteChat;
    std::function<QCoro::Task<void>(std::string peer, bool on)> archiveChat;
    std::function<QCoro::Task<void>(std::string peer)> blockPeer;
    std::function<QCoro::Task<void>(std::string peer)> unblockPeer;
    // The answers to a contact request beyond the contact row: after the row
    // is written as accepted, the hello answered, the acknowledgement sent and
    // the held messages let in; declining with its notifications cleared.
    // Without them the page only writes the contact row.
    std::function<QCoro::Task<void>(std::string peer)> afterAccept;
    std::function<QCoro::Task<void>(std::string peer)> declineRequest;
    // The chat list lines changed.
    std::function<void()> refreshContacts = [] {};
    std::function<std::string()> newUid;

    // ---- read marks and burns ----
    // The app lock holds the app locked.
    std::function<bool()> locked = [] { return false; };
    std::function<void(const std::string& chat)> clearNotificationsFor = [](const std::string&) {};
    // A media send of that uid still runs; its progress line ends.
    std::function<bool(const std::string& uid)> mediaInflight = [](const std::string&) { return false; };
    std::function<void(const std::string& uid)> mediaProgressEnd = [](const std::string&) {};
    // A light haptic tap (rows burnt while watched).
    std::function<void()> burnTap = [] {};

    // ---- keys ----
    // Accepts the peer's new key beyond the contact row: the send side lets
    // what was held go, the lists refresh. Without it the page writes the row.
    std::function<QCoro::Task<void>(std::string peer)> acceptNewKey;
    // Lifts a heal hold and lets the outbox drain; without it the row alone.
    std::function<QCoro::Task<void>(std::string peer)> releaseHealHold;
    std::function<QCoro::Task<void>()> drainOutbox;
    // Sends the acceptance acknowledgement again; not joined yet, so without
    // it the retry only reads the mark again.
    std::function<QCoro::Task<void>(std::string peer)> retryAck;
    // The moment of the chat's post-quantum session restart, none before one.
    std::function<QCoro::Task<std::optional<std::int64_t>>(std::string peer)> pqLineAt;
    // Sends wait until the peer's app is updated after a restore.
    std::function<QCoro::Task<bool>(std::string peer)> pausedForUpdate;
    // The hello wait of a peer on an older app: suggest updating (from when), the chat waits.
    struct HelloWaitOf {
        bool update = false;
        std::optional<std::int64_t> updateAt;
        bool waits = false;
        bool operator==(const HelloWaitOf&) const = default;
    };
    std::function<QCoro::Task<HelloWaitOf>(std::string peer)> helloWaitOf;
    // The send mode: "private" goes over Tor, any other word may go direct.
    std::function<std::string()> sendMode = [] { return std::string("private"); };
    // The own key-agreement public key of the session ("" when unknown).
    std::function<std::string()> ownXPub = [] { return std::string(); };

    // ---- the developer chat ----
    // The developer chat's line of the chat lists, when there is one.
    std::function<std::optional<DevRow>()> devShown = [] { return std::optional<DevRow>(); };
    // Starts the developer chat: checks the pinned key and begins its lane.
    // Without it no start succeeds, so nothing is sent there.
    DevOpening::Begin devBegin;
    // The tap of a failed start: heavy for a failed key check, else light.
    std::function<void(bool heavy)> devTap = [](bool) {};
    // A file of an incoming message that is not here yet: its wait, and the
    // fetch started or paused by the user.
    std::function<std::optional<FileWait>(const std::string& uid)> fileWaitOf = [](const std::string&) {
        return std::optional<FileWait>();
    };
    std::function<QCoro::Task<void>(std::string uid)> downloadNow;
    std::function<QCoro::Task<void>(std::string uid)> pauseDownload;
    // Whether the network costs nothing per byte now.
    std::function<bool()> unmetered = [] { return true; };

    // ---- screen capture ----
    // The chat lists' line says the chat blocks screenshots.
    std::function<bool(const std::string& peer)> shotsBlocksChat = [](const std::string&) { return false; };
    // Adds (true) or removes (false) one hold on the window's secure state.
    std::function<void(bool on)> forceSecure = [](bool) {};
    std::function<bool()> windowSecure = [] { return false; };
    // The computer build: no screenshot rule can hold here.
    bool desktop = true;
    // How long the wire step waits for the link, and how often it looks.
    std::int64_t linkWaitMs = 300'000;
    std::int64_t linkPollMs = 400;
};

// The hooks over a running application state: its outbox, route and send ports.
ChatHooks chatHooksFor(AppState& state);
// Owed accept acks go with every outbox pass, after the side frames.
void joinAcceptAcks(AppState& state);

// A step of the page on one peer: the app's own when the page is joined to
// it (`joined` set), else `alone`, the database write the page makes itself.
using PeerStep = std::function<QCoro::Task<void>(std::string peer)>;
QCoro::Task<void> joinedOr(PeerStep joined, std::string peer, PeerStep alone);
// Drains the outbox when the page is joined to the send pipeline.
QCoro::Task<void> drainJoined(const ChatHooks& hooks);

}  // namespace zenfa
