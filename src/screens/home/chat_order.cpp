#include "screens/home/chat_order.h"

#include <algorithm>

#include <QDateTime>

#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "l10n/numbers.h"

namespace zenfa::home {

std::optional<DevLine> devLineOf(const std::optional<RowMap>& row) {
    if (!row) return std::nullopt;
    DevLine d;
    d.chatId = rowTextOr(*row, "chat_id");
    if (d.chatId.empty()) return std::nullopt;
    d.lastLine = rowText(*row, "last_line");
    d.lastAt = rowIntOr(*row, "last_at");
    d.unread = rowInt(*row, "unread");
    d.pinned = rowFlag(*row, "pinned");
    d.muted = rowFlag(*row, "muted");
    d.archived = rowFlag(*row, "archived");
    return d;
}

std::string ChatItem::pageId() const {
    if (auto c = contact()) return c->id;
    if (auto g = group()) return "group:" + g->groupId;
    return dev()->chatId;
}

ChatItem itemOf(ContactPreview line) {
    std::string key = "c-" + line.id;
    return {std::move(key), std::move(line)};
}
ChatItem itemOf(GroupPreview line) {
    std::string key = "g-" + line.groupId;
    return {std::move(key), std::move(line)};
}
ChatItem itemOf(DevLine line) {
    std::string key = line.pinned ? "dev-top" : "dev-chat";
    return {std::move(key), std::move(line)};
}

std::string draftKeyOfPeer(const std::string& peer) { return "p:" + peer; }
std::string draftKeyOfGroup(const std::string& group) { return "g:" + group; }

namespace {

// The draft time that lifts a line, or 0.
std::int64_t liftOf(const ContactPreview& line, const std::map<std::string, std::int64_t>& times) {
    if (line.pinned || line.blocked) return 0;
    auto it = times.find(draftKeyOfPeer(line.id));
    if (it == times.end()) return 0;
    return line.lastAt < it->second ? it->second : 0;
}

}  // namespace

std::vector<std::size_t> draftOrderIndex(const std::vector<ContactPreview>& lines,
                                         const std::map<std::string, std::int64_t>& draftTimes) {
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) order[i] = i;
    if (draftTimes.empty()) return order;
    std::vector<std::pair<std::int64_t, std::size_t>> lifted;
    std::vector<std::size_t> rest;
    rest.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int64_t d = liftOf(lines[i], draftTimes);
        if (d > 0) lifted.emplace_back(d, i);
        else rest.push_back(i);
    }
    if (lifted.empty()) return order;
    std::stable_sort(lifted.begin(), lifted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Put back from the oldest draft to the newest.
    for (auto it = lifted.rbegin(); it != lifted.rend(); ++it) {
        const std::int64_t d = it->first;
        auto at = std::find_if(rest.begin(), rest.end(), [&](std::size_t i) {
            const ContactPreview& l = lines[i];
            return !l.pinned && l.lastAt < d && liftOf(l, draftTimes) < d;
        });
        rest.insert(at, it->second);
    }
    return rest;
}

std::vector<ContactPreview> draftOrder(std::vector<ContactPreview> lines,
                                       const std::map<std::string, std::int64_t>& draftTimes) {
    const std::vector<std::size_t> order = draftOrderIndex(lines, draftTimes);
    std::vector<ContactPreview> out;
    out.reserve(lines.size());
    for (std::size_t i : order) out.push_back(std::move(lines[i]));
    return out;
}

std::size_t devRowSlot(const std::vector<const ContactPreview*>& ordered, const DevLine& dev) {
    if (!dev.lastAt) return ordered.size();
    auto at = std::find_if(ordered.begin(), ordered.end(),
                           [&](const ContactPreview* c) { return c && !c->pinned && c->lastAt < *dev.lastAt; });
    return std::size_t(at - ordered.begin());
}

std::vector<ChatItem> chatRows(std::vector<ContactPreview> ordered, const std::optional<DevLine>& dev) {
    std::vector<ChatItem> rows;
    rows.reserve(ordered.size() + 1);
    std::vector<const ContactPreview*> lines;
    lines.reserve(ordered.size());
    for (const auto& line : ordered) lines.push_back(&line);
    const std::size_t slot = dev && !dev->pinned ? devRowSlot(lines, *dev) : 0;
    for (auto& line : ordered) rows.push_back(itemOf(std::move(line)));
    if (!dev || dev->pinned) return rows;
    rows.insert(rows.begin() + std::ptrdiff_t(slot), itemOf(*dev));
    return rows;
}

namespace {

bool isRoomKey(const std::string& id) {
    return id.size() == 64 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::optional<std::string> groupRowLine(const std::optional<std::string>& text,
                                        const std::optional<std::string>& sender,
                                        const std::map<std::string, std::string>& names, bool mine) {
    if (!text) return std::nullopt;
    if (mine) return std::string(l10n().appYou(*text));
    if (!sender) return *text;
    std::string name;
    if (auto it = names.find(*sender); it != names.end() && !it->second.empty()) name = it->second;
    else if (isRoomKey(*sender)) name = sender->substr(0, 6);
    else name = *sender;
    return std::string(l10n().homeGroupLine("\u2068" + name + "\u2069", *text));
}

std::string relTime(std::optional<std::int64_t> atMs, std::int64_t nowMs) {
    if (!atMs) return {};
    const std::int64_t elapsed = nowMs - *atMs;
    const std::int64_t minutes = elapsed / 60'000;
    if (minutes < 1) return std::string(l10n().homeNow());
    if (minutes < 60) return std::string(l10n().transportM(whole(minutes)));
    const std::int64_t hours = minutes / 60;
    if (hours < 24) return std::string(l10n().groupChatH(whole(hours)));
    const std::int64_t days = hours / 24;
    if (days == 1) return std::string(l10n().settingsBackupYesterday());
    if (days < 7) return std::string(l10n().transportD(whole(days)));
    return dayMonth(QDateTime::fromMSecsSinceEpoch(*atMs));
}

std::int64_t relTimeKey(std::optional<std::int64_t> atMs, std::int64_t nowMs) {
    if (!atMs) return -1;
    const std::int64_t minutes = (nowMs - *atMs) / 60'000;
    if (minutes < 1) return 0;
    if (minutes < 60) return 1'000 + minutes;
    const std::int64_t hours = minutes / 60;
    if (hours < 24) return 2'000 + hours;
    const std::int64_t days = hours / 24;
    if (days < 7) return 3'000 + days;
    return 4'000 + *atMs;  // the date itself
}

}  // namespace zenfa::home
