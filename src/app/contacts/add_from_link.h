// Adding from a link: everything the user pastes, scans, taps or types to
// add someone (a share link of versions 1 to 3, a version-4 invite, a room
// link, a public handle, a pair code's invite) ends here. The link is read
// strictly, the names already in use are guarded, and the contact is added
// by the path its form calls for. The answer is a message for the user
// (empty for none, always a text of the app's catalogue) and whether a
// contact or chat was added. Nothing of a link reaches SQL, a path or a
// command: its fields are checked for their shapes and bound as values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <QCoroTask>

#include "app/contacts/invite_format.h"
#include "app/contacts/invite_rows.h"
#include "app/contacts/room_links.h"
#include "app/db/rows/contact_rows.h"

namespace zenfa {

struct LinkAnswer {
    std::string message;
    bool added = false;
    bool operator==(const LinkAnswer&) const = default;
};

enum class DevCard { none, dev, mismatch, refused };

// What reading a prekey bundle says of it.
struct BundleFault {
    bool classic = false;  // a card without a post-quantum prekey
    std::string error;     // the reader's message
};

enum class AddPath { pairCode, helloInvite, helloShare, key, bundle, invite };

// A checked link, ready for one adding path.
struct LinkAdd {
    AddPath path = AddPath::key;
    VeskUri parts;
    LsBytes identity;
    std::optional<LsInvite> invite;
    std::optional<std::string> fc;
    bool classic = false;  // the hello path for a classic card
    bool fromHandle = false, scanned = false, tombTaken = false, nameReleased = false;
};

// The message for an invite that does not read.
std::string inviteFaultLine(InviteFault fault);

struct AddLinkHooks {
    std::function<bool()> quiet;
    std::function<bool()> servicesReady;
    std::function<std::string()> handleHost;
    // The registry's answer for a handle: "error: ..." or the handle's invite link.
    std::function<QCoro::Task<std::string>(std::string handle)> resolveHandle;
    std::function<QCoro::Task<std::string>(RoomLink room)> joinRoom;
    std::function<void(const std::string& roomId)> openRoomSoon;
    // A version-4 link read with the main session's binding: the invite or why it does not read.
    std::function<std::variant<LsInvite, InviteFault>(const std::string& link)> readV4;
    std::function<std::optional<VeskUri>(const LsInvite& invite, bool needBundle)> v4Parsed;
    std::function<std::string()> ownId;
    std::function<DevCard(const VeskUri& parts)> devCardOf;
    // The developer chat to open; "gone" when the user deleted it.
    std::function<QCoro::Task<std::string>()> devChat;
    std::function<void(const std::string& chat)> openDevChat;
    std::function<std::optional<LsBytes>(const VeskUri& parts)> linkIdentity;
    std::function<QCoro::Task<bool>(std::string keyHex)> keyBlocked;
    std::function<QCoro::Task<std::optional<BundleFault>>(std::string bundle)> bundleFault;
    std::function<QCoro::Task<bool>(std::string bundle)> classicCardHolds;
    std::function<QCoro::Task<bool>(std::string id)> isAccepted;
    std::function<QCoro::Task<bool>(std::string id)> hasSessionWith;
    std::function<QCoro::Task<>()> afterClose;
    std::function<bool(const std::string& id)> hiddenWhileShut;
    std::function<bool(const std::string& keyHex)> keyBlockedWhileShut;
    std::function<QCoro::Task<std::optional<LsBytes>>(std::string id)> boundIdentity;
    std::function<QCoro::Task<bool>(std::string id)> tombed;
    std::function<QCoro::Task<bool>(std::string id, bool chat, bool deleted, bool tombed)> askTakeName;
    std::function<QCoro::Task<std::optional<RowMap>>(std::string id)> getContact;
    std::function<QCoro::Task<NameHold>(std::string id, std::optional<RowMap> row)> nameHold;
    std::function<QCoro::Task<>(std::string id)> releaseName;
    std::function<QCoro::Task<bool>(std::string id)> isBlocked;
    // The adding itself, once every check passed.
    std::function<QCoro::Task<LinkAnswer>(LinkAdd add, std::optional<InviteRow> pairOut)> add;
    std::function<void(const std::string&)> note;
};

// Adds what `text` names. `pairOut` is the user's own open pair code when
// the link is the other side's pair-code invite.
QCoro::Task<LinkAnswer> handleVeskUriAdded(std::string text, AddLinkHooks hooks,
                                           std::optional<InviteRow> pairOut = std::nullopt, bool scanned = false);

class Session;

// What the adding paths reach beyond the session: first contact, hellos,
// pair codes, listening and the follow-ups.
struct AddPathHooks {
    std::function<bool()> quiet;
    std::function<std::shared_ptr<const Session>()> session;
    std::function<QCoro::Task<>(std::string id)> untomb;
    std::function<QCoro::Task<>(std::string id)> untombShut;
    std::function<QCoro::Task<>(std::string id, bool wasAccepted, bool scanned, bool nameReleased, bool tombTaken)>
        noteHowAdded;
    std::function<QCoro::Task<>(std::string id)> subscribeFresh;
    std::function<QCoro::Task<>(std::string id)> afterAccept;
    std::function<QCoro::Task<>()> refreshContacts;
    // Opens the chat, or asks whether to move a support chat into the inbox.
    std::function<QCoro::Task<>(std::string id, bool wasAccepted)> openAdded;
    // Builds the peer's session from a bundle; throws with the reason when it cannot.
    std::function<QCoro::Task<>(std::string id, std::string bundle)> processPeerBundle;
    std::function<QCoro::Task<bool>(std::string id, LsBytes identity)> sessionHolds;  // bound to it, with a session
    std::function<QCoro::Task<bool>(LsBytes identity)> helloWaitsFrom;
    std::function<QCoro::Task<>(std::string id, LsInvite invite)> startFromInvite;
    std::function<QCoro::Task<>(std::string id, std::string fc)> rememberPeerFc;
    std::function<QCoro::Task<>(std::string id, LsBytes identity)> sawIdentity;
    std::function<QCoro::Task<>(std::string keyText, std::string fc, bool classic)> noteOldPeer;
    std::function<QCoro::Task<>(std::optional<LsBytes> answers, std::string fc, LsBytes identity)> wantHello;
    std::function<QCoro::Task<>(InviteRow pairOut)> pairDrop;
    std::function<QCoro::Task<>(InviteRow pairOut, LsBytes identity)> pairOpen;
    std::function<void(const std::string&)> note;
};

// Runs the adding path a checked link chose.
QCoro::Task<LinkAnswer> addByLink(LinkAdd add, std::optional<InviteRow> pairOut, AddPathHooks hooks);

}  // namespace zenfa
