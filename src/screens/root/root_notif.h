// The root's doors to conversations: open the page of a chat id in the chat
// navigator (the right pane of the wide layout, else the root stack), or go
// back to it when it is open below; open the chat list; open the chat of the
// notification that started the program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QWidget>

#include "app/db/rows/row_value.h"

namespace zenfa {

// The conversation pages that other parts make; an empty member shows a page
// that says the screen is not there yet.
struct ChatPages {
    std::function<QWidget*(const RowMap& contact, std::optional<std::string> landOn)> chat;
    std::function<QWidget*(const std::string& groupId, std::optional<std::string> landOn)> group;
    std::function<QWidget*()> requests;
    // "support:" and the rest of the id (only while the developer inbox is on).
    std::function<void(const std::string& rest)> support;
    std::function<bool(const std::string& chat)> isDevChat;
    std::function<QWidget*(const std::string& chat, std::optional<std::string> landOn)> devChat;
    // The payload and id of the notification that started the program, if any.
    std::function<std::optional<std::pair<std::string, std::int64_t>>()> launchDetails;
};
ChatPages& chatPages();

// Opens the page of `chat`; nothing without a chat navigator.
void openChatFor(const std::string& chat, std::optional<std::string> landOn = std::nullopt);
// Pops the root navigator down to its first page.
void openChatList();
// The notification that started the program opens its chat 500 ms later.
void openFromNotif();
// Opens a joined room's page, or goes back to it.
void openRoomPage(const std::string& groupId);
// Sets the doors of the notification routing to the ones above, and the
// in-app banner of arrivals with its tap.
void installNotifDoors();
// Shows the in-app banner of a new message over the root window; false when
// no root window is on screen.
struct BannerNote;
bool showArrivalBanner(const BannerNote& note);

// The tag of an open page ("group:" + id, a peer id, "requests"), or "".
QString pageTag(const QWidget* page);

}  // namespace zenfa
