// The one door through which the lists open a conversation page by its id: a
// contact's peer id, the developer chat's id or a group id, optionally with
// the uid of a message to land on. The pages themselves come from the chat
// screens through `chatDoorPages`; a page kind that is not there yet opens
// the "not yet" page instead.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>
#include <QWidget>

namespace zenfa {

// What the one-to-one chat page is given.
struct ChatPageArgs {
    std::string peerId;
    std::string onion;  // empty when the contact row has none
    std::string xpub;   // empty when none
    std::optional<std::int64_t> avatar;
    std::optional<std::string> nickname;
    std::optional<std::string> landOn;  // the message uid to land on
    std::optional<std::string> words;   // text placed in the composer
};

struct ChatDoorPages {
    std::function<QWidget*(const ChatPageArgs&)> chat;
    std::function<QWidget*(const std::string& groupId, const std::optional<std::string>& landOn)> group;
    std::function<QWidget*(const std::string& devId, const std::optional<std::string>& landOn)> dev;
    // The developer chat with words already in its composer.
    std::function<QWidget*(const std::string& devId, const std::string& words)> devWords;
};
ChatDoorPages& chatDoorPages();

// The developer chat's id as the state knows it now, if any.
using CurrentDevChat = std::function<std::optional<std::string>()>;
void setCurrentDevChat(CurrentDevChat current);

bool isDevChat(const std::string& id);

// Opens the chat from `context`'s place (the right pane on the computer, else
// the context's own stack); true when a page was pushed, false when no such
// chat was found. The place is chosen before any wait, so the page still
// opens when the asking view is gone by then.
QCoro::Task<bool> openChatAt(QWidget* context, std::optional<std::string> peerId,
                             std::optional<std::string> groupId = std::nullopt,
                             std::optional<std::string> uid = std::nullopt);

}  // namespace zenfa
