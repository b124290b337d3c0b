#include "app/state/app_state_notif.h"

#include "app/lock/lock_guard.h"
#include "core/runtime/trace.h"

namespace zenfa {

NotifLookups& notifLookups() {
    static NotifLookups lookups;
    return lookups;
}

std::function<void(const std::string&, std::optional<std::string>)>& openNotifChat() {
    static std::function<void(const std::string&, std::optional<std::string>)> door;
    return door;
}

std::function<void()>& openNotifList() {
    static std::function<void()> door;
    return door;
}

QCoro::Task<std::optional<std::string>> notifChatFor(std::string payload) {
    if (payload == "support:") co_return payload;
    const auto& look = notifLookups().chatOfNotifTag;
    if (!look) co_return std::nullopt;
    try {
        auto finding = look(payload);
        co_return co_await std::move(finding);
    } catch (const std::exception& e) {
        traceFailure("notif", "tag not looked up", e);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<NotifTarget>> notifTargetFor(std::string chat) {
    const NotifLookups& l = notifLookups();
    if (l.currentChatPeer && l.currentChatPeer() == chat) co_return std::nullopt;
    if (chat.rfind("group:", 0) == 0) {
        std::string group = chat.substr(6);
        if (group.empty() || !l.groupExists) co_return std::nullopt;
        auto asking = l.groupExists(group);
        if (!co_await std::move(asking)) co_return std::nullopt;
        NotifTarget target;
        target.kind = NotifTarget::Kind::group;
        target.groupId = std::move(group);
        co_return target;
    }
    if (l.contacts) {
        auto listing = l.contacts();
        const RowList rows = co_await std::move(listing);
        for (const RowMap& row : rows) {
            if (rowTextOr(row, "vesk_id") != chat) continue;
            NotifTarget target;
            target.kind = NotifTarget::Kind::chat;
            target.contact = row;
            co_return target;
        }
    }
    if (!l.getContact) co_return std::nullopt;
    auto reading = l.getContact(chat);
    const std::optional<RowMap> row = co_await std::move(reading);
    if (!row || rowInt(*row, "blocked") != 0 || rowInt(*row, "archived") != 0 || rowInt(*row, "accepted") != 0)
        co_return std::nullopt;
    co_return NotifTarget{};
}

QCoro::Task<> openChatForNotif(std::optional<std::string> payload, std::optional<std::int64_t> id, LockGuard& guard) {
    if (!payload || payload->empty()) co_return;
    if (*payload == "l") {
        auto opening = guard.afterUnlock(
            []() -> QCoro::Task<> {
                if (openNotifList()) openNotifList()();
                co_return;
            },
            std::string("notif:list"));
        co_await std::move(opening);
        co_return;
    }
    auto job = [payload = *payload, id]() -> QCoro::Task<> {
        auto finding = notifChatFor(payload);
        const std::optional<std::string> chat = co_await std::move(finding);
        if (!chat) co_return;
        std::optional<std::string> landOn;
        if (id && notifLookups().ringOf) {
            try {
                auto ring = notifLookups().ringOf(*id, *chat);
                landOn = co_await std::move(ring);
            } catch (const std::exception& e) {
                traceFailure("notif", "ring not read", e);
            }
        }
        if (openNotifChat()) openNotifChat()(*chat, landOn);
    };
    auto opening = guard.afterUnlock(job, "notif:" + *payload);
    co_await std::move(opening);
}

QCoro::Task<> openChatForNotif(std::optional<std::string> payload, std::optional<std::int64_t> id) {
    auto opening = openChatForNotif(std::move(payload), id, lockGuard());
    co_await std::move(opening);
}

}  // namespace zenfa
