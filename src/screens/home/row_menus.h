// The menus of the chats list's rows (a chat, a group or room, the developer
// chat): which entries show for a line, and what a picked word does. The
// contact, group and developer-chat operations live in other parts of the
// program and arrive through `rowMenuActions`; an unset one does nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "screens/home/chat_order.h"
#include "widgets/kit/swipe_actions.h"

namespace zenfa::home {

struct MenuEntry {
    QString label;
    std::optional<QString> line;
    std::string pick;  // "mute", "archive", "hide", "pin", "delete", "leave"; empty: only closes
    bool danger = false;
    bool violet = false;
};
using MenuSections = std::vector<std::vector<MenuEntry>>;

struct MenuContext {
    bool vaultOpen = false;
    bool linked = false;  // this computer is linked to a phone
};

MenuSections chatMenu(const ContactPreview& c, const MenuContext& m);
MenuSections groupMenu(const GroupPreview& g, const MenuContext& m);
MenuSections devMenu(const DevLine& d);
bool groupMenuHides(const GroupPreview& g, bool vaultOpen);

struct RowMenuActions {
    std::function<void(const std::string& peer, bool mute)> mutePeer;
    std::function<void(const std::string& peer)> archivePeer;
    std::function<void(const std::string& peer)> unarchivePeer;
    std::function<void(const std::string& chat, bool group, bool hide)> moveHidden;
    std::function<void(const std::string& peer)> deleteConversation;
    std::function<void(const std::string& group)> leaveGroup;
    std::function<void(bool mute)> setDevMuted;
    std::function<void(bool archived)> setDevArchived;
    std::function<void(bool pinned)> setDevPinned;
    std::function<void()> deleteDevChat;
    std::function<MenuContext()> context;
    // Shows the menu and answers with the picked word, or none.
    std::function<void(QWidget* from, const MenuSections&, std::function<void(std::optional<std::string>)>)> show;
};
RowMenuActions& rowMenuActions();

// Opens the row's menu from `from` and acts on the picked word.
void openRowMenu(QWidget* from, const ChatItem& item);
// The archived page's menu: take the chat out of the archive.
void openArchivedMenu(QWidget* from, const ChatItem& item);
// The swipes of the chats list's rows: a chat and the developer chat mute or
// unmute from the start edge and archive from the end edge; groups do not swipe.
kit::SwipeActions chatSwipes(const ChatItem& item);
// The archived page's rows unarchive from the end edge.
kit::SwipeActions archivedSwipes(const ChatItem& item);

// Acts on a picked word for the row (deleting and leaving ask first).
void actOnPick(QWidget* from, const ChatItem& item, const std::string& pick);

}  // namespace zenfa::home
