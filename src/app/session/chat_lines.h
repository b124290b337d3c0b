// Small records the state shares with many parts: who the program sends as,
// the lines of the chat lists, the failure of a frame that would leak another
// own identity, the remote side of a device session, the in-app banner, an
// arriving invite and where an arriving item is held. All are plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/contacts/invite_rows.h"
#include "app/db/vesk_db.h"
#include "core/wire/envelope.h"

namespace zenfa {

class Session;
class SignalSession;

// Who the program sends as in the current session.
using SenderInfo = wire::SenderInfo;

// One contact line of the chat lists.
struct ContactPreview {
    std::string id;
    std::optional<std::string> nickname;
    std::optional<std::string> lastLine;
    std::int64_t lastAt = 0;  // the last message's time, else the contact's last_seen
    std::string faceKey;      // the peer id; the avatar's shared tag is "face-" + faceKey
    std::optional<std::int64_t> avatar;
    bool blocked = false;
    bool archived = false;
    bool muted = false;
    bool verified = false;
    std::int64_t unread = 0;
    bool pinned = false;
    std::optional<std::string> supporterBadge;
    bool hidden = false;          // the open vault holds the chat
    bool contentsHidden = false;  // the chat's screenshot rule hides what it says
    bool operator==(const ContactPreview&) const = default;
};

// One group or room line of the chat lists.
struct GroupPreview {
    std::string groupId;
    std::string name;
    std::int64_t memberCount = 0;  // 0 once the group has ended
    bool isAdmin = false;
    std::int64_t unread = 0;
    bool mentioned = false;
    std::optional<std::int64_t> expiresAt;
    std::optional<std::int64_t> joiningAt;
    bool hidden = false;
    std::optional<std::string> endLine;
    bool contentsHidden = false;
    bool shotsHeld = false;
    std::optional<std::string> lastLine;
    bool lastMine = false;
    std::optional<std::string> lastSender;
    std::optional<std::int64_t> lastAt;
    bool operator==(const GroupPreview&) const = default;
};

// The texts the lines show, in the user's language.
struct LineWords {
    std::string newMessage = "New message";
    std::string groupShotsLine = "Screenshots are blocked in this group";
    NotifWords media;
    wire::EndLineTexts ended;
};

// What a line depends on besides its rows.
struct LineContext {
    bool desktop = true;  // a computer cannot block screenshots
    bool quiet = false;   // the container keeps messages and sends nothing
    std::string myId;
    std::function<std::string(const std::string& peer)> nameOf;  // for the end line
    LineWords words;
};

// The text of a message as a list shows it: its text, else a media word.
std::optional<std::string> lastLineOf(const RowMap& message, const NotifWords& words);

ContactPreview contactLineOf(const RowMap& contact, const std::optional<RowMap>& last, bool hidden,
                             const LineContext& context);
GroupPreview groupLineOf(const RowMap& group, const std::optional<RowMap>& last, std::int64_t memberCount,
                         bool hidden, const LineContext& context);

// The lines of a view, in the order of its merged lists.
QCoro::Task<std::vector<ContactPreview>> contactLinesOf(std::shared_ptr<const Session> session, LineContext context);
QCoro::Task<std::vector<GroupPreview>> groupLinesOf(std::shared_ptr<const Session> session, LineContext context);

// Raised when a frame for a contact holds a text of another own identity.
class OtherIdentity : public std::runtime_error {
public:
    explicit OtherIdentity(std::int64_t identity)
        : std::runtime_error("OtherIdentity: identity " + std::to_string(identity)),
          text_("identity " + std::to_string(identity)) {}
    explicit OtherIdentity(const std::string& text) : std::runtime_error("OtherIdentity: " + text), text_(text) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The remote side of an opened device session.
struct SessionRemote {
    std::string remote;  // the remote identity key as hex
    static SessionRemote opened(std::span<const std::uint8_t> key);
};

// The in-app banner of a new message.
struct BannerNote {
    std::string chat;
    std::string title;
    std::string text;
    std::optional<std::string> avatarPeer;
    std::optional<std::int64_t> avatar;
    bool group = false;
    // The banner shown when notification contents are hidden.
    BannerNote plain(const std::string& newMessageTitle) const { return {chat, newMessageTitle, {}, {}, {}, false}; }
};

// An invite that a hello or a pairing answered.
struct InviteArrival {
    std::int64_t ident = 0;  // the own identity the invite belongs to; 0 is the main one
    InviteRow invite;
    std::string note;
    std::string sealKey;  // the hello seal key of the frame that came at the invite
};

// The database an arriving item is held in.
struct HeldIn {
    VeskDb* into = nullptr;
};

// The Signal session layers of the own identities other than the main one,
// filled on demand by the door frame.
std::map<std::int64_t, std::shared_ptr<SignalSession>>& identStores();

}  // namespace zenfa
