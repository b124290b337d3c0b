// Notification taps and the chats they open. A tapped notification (or the
// one that started the program) names a chat through its payload; the chat
// opens once the app is unlocked, through the door the root view installs.
// What a chat id opens is decided here: a contact's chat, a group's chat, the
// contact requests list, or nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>

#include "app/db/rows/row_value.h"

namespace zenfa {

class LockGuard;

struct NotifTarget {
    enum class Kind { chat, group, requests };
    Kind kind = Kind::requests;
    RowMap contact;       // chat: the contact row
    std::string groupId;  // group: the bare group id
};

// What the routing reads of the current session (the session part fills it;
// an empty member answers nothing).
struct NotifLookups {
    std::function<QCoro::Task<std::optional<std::string>>(std::string tag)> chatOfNotifTag;
    std::function<QCoro::Task<std::optional<std::string>>(std::int64_t id, std::string chat)> ringOf;
    std::function<QCoro::Task<bool>(std::string groupId)> groupExists;
    // The accepted contacts of the live and the open vault database.
    std::function<QCoro::Task<RowList>()> contacts;
    std::function<QCoro::Task<std::optional<RowMap>>(std::string peer)> getContact;
    // The chat on screen; none while the lock guard hides the app.
    std::function<std::optional<std::string>()> currentChatPeer;
};
NotifLookups& notifLookups();

// The doors a tap uses: open a chat (landing on a message) and open the chat
// list. The root view sets them.
std::function<void(const std::string& chat, std::optional<std::string> landOn)>& openNotifChat();
std::function<void()>& openNotifList();

// The chat a payload stands for: "support:" as it is, any other payload as a
// notification tag; none when the look-up fails.
QCoro::Task<std::optional<std::string>> notifChatFor(std::string payload);
// What a chat id opens, or none.
QCoro::Task<std::optional<NotifTarget>> notifTargetFor(std::string chat);
// A tap: "l" opens the chat list, anything else its chat, both once the app
// is unlocked; taps repeated while locked open one page.
QCoro::Task<> openChatForNotif(std::optional<std::string> payload, std::optional<std::int64_t> id,
                               LockGuard& guard);
QCoro::Task<> openChatForNotif(std::optional<std::string> payload, std::optional<std::int64_t> id = std::nullopt);

}  // namespace zenfa
