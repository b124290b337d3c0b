// Notification tags and rings.
#include "app/db/rows/notif_rows.h"

#include <sodium.h>

#include "app/db/rows/row_text.h"
#include "core/util/encoding.h"

namespace zenfa {

namespace {
constexpr std::int64_t kRingMs = 604'800'000;
}

std::string newNotifTag() {
    std::uint8_t bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return toHex(bytes);
}

std::optional<std::string> notifTagOfIn(RowSql& db, const std::string& chat) {
    return valueText(db.scalar("SELECT tag FROM notif_tags WHERE chat = ? LIMIT 1", {chat}));
}

std::string notifTagIn(RowSql& db, const std::string& chat) {
    if (auto tag = notifTagOfIn(db, chat)) return *tag;
    db.exec("INSERT OR IGNORE INTO notif_tags (chat, tag) VALUES (?, ?)", {chat, newNotifTag()});
    auto tag = notifTagOfIn(db, chat);
    if (!tag) throw std::runtime_error("notification tag not made");
    return *tag;
}

std::optional<std::string> notifChatIn(RowSql& db, const std::string& tag) {
    return valueText(db.scalar("SELECT chat FROM notif_tags WHERE tag = ? LIMIT 1", {tag}));
}

std::string notifMediaLine(const std::optional<std::string>& fileName, const std::optional<std::string>& mediaPath,
                           const NotifWords& words) {
    if (fileName && isVoiceName(*fileName)) return words.voice;
    if (fileName && nameSaysVideo(*fileName)) return words.video;
    if (fileName) return *fileName;
    if (mediaPath) return words.photo;
    return "";
}

QCoro::Task<std::string> NotifRows::notifTag(const std::string& chat) {
    RowSql db = co_await rows();
    co_return notifTagIn(db, chat);
}

QCoro::Task<std::optional<std::string>> NotifRows::notifTagOf(const std::string& chat) {
    RowSql db = co_await rows();
    co_return notifTagOfIn(db, chat);
}

QCoro::Task<std::optional<std::string>> NotifRows::notifChatOf(const std::string& tag) {
    RowSql db = co_await rows();
    co_return notifChatIn(db, tag);
}

QCoro::Task<> NotifRows::noteRing(std::int64_t id, const std::string& chat, const std::string& uid) {
    RowSql db = co_await rows();
    std::int64_t now = nowMs();
    db.transaction([&] {
        db.exec("INSERT OR REPLACE INTO notif_rings (id, chat, msg_uid, at) VALUES (?, ?, ?, ?)", {id, chat, uid, now});
        db.exec("DELETE FROM notif_rings WHERE at < ?", {now - kRingMs});
    });
}

QCoro::Task<std::optional<std::string>> NotifRows::ringOf(std::int64_t id, const std::string& chat) {
    RowSql db = co_await rows();
    co_return valueText(db.scalar("SELECT r.msg_uid FROM notif_rings r WHERE r.id = ? AND r.chat = ? AND EXISTS "
                               "(SELECT 1 FROM messages m WHERE m.msg_uid = r.msg_uid) LIMIT 1",
                               {id, chat}));
}

void NotifRows::forgetRings(const std::optional<std::string>& chat, const std::optional<std::string>& uid) {
    DbHandle handle = held();
    if (!handle) return;
    RowSql db(handle);
    if (chat) db.exec("DELETE FROM notif_rings WHERE chat = ?", {*chat});
    if (uid) db.exec("DELETE FROM notif_rings WHERE msg_uid = ?", {*uid});
}

}  // namespace zenfa
