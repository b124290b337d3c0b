// What a new message tells the user: the title and body of its banner and
// system notification, in the user's language, with the content left out
// where the chat asks for it; and the program's notices themselves: the
// in-app banner that the root view shows, and the system notifications that
// the host shows, one per chat under an id that stays the chat's, so that a
// newer message replaces the older notification and a clear withdraws it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>

#include "app/db/rows/notif_rows.h"

namespace zenfa {

class Timer;
class VeskDb;
struct BannerNote;

// The title shown instead of anything the message says: the program's
// name, the same in every language.
inline constexpr const char* kNoticeAppTitle = "Zenfa";

struct NoticeWords {
    std::string someone = "Someone";
    std::string group = "Group";
    std::string newMessage = "New message";
    std::string newRequest = "New request";
    std::string strangerWrote = "Someone you have not added wrote to you";
    std::string sticker = "Sticker";
    std::string developer = "Teodrin";  // the title of the developer chat's messages
    std::function<std::string(const std::string& text)> poll = [](const std::string& text) { return "Poll: " + text; };
    std::function<std::string(std::int64_t count)> album = [](std::int64_t count) {
        return "Album, " + std::to_string(count) + " items";
    };
    NotifWords media;
};
// The words in the app language of the moment.
NoticeWords noticeWordsNow();

enum class NoticeChat { group, accepted, stranger };

// What the notice of one message depends on.
struct NoticeFacts {
    NoticeChat chat = NoticeChat::accepted;
    std::string sender;
    std::string groupId;
    std::string text;  // the text to show: an early edit's, else the message's
    std::optional<std::string> nickname;
    bool roomSender = false;  // the sender's id looks like a room key
    bool devChat = false;
    std::optional<std::string> groupName;
    bool hidden = false;  // the chat keeps its content out of notifications
    bool sticker = false;
    bool poll = false;  // the message carries a poll that reads
    std::optional<std::int64_t> albumCount;
    std::optional<std::string> fileName, mediaPath;
};

struct NoticeLine {
    std::string title, body;
    std::optional<std::string> openPeer;  // none when the content is hidden
    bool request = false;
};
NoticeLine noticeLineOf(const NoticeFacts& facts, const NoticeWords& words);

// True when the text mentions `ownId` as "@" and the id (three runs of small
// letters joined by hyphens); never for an empty id.
bool mentionsMe(const std::string& text, const std::string& ownId);

// A system notification to raise for a filed message.
struct MessageNotice {
    std::string body;
    std::optional<std::int64_t> burnAt;  // the notification goes when the message burns
    std::optional<std::string> msgUid;
    VeskDb* db = nullptr;  // the database that holds the chat
    std::string chat;      // the peer id, or "group:" and the group id
    bool request = false;
    bool silent = false;
    std::string title;
};

class ArrivalNotices {
public:
    // The root view's banner: shows it when a window is there to show it over
    // and answers whether it did.
    std::function<bool(const BannerNote& note)> showBanner;
    // The host's notifications: shows or replaces the one under `id`; the
    // payload comes back when it is tapped. Cancel withdraws one.
    std::function<QCoro::Task<void>(int id, std::optional<std::string> title, std::string body,
                                    std::optional<std::string> payload, bool silent)>
        show;
    std::function<void(int id)> cancel;

    // Shows the notification of a message under its chat's id, with the
    // chat's notification tag as the payload, and keeps the ring of the tap.
    // A chat of a vault container shows only "Zenfa" and "New message".
    // Never fails.
    QCoro::Task<void> notify(MessageNotice notice, std::string newMessage);
    // Withdraws the chat's notification, if one is shown.
    void clearChat(const std::string& chat);
    // Withdraws the notification of a message when it is still the one shown.
    void clearMessage(const std::string& chat, const std::string& msgUid);
    // The id of the chat's notification on show, if any.
    std::optional<int> shownFor(const std::string& chat) const;
    void forgetAll() { shown_.clear(); }

    // The id of a chat's notifications: from its tag, never 0.
    static int idOfTag(const std::string& tag);

private:
    struct Shown {
        int id = 0;
        std::optional<std::string> msgUid;
        std::shared_ptr<Timer> burn;  // withdraws it when the message burns
    };
    std::map<std::string, Shown> shown_;
};
ArrivalNotices& arrivalNotices();

}  // namespace zenfa
