// Notification tags and rings: a random tag per chat that a notification
// carries instead of the chat's key, and a week-long memory of which message
// each shown notification stood for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/db/rows/row_access.h"

namespace zenfa {

// 32 lower-case hex digits from 16 secure random bytes.
std::string newNotifTag();
std::string notifTagIn(RowSql& db, const std::string& chat);
std::optional<std::string> notifTagOfIn(RowSql& db, const std::string& chat);
std::optional<std::string> notifChatIn(RowSql& db, const std::string& tag);

// The words a notification shows for a message without text.
struct NotifWords {
    std::string voice = "Voice message";
    std::string video = "Video";
    std::string photo = "Photo";
};
std::string notifMediaLine(const std::optional<std::string>& fileName, const std::optional<std::string>& mediaPath,
                           const NotifWords& words = {});

class NotifRows : protected virtual RowAccess {
public:
    QCoro::Task<std::string> notifTag(const std::string& chat);
    QCoro::Task<std::optional<std::string>> notifTagOf(const std::string& chat);
    QCoro::Task<std::optional<std::string>> notifChatOf(const std::string& tag);
    QCoro::Task<> noteRing(std::int64_t id, const std::string& chat, const std::string& uid);
    QCoro::Task<std::optional<std::string>> ringOf(std::int64_t id, const std::string& chat);
    // Does nothing (and opens nothing) while the database is closed.
    void forgetRings(const std::optional<std::string>& chat, const std::optional<std::string>& uid);
};

}  // namespace zenfa
