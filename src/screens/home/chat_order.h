// What the chats list shows and in which order: the developer chat's line,
// one entry of the list, the draft order that lifts chats with fresh drafts,
// the developer chat's slot, a group row's last line and the relative time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/db/vesk_db.h"
#include "app/session/chat_lines.h"

namespace zenfa::home {

// The developer chat's line in the lists.
struct DevLine {
    std::string chatId;  // "dev:m1" or "dev:" and the key id
    std::optional<std::string> lastLine;
    std::optional<std::int64_t> lastAt;
    std::int64_t unread = 0;
    bool pinned = false, muted = false, archived = false;
    bool operator==(const DevLine&) const = default;
};
// The developer row the state keeps; none without a chat id.
std::optional<DevLine> devLineOf(const std::optional<RowMap>& row);

// One entry of the chats list.
struct ChatItem {
    std::string key;  // "g-" group id, "c-" peer id, "dev-top" or "dev-chat"
    std::variant<ContactPreview, GroupPreview, DevLine> line;
    const ContactPreview* contact() const { return std::get_if<ContactPreview>(&line); }
    const GroupPreview* group() const { return std::get_if<GroupPreview>(&line); }
    const DevLine* dev() const { return std::get_if<DevLine>(&line); }
    // The id the conversation page is pushed under: the peer id, the
    // developer chat id, or "group:" and the group id.
    std::string pageId() const;
};
ChatItem itemOf(ContactPreview line);
ChatItem itemOf(GroupPreview line);
ChatItem itemOf(DevLine line);

// Row key of a chat's draft: "p:" and the peer id, "g:" and the group id.
std::string draftKeyOfPeer(const std::string& peer);
std::string draftKeyOfGroup(const std::string& group);

// The contact lines with chats whose draft is newer than their last activity
// lifted as if that activity were the draft's time, never above a pinned line.
std::vector<ContactPreview> draftOrder(std::vector<ContactPreview> lines,
                                       const std::map<std::string, std::int64_t>& draftTimes);
// The same order as positions into `lines`, copying none of them.
std::vector<std::size_t> draftOrderIndex(const std::vector<ContactPreview>& lines,
                                         const std::map<std::string, std::int64_t>& draftTimes);
// Where the unpinned developer row goes among the ordered contact lines.
std::size_t devRowSlot(const std::vector<const ContactPreview*>& ordered, const DevLine& dev);

// The chat rows: the contacts in draft order with the unpinned developer row
// before the first unpinned contact whose activity is older than its own.
std::vector<ChatItem> chatRows(std::vector<ContactPreview> ordered, const std::optional<DevLine>& dev);

// A group row's last line: "You: text", "name: text" or the text alone.
std::optional<std::string> groupRowLine(const std::optional<std::string>& text,
                                        const std::optional<std::string>& sender,
                                        const std::map<std::string, std::string>& names, bool mine);

// A moment as the rows show it relative to `nowMs`: "Now", "5m", "3h",
// "Yesterday", "4d", or the day and month; empty without a moment.
std::string relTime(std::optional<std::int64_t> atMs, std::int64_t nowMs);
// A number that changes exactly when `relTime` would give another text.
std::int64_t relTimeKey(std::optional<std::int64_t> atMs, std::int64_t nowMs);

}  // namespace zenfa::home
