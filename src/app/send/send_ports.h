// What the send pipeline reaches outside itself, as replaceable functions.
//
// The pipeline runs inside the application state, but the parts it leans on
// (the data view, the contacts and heal layers, the vault router, the group
// lanes, the own-device layer) are wired in by whoever owns them. Each slot
// has a sound default: the routes go to the engine, sealing to the global
// Signal layer, reach and block tests to the contact rows of the live and
// vault databases; slots of parts that are not here yet answer "not now"
// (false, none, nothing started) so nothing is sent that should not be.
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

#include "app/db/rows/row_value.h"
#include "core/wire/carried_forms.h"
#include "core/wire/envelope.h"

namespace zenfa {

class AppIo;
class VeskEngine;
class VeskDb;

// How a contact can be reached.
struct PeerReach {
    bool backPaired = false;
    std::optional<std::string> bundle;
    VeskDb* db = nullptr;  // the database that holds the contact, or none (a hidden card)
    std::string onion;
    std::string xPub;
};

// A sealed wire text and the own identity it is sent as.
struct SealedFor {
    std::string wire;
    std::int32_t identity = 0;
};

// What the media slicer is handed for one media row.
struct MediaSend {
    std::optional<wire::AlbumTag> album;
    bool backPaired = false;
    std::function<QCoro::Task<bool>()> blocked;  // the contact is blocked (asked while slicing)
    std::int64_t burnSecs = 0;
    std::string caption;
    std::optional<std::string> fileName;
    std::optional<std::set<std::int64_t>> only;  // the slices wanted; none for all
    std::int64_t sentAt = 0;
    bool disguised = false;
    bool voiceNote = false;
    bool spoiler = false;
    bool secure = false;
    wire::SenderInfo sender;
    std::optional<std::string> replyTo;
    std::string chatKey;
    std::string xPub;
    std::string onion;
    std::string peer;
    std::string path;
    bool wantsPow = false;
    std::string uid;
};

struct SendPorts {
    // The databases of the current data view: the live one, and the vault's while it is open.
    std::function<VeskDb*()> liveDb = [] { return nullptr; };
    std::function<VeskDb*()> vaultDb = [] { return nullptr; };
    // The current live container is quiet (a decoy that keeps messages and sends nothing).
    std::function<bool()> liveQuiet = [] { return false; };

    // Routes: each answers "ok", "error: held" or another "error: " text.
    std::function<QCoro::Task<std::string>(std::string onion, std::string text, bool rest)> onionSend;
    std::function<QCoro::Task<std::string>(std::int32_t identity, std::string xPub, std::string address,
                                           std::string text)>
        firstContactSend;
    std::function<QCoro::Task<std::string>(std::int32_t identity, std::string xPub, std::string text)> relaySend;

    // Contacts, sessions and sealing.
    std::function<QCoro::Task<std::optional<PeerReach>>(std::string peer)> reach;
    std::function<QCoro::Task<bool>(std::string peer)> blockedAnywhere;
    std::function<QCoro::Task<bool>(std::string peer)> hasSession;
    std::function<QCoro::Task<SealedFor>(std::string peer, std::string envelope)> seal;
    std::function<wire::SenderInfo()> mySender;
    std::function<std::optional<std::string>(const std::string& peer)> firstContactOf = [](const std::string&) {
        return std::optional<std::string>();
    };
    std::function<bool(const std::string& peer)> pairReadMark = [](const std::string&) { return false; };
    // A version-4 first message to the peer still waits for its hello.
    std::function<QCoro::Task<bool>(std::string peer)> opener4Waits;
    std::function<bool(const std::string& peer)> isDevChat = [](const std::string&) { return false; };
    std::function<QCoro::Task<bool>(std::string peer, VeskDb* db)> rosterPairWaits;
    // Asks a vouched-for peer for its bundle (marks it as wanting a heal first).
    std::function<QCoro::Task<void>(std::string peer)> askForBundle;
    // Asks the peer to start afresh; true when the ask went and a card is awaited.
    std::function<QCoro::Task<bool>(std::string peer)> askToStartAfresh;
    // Rebuilds the session from the stored bundle; true when it did.
    std::function<QCoro::Task<bool>(std::string peer)> healSession;
    // The time (ms) the peer's pending session was answered, if any.
    std::function<std::optional<std::int64_t>(const std::string& peer)> answeredAt;
    // When the next start-afresh ask to the peer is due (ms), if any.
    std::function<QCoro::Task<std::optional<std::int64_t>>(std::string peer)> askDueAt;
    // The peer waits for its card after a start-afresh ask.
    std::function<bool(const std::string& peer)> waitsForCard = [](const std::string&) { return false; };
    // The peers of a database whose sends wait for a key hold.
    std::function<QCoro::Task<std::set<std::string>>(VeskDb* db)> heldOf;
    // The peer's key is held (its verified key moved, or a heal line holds it).
    std::function<QCoro::Task<bool>(std::string peer)> keyHeld;

    // The bundle-control asks held while sending is held (peer to want), kept
    // by the heal layer; none means the outbox's own map.
    std::function<std::map<std::string, bool>*()> heldBundles = [] {
        return static_cast<std::map<std::string, bool>*>(nullptr);
    };
    // Sends a held bundle-control ask (want: a fresh card); true when it went.
    std::function<QCoro::Task<bool>(std::string peer, bool want)> sendBundleCtl;
    // The key-hold test of a hidden chat while its vault is closed.
    std::function<QCoro::Task<bool>(std::string peer)> cardHeld;
    // A hidden chat whose card is kept and not blocked, and the sealing of its
    // key-change mark into the vault's inbox (true when sealed).
    std::function<bool(const std::string& peer)> hiddenCardOpen = [](const std::string&) { return false; };
    std::function<QCoro::Task<bool>(std::string peer)> sealKeyChange;
    // Stores the user's verdict on a contact's key (the data view's session).
    std::function<QCoro::Task<void>(std::string peer)> storeAcceptNewKey;
    std::function<QCoro::Task<bool>(std::string peer, bool verified, std::string key)> storeVerified;
    // Hidden chats: the chat lives in the open vault, the vault router keeps
    // it, and the rebuild of the hidden-chat cards.
    std::function<bool(const std::string& peer)> isHidden = [](const std::string&) { return false; };
    std::function<bool(const std::string& peer)> vaultKeeps = [](const std::string&) { return false; };
    std::function<QCoro::Task<void>()> refreshHiddenCards;
    // The accept-ack schedule (key: container id, "|", peer id; value: when
    // due), and its round.
    std::function<std::map<std::string, std::int64_t>*()> ackSchedule = [] {
        return static_cast<std::map<std::string, std::int64_t>*>(nullptr);
    };
    std::function<void()> drainAcks = [] {};
    // The relays' catch-up: (running, progress counter); (0, 0) when unread.
    std::function<std::pair<std::int64_t, std::int64_t>()> catchupState = [] {
        return std::pair<std::int64_t, std::int64_t>{0, 0};
    };
    // Clears the incoming progress of a chat (by chat key).
    std::function<void(const std::string& chatKey)> incomingMediaDone = [](const std::string&) {};

    // A computer linked to a phone sends through the phone.
    std::function<bool()> linkedToPhone = [] { return false; };
    std::function<QCoro::Task<bool>(std::string peer, std::string envelope)> sendFromDevice;
    std::function<bool(const std::string& peer)> answersViaPhone = [](const std::string&) { return false; };

    // The media slicer: cuts the file into slices and sends them (all, or
    // only the asked ones). Answers "ok", "blocked", "busy", "parked",
    // "cancelled" or an "error: " text.
    std::function<QCoro::Task<std::string>(MediaSend send)> sendChunkedMedia;
    // The size in bytes of the file at a path, none when there is none.
    std::function<QCoro::Task<std::optional<std::uint64_t>>(std::string path)> fileSize;
    // The group media redelivery (a group row with a media or file path).
    std::function<QCoro::Task<void>(RowMap row, std::string groupId, std::string uid, std::string path, bool isFile,
                                    VeskDb* db)>
        groupMedia;
    // Media: its sends in flight, and the redelivery of a saved media row.
    std::function<bool(const std::string& uid)> mediaInFlight = [](const std::string&) { return false; };
    std::function<QCoro::Task<void>(RowMap row, VeskDb* db)> drainMedia;
    // Fans a rebuilt group text out to the other members; answers whether the
    // row may be marked sent (at least one member got it and the rest are owed it).
    std::function<QCoro::Task<bool>(RowMap row, VeskDb* db, std::string envelope)> groupText;

    // Work the outbox pass starts without waiting: the owed hellos, then the
    // side drains in their order (held replays, own frames and answers, edits,
    // pins and frames, group lanes, pairing acks, start-afresh asks, device
    // sends, owed notes).
    std::function<void()> hellosOwed = [] {};
    std::vector<std::pair<std::string, std::function<void()>>> sideDrains;
    // The 20 s tick's other upkeep (invites, post-quantum restarts, file drops).
    std::function<void()> tickUpkeep = [] {};
    // The 15 s tick.
    std::function<void()> askForMissingSlices = [] {};
    // Tells the catch-up hold that the route came up.
    std::function<void()> needRouteUp = [] {};
    // Clears the pairing acks' retry times.
    std::function<void()> clearAckRetries = [] {};

    // Hidden chats whose vault is closed.
    std::function<bool(const std::string& peer)> vaultHasCard = [](const std::string&) { return false; };
    std::function<bool(const std::string& itemId)> vaultSealedHas = [](const std::string&) { return false; };
    std::function<void(const std::string& itemId, const std::string& peer, const std::string& uid, std::int64_t at)>
        vaultSealReceipt = [](const std::string&, const std::string&, const std::string&, std::int64_t) {};
    // The decoy mark: the lock state's quiet flag (none when it cannot be
    // read), and whether a PIN table exists (a failure counts as yes).
    std::function<QCoro::Task<std::optional<bool>>()> readQuietFlag;
    std::function<QCoro::Task<bool>()> pinTableExists;
    // The ongoing-transfer notice refreshes.
    std::function<void()> refreshTransfers = [] {};
    // Work resumed when the everyday hold lifts, besides the outbox drain.
    std::function<void()> resumeOthers = [] {};
    // The vault is open.
    std::function<bool()> vaultOpen = [] { return false; };
};

// The defaults above that reach the engine through `io` and `engine`, the
// global Signal layer and the databases of `ports` itself.
void wireDefaultPorts(SendPorts& ports, const AppIo& io, VeskEngine& engine);

}  // namespace zenfa
