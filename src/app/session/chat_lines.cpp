// Chat list lines from contact, group and message rows.
#include "app/session/chat_lines.h"

#include "app/session/session.h"
#include "core/util/encoding.h"

namespace zenfa {

namespace {

std::optional<std::int64_t> messageTime(const RowMap& message) {
    if (auto at = rowIntOr(message, "written_at")) return at;
    return rowIntOr(message, "sent_at");
}

}  // namespace

std::optional<std::string> lastLineOf(const RowMap& message, const NotifWords& words) {
    const std::string text = rowTextOr(message, "plaintext");
    if (!text.empty()) return text;
    if (auto sticker = rowText(message, "sticker"); sticker && !sticker->empty()) return std::nullopt;
    const auto fileName = rowText(message, "file_name");
    const auto mediaPath = rowText(message, "media_path");
    if (!fileName && !mediaPath) return std::nullopt;
    return notifMediaLine(fileName, mediaPath, words);
}

ContactPreview contactLineOf(const RowMap& contact, const std::optional<RowMap>& last, bool hidden,
                             const LineContext& context) {
    ContactPreview line;
    line.id = rowTextOr(contact, "vesk_id");
    line.nickname = rowText(contact, "nickname");
    line.faceKey = line.id;
    line.avatar = rowIntOr(contact, "avatar");
    line.blocked = rowFlag(contact, "blocked");
    line.archived = rowFlag(contact, "archived");
    line.muted = rowFlag(contact, "muted");
    line.verified = rowFlag(contact, "verified");
    line.unread = rowInt(contact, "unread");
    line.pinned = rowFlag(contact, "pinned");
    line.supporterBadge = rowText(contact, "supporter_badge");
    line.hidden = hidden;
    const ChatShots shots = ChatShots::ofRow(contact, context.quiet);
    line.contentsHidden = shots.on && shots.peerCan(context.desktop) && !line.blocked;
    line.lastAt = rowInt(contact, "last_seen");
    if (last) {
        if (auto at = messageTime(*last)) line.lastAt = *at;
        line.lastLine = line.contentsHidden ? std::optional(context.words.newMessage)
                                            : lastLineOf(*last, context.words.media);
    }
    return line;
}

GroupPreview groupLineOf(const RowMap& group, const std::optional<RowMap>& last, std::int64_t memberCount,
                         bool hidden, const LineContext& context) {
    GroupPreview line;
    line.groupId = rowTextOr(group, "group_id");
    line.name = rowTextOr(group, "name");
    line.isAdmin = rowFlag(group, "is_admin");
    line.unread = rowInt(group, "unread");
    line.mentioned = rowFlag(group, "mentioned");
    line.expiresAt = rowIntOr(group, "expires_at");
    line.joiningAt = rowIntOr(group, "joining_at");
    line.hidden = hidden;

    wire::GroupEndRow endRow;
    if (auto at = rowIntOr(group, "ended_at")) endRow.endedAt = static_cast<double>(*at);
    endRow.endedBy = rowText(group, "ended_by");
    endRow.isAdmin = rowInt(group, "is_admin");
    endRow.adminId = rowText(group, "admin_id");
    endRow.roomPub = rowText(group, "room_pub");
    const auto end = wire::groupEndOf(endRow);
    line.memberCount = end ? 0 : memberCount;
    if (end) {
        const std::string name = context.nameOf ? context.nameOf(end->by) : end->by;
        line.endLine = wire::endLine(*end, context.myId, name, context.words.ended);
    }

    const bool shotsOn = rowFlag(group, "shots_on");
    const auto roomPub = rowText(group, "room_pub");
    line.contentsHidden = !end && ((roomPub && !roomPub->empty()) || shotsOn);
    line.shotsHeld = (shotsOn && rowFlag(group, "shots_all")) || context.quiet;
    if (last) {
        line.lastAt = messageTime(*last);
        if (line.contentsHidden) {
            line.lastLine = line.unread < 1 ? context.words.groupShotsLine : context.words.newMessage;
        } else {
            line.lastLine = lastLineOf(*last, context.words.media);
            const bool mine = rowTextOr(*last, "direction") == "out";
            line.lastMine = mine;
            if (!mine) line.lastSender = rowText(*last, "peer_id");
        }
    }
    return line;
}

QCoro::Task<std::vector<ContactPreview>> contactLinesOf(std::shared_ptr<const Session> session, LineContext context) {
    auto readingContacts = session->contacts();
    RowList contacts = co_await std::move(readingContacts);
    auto readingLast = session->lastMessages();
    auto last = co_await std::move(readingLast);
    std::vector<ContactPreview> lines;
    lines.reserve(contacts.size());
    for (const auto& row : contacts) {
        const std::string id = rowTextOr(row, "vesk_id");
        auto it = last.find(id);
        lines.push_back(contactLineOf(row, it == last.end() ? std::nullopt : std::optional(it->second),
                                      session->isHidden(id), context));
    }
    co_return lines;
}

QCoro::Task<std::vector<GroupPreview>> groupLinesOf(std::shared_ptr<const Session> session, LineContext context) {
    auto readingGroups = session->loadGroups();
    RowList groups = co_await std::move(readingGroups);
    auto readingLast = session->lastGroupMessages();
    auto last = co_await std::move(readingLast);
    std::vector<GroupPreview> lines;
    lines.reserve(groups.size());
    for (const auto& row : groups) {
        const std::string id = rowTextOr(row, "group_id");
        auto readingMembers = session->getGroupMembers(id);
        const auto members = co_await std::move(readingMembers);
        auto it = last.find(id);
        lines.push_back(groupLineOf(row, it == last.end() ? std::nullopt : std::optional(it->second),
                                    static_cast<std::int64_t>(members.size()), session->isHidden(id), context));
    }
    co_return lines;
}

SessionRemote SessionRemote::opened(std::span<const std::uint8_t> key) {
    return {toHex(key)};
}

std::map<std::int64_t, std::shared_ptr<SignalSession>>& identStores() {
    static std::map<std::int64_t, std::shared_ptr<SignalSession>> stores;
    return stores;
}

}  // namespace zenfa
