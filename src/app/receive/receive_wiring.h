// What the receive pipeline needs from the parts of the application around
// it. The application state installs these when it wires its extensions;
// a tagged road without an owner makes its frames come again (and, past the
// try limit, be set aside), never a fake success.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/receive/shield_support.h"
#include "core/wire/envelope.h"
#include "core/wire/send_order.h"

namespace zenfa {

class VeskDb;
class SignalSession;
struct BannerNote;
struct MessageNotice;

// Where an arrival went.
enum class RouteTo { everyday, vault, sealed, dropped };
std::string routeText(RouteTo route);  // "RouteTo.everyday", ...
inline bool routeCounts(RouteTo route) { return route == RouteTo::everyday || route == RouteTo::vault; }

// The databases arrivals go into: the live container's and, while the
// hidden-chat vault is open beside it, the vault's.
struct ReceiveDbs {
    VeskDb* live = nullptr;
    VeskDb* vault = nullptr;
};

using Reach = std::optional<wire::Reached>;
using FullShelves = std::map<std::string, std::set<std::string>>;

// A frame handed to the part that owns its relay tag.
enum class Road { dev, device, room, roomKnock, hello, invite, bundleCtl };
struct TaggedFrame {
    Road road = Road::dev;
    std::string tag;
    std::string cipher;  // as it came (rooms and bundle controls: unpadded)
    std::string hash;
    std::int64_t epoch = 0;
    Reach reached;
    std::optional<std::int64_t> wrappedAt;
    std::function<void()> arrived;
    // Hellos: the seal key (64 characters from index 4) and the hello text.
    std::string helloKey, hello;
    // Invites: the identity number and the invite id of the tag.
    int identity = 0;
    std::string inviteId;
};

// What the pairing side made of a prekey frame it opened.
struct BackPaired {
    std::string peer;
    RouteTo route = RouteTo::dropped;
};

struct ReceiveHooks {
    std::function<ReceiveDbs()> dbs;
    // The Signal layer that opens frames; the global one when null.
    SignalSession* signal = nullptr;

    // Owners of tagged frames, by road. A handler that finishes normally has
    // filed the frame; the dev, room and bundle roads are then marked seen
    // here, the others mark and count it themselves.
    std::map<Road, std::function<QCoro::Task<void>(TaggedFrame)>> roads;
    // The pinned developer key a tag names, if any; a device tag's device.
    std::function<bool(const std::string& tag)> isDevTag = [](const std::string&) { return false; };
    std::function<bool(const std::string& tag)> isDeviceTag = [](const std::string&) { return false; };
    std::function<bool(const std::string& address)> isDevId = [](const std::string& id) {
        return id.rfind("dev:", 0) == 0;
    };
    // A parked session that claims the developer's card or key.
    std::function<bool(const std::string& address, const std::string& senderKey)> devCardClaim =
        [](const std::string&, const std::string&) { return false; };

    // This computer is a linked device of a phone.
    std::function<bool()> linkedRole = [] { return false; };

    // The vault router: whether it keeps a peer, where a chat goes, the ids it handles.
    std::function<bool(const std::string& peer)> vaultKeeps = [](const std::string&) { return false; };
    std::function<RouteTo(const std::string& peer, const std::optional<std::string>& group, bool vaultOpen)>
        route = [](const std::string&, const std::optional<std::string>&, bool) { return RouteTo::everyday; };
    std::function<std::vector<std::string>()> keptIds = [] { return std::vector<std::string>{}; };
    // Peers whose not-them run is under way.
    std::function<bool(const std::string& peer)> notThem = [](const std::string&) { return false; };

    // The pairing side. `backPair` answers nothing when it did not open the
    // frame and throws FirstRefused when it refused a first contact.
    std::function<QCoro::Task<std::optional<BackPaired>>(std::string cipher, Reach reached)> backPair;
    std::function<QCoro::Task<bool>(std::string hash, std::string cipher, Reach reached)> keepFirst;
    std::function<void(const std::string& reason)> firstFailed = [](const std::string&) {};
    // Heals of a session that could not open a frame.
    std::function<void(const std::string& peer)> healSoon = [](const std::string&) {};
    // A peer's first frame since it was paired back (anything but a need
    // frame), filed into `db`: its first-contact address is forgotten, the
    // own photo and whatever waited in the outbox go to it, and for a
    // one-to-one chat what was sent to it in the last 15 days goes again.
    std::function<void(const std::string& peer, VeskDb& db, bool oneToOne)> addedBack =
        [](const std::string&, VeskDb&, bool) {};
    std::function<bool(const std::string& cipher)> takeOpenedBefore = [](const std::string&) { return false; };

    // Delivery: a drain was noted; a receipt for a message.
    std::function<void()> noteDrain = [] {};
    std::function<QCoro::Task<void>(std::string peer, std::string uid)> sendReceipt;
    // Typing frames: one came; a message answered it.
    std::function<void(const std::string& peer, const wire::UnwrappedMessage& message)> typingCame =
        [](const std::string&, const wire::UnwrappedMessage&) {};
    std::function<void(const std::string& peer)> typingAnswered = [](const std::string&) {};
    // Screenshot words: one heard from a chat of the shut vault (sealed
    // unread), and the words of every arrival filed into a database.
    std::function<void(const std::string& peer, const wire::ShotsWord& word)> shotsHeard =
        [](const std::string&, const wire::ShotsWord&) {};
    std::function<QCoro::Task<void>(std::string peer, wire::UnwrappedMessage message, VeskDb* db)> takeShots;
    // The capability words of an arrival that did not come from an own device.
    std::function<QCoro::Task<void>(std::string peer, wire::UnwrappedMessage message, VeskDb* db)> takeCaps;
    // A one-to-one post-quantum restart ("rq") and an introduction card,
    // for the contacts layer; unset: nothing is done with them.
    std::function<QCoro::Task<void>(std::string peer, std::string rq, std::optional<std::int64_t> writtenAt)>
        takePqRestart;
    std::function<QCoro::Task<void>(std::string peer, wire::IntroFrame intro, VeskDb* db, std::int64_t at)>
        takeIntro;
    // The contact lines changed (a recovered peer, an edit).
    std::function<void()> refreshContacts = [] {};
    // After an everyday arrival, the frame goes on to the user's own devices.
    std::function<void(const std::string& peer, const wire::UnwrappedMessage& message, const std::string& wire,
                       RouteTo route)>
        ownPassOn;
    // The shown chat and its container (reading marks); none when no chat is shown.
    std::function<std::optional<std::string>()> shownChat = [] { return std::optional<std::string>{}; };
    // Whether the chat (peer id, or "group:" and the group id) is on screen
    // over `db`'s container; unset: whether it is the shown chat at all.
    std::function<bool(const std::string& chatKey, const VeskDb* db)> readingIn;
    // Announcing a new message: the group lines changed; whether the chat's
    // screenshot rule keeps its content out of notifications; the in-app
    // banner (answers whether it showed); the system notification.
    std::function<void()> refreshGroups = [] {};
    std::function<QCoro::Task<bool>(VeskDb* db, std::string peer)> shotsBlock;
    std::function<bool(const BannerNote& note, bool vault, bool request)> banner;
    std::function<QCoro::Task<void>(MessageNotice notice)> notify;
    // The developer lane: the cleaned wire of a frame from the developer
    // chat, none when the lane has no seat or refuses it.
    std::function<std::optional<std::string>(const std::string& sender, const std::string& wire)> devInFrame;
    // Seals an arrival of a hidden chat into the vault inbox while the vault is shut.
    std::function<QCoro::Task<void>(std::string sender, std::string wire)> sealIntoVault;
    // Listening: the own identity a peer knows; the vault router's hidden
    // keys (key to peer) and whether it hides a key; whether the live
    // container is quiet (the decoy side); the boot steps of the first pass
    // that other parts own (door map, pair seeds, rooms, invites, ...).
    std::function<std::int32_t(const std::string& peer)> identOfPeer = [](const std::string&) { return 0; };
    std::function<std::map<std::string, std::string>()> listenFor = [] { return std::map<std::string, std::string>{}; };
    std::function<bool(const std::string& key)> hidesKey = [](const std::string&) { return false; };
    std::function<bool()> quiet = [] { return false; };
    std::function<QCoro::Task<void>()> beforeListen;
    std::function<bool()> wipeBegun = [] { return false; };
    // Runs `step` after the next unlock, under `slot` (a later one replaces it).
    std::function<void(const std::string& slot, std::function<void()> step)> afterUnlock;
    // The user's own id (never sent receipts).
    std::function<std::string()> ownId = [] { return std::string(); };
    // The start's sweep of working files: the sharing facility's own copy
    // folder in the temporary folder ("" when there is none), and the sweep
    // of the pickers' leftovers (none when nothing picks files here).
    std::function<std::string()> shareFacilityFolder = [] { return std::string(); };
    std::function<QCoro::Task<void>()> sweepPickers;
    // The scam shield and the support ring.
    ShieldSupportHooks support;
};

}  // namespace zenfa
