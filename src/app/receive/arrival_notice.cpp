#include "app/receive/arrival_notice.h"

#include <memory>
#include <regex>

#include "app/db/vesk_db.h"
#include "app/lock/vesk_container.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {

bool blankText(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// The body of a message without text: its album, else its media.
std::string bodyOrMedia(const NoticeFacts& f, const NoticeWords& words) {
    if (!blankText(f.text)) return f.text;
    if (f.albumCount) return words.album(*f.albumCount);
    return notifMediaLine(f.fileName, f.mediaPath, words.media);
}

}  // namespace

NoticeWords noticeWordsNow() {
    const AppLocalizations& t = l10n();
    NoticeWords words;
    words.someone = std::string(t.notificationsSomeone());
    words.group = std::string(t.appGroup2());
    words.newMessage = std::string(t.notificationsNewMessage());
    words.newRequest = std::string(t.appNewRequest());
    words.strangerWrote = std::string(t.appSomeoneYouHaveNot());
    words.sticker = std::string(t.stickerLabel());
    words.developer = std::string(t.devName());
    words.poll = [](const std::string& text) { return l10n().pollPreview(text); };
    words.album = [](std::int64_t count) { return l10n().albumLabel(std::to_string(count)); };
    words.media.voice = std::string(t.chatVoiceMessage());
    words.media.video = std::string(t.chatVideoLabel());
    words.media.photo = std::string(t.chatPhoto());
    return words;
}

NoticeLine noticeLineOf(const NoticeFacts& f, const NoticeWords& words) {
    NoticeLine line;
    if (f.chat == NoticeChat::stranger) {
        line.title = words.newRequest;
        line.body = words.strangerWrote;
        line.request = true;
        return line;
    }
    const std::string name =
        f.roomSender || !f.nickname || f.nickname->empty() ? words.someone : *f.nickname;
    if (f.chat == NoticeChat::group) {
        std::string body = f.sticker ? words.sticker : f.poll ? words.poll(f.text) : bodyOrMedia(f, words);
        if (f.hidden) {
            line.title = kNoticeAppTitle;
            line.body = words.newMessage;
            return line;
        }
        line.title = f.groupName && !f.groupName->empty() ? *f.groupName : words.group;
        line.body = name + ": " + body;
        line.openPeer = f.groupId;
        return line;
    }
    if (f.hidden) {
        line.title = kNoticeAppTitle;
        line.body = words.newMessage;
        return line;
    }
    line.title = f.devChat ? words.developer : name;
    line.body = f.sticker ? words.sticker : bodyOrMedia(f, words);
    line.openPeer = f.sender;
    return line;
}

bool mentionsMe(const std::string& text, const std::string& ownId) {
    if (ownId.empty() || text.find('@') == std::string::npos) return false;
    static const std::regex id("@([a-z]+-[a-z]+-[a-z]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it)
        if ((*it)[1].str() == ownId) return true;
    return false;
}

// ---------------------------------------------------------------- notices

int ArrivalNotices::idOfTag(const std::string& tag) {
    // Seven hex digits of the tag: an id below 2^28, far from the start's own.
    int id = 0;
    for (std::size_t i = 0; i < tag.size() && i < 7; ++i) {
        const char c = tag[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
        id = id * 16 + digit;
    }
    if (id == 0) id = 1;
    return id;
}

QCoro::Task<void> ArrivalNotices::notify(MessageNotice notice, std::string newMessage) {
    if (!show || !notice.db) co_return;
    try {
        VeskDb& db = *notice.db;
        auto tagging = db.notifTag(notice.chat);
        const std::string tag = co_await std::move(tagging);
        const int id = idOfTag(tag);
        // A hidden chat's notification never says who wrote or what.
        if (db.container().fromVault()) {
            notice.title = kNoticeAppTitle;
            notice.body = std::move(newMessage);
        }
        Shown& shown = shown_[notice.chat];
        shown.id = id;
        shown.msgUid = notice.msgUid;
        shown.burn.reset();
        if (notice.burnAt && notice.msgUid) {
            const std::int64_t wait = std::max<std::int64_t>(*notice.burnAt - Clock::current().nowMs(), 0);
            shown.burn = std::make_shared<Timer>();
            shown.burn->start(Millis(wait), false,
                              [this, chat = notice.chat, uid = *notice.msgUid] { clearMessage(chat, uid); });
        }
        auto showing = show(id, notice.title, notice.body, tag, notice.silent);
        co_await std::move(showing);
        // On the computer each message replaces the chat's notification, so
        // the ring kept is always that of the newest message.
        if (notice.msgUid) {
            try {
                auto noting = db.noteRing(id, notice.chat, *notice.msgUid);
                co_await std::move(noting);
                trace("toast ring kept");
            } catch (const std::exception& e) {
                trace("ring: not kept (" + exceptionTypeName(e) + ")");
            }
        }
    } catch (const std::exception& e) {
        traceFailure("notif", "not shown", e);
    }
}

void ArrivalNotices::clearChat(const std::string& chat) {
    auto found = shown_.find(chat);
    if (found == shown_.end()) return;
    const int id = found->second.id;
    shown_.erase(found);
    if (cancel) cancel(id);
}

void ArrivalNotices::clearMessage(const std::string& chat, const std::string& msgUid) {
    auto found = shown_.find(chat);
    if (found == shown_.end() || found->second.msgUid != std::optional<std::string>(msgUid)) return;
    clearChat(chat);
}

std::optional<int> ArrivalNotices::shownFor(const std::string& chat) const {
    auto found = shown_.find(chat);
    if (found == shown_.end()) return std::nullopt;
    return found->second.id;
}

ArrivalNotices& arrivalNotices() {
    static ArrivalNotices notices;
    return notices;
}

}  // namespace zenfa
