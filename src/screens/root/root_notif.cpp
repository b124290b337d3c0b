#include "screens/root/root_notif.h"

#include <set>

#include <QTimer>

#include "app/lock/within.h"
#include "app/receive/arrival_notice.h"
#include "app/session/chat_lines.h"
#include "app/state/app_state_notif.h"
#include "core/runtime/trace.h"
#include "l10n/l10n.h"
#include "screens/root/root_pages.h"
#include "screens/root/vesk_app.h"
#include "wide/wide_pane.h"
#include "widgets/kit/banners.h"

namespace zenfa {

namespace {

const char* const kTag = "zenfaPageTag";

QWidget* tagged(QWidget* page, const QString& tag) {
    page->setProperty(kTag, tag);
    return page;
}

// The route of the open page tagged `tag` below the top, if any.
Route* openBelow(NavStack& stack, const QString& tag) {
    for (Route* route : stack.routes())
        if (route->content() && pageTag(route->content()) == tag) return route;
    return nullptr;
}

void push(NavStack& navigator, QWidget* page, std::optional<QString> id) {
    wide::chatPush(navigator, std::make_shared<Route>(Route::Kind::page, page), std::move(id));
}

void openGroup(NavStack& navigator, const std::string& groupId, std::optional<std::string> landOn) {
    const QString tag = QString::fromStdString("group:" + groupId);
    if (Route* open = openBelow(navigator, tag)) {
        navigator.popUntil(open);
        return;
    }
    const auto& make = chatPages().group;
    QWidget* page = make ? make(groupId, landOn) : new NotYetPage(QString::fromStdString(groupId));
    push(navigator, tagged(page, tag), tag);
}

QCoro::Task<> openTarget(std::string chat, std::optional<std::string> landOn) {
    auto deciding = notifTargetFor(chat);
    const std::optional<NotifTarget> target = co_await std::move(deciding);
    NavStack* root = rootNavigator();
    if (!target || !root) co_return;
    NavStack& navigator = wide::chatNavigator(*root);
    switch (target->kind) {
        case NotifTarget::Kind::group: openGroup(navigator, target->groupId, landOn); break;
        case NotifTarget::Kind::requests: {
            if (Route* open = openBelow(navigator, QStringLiteral("requests"))) {
                navigator.popUntil(open);
                break;
            }
            const auto& make = chatPages().requests;
            push(navigator, tagged(make ? make() : new NotYetPage(QStringLiteral("Zenfa")), QStringLiteral("requests")),
                 std::nullopt);
            break;
        }
        case NotifTarget::Kind::chat: {
            const QString tag = QString::fromStdString(chat);
            const auto& make = chatPages().chat;
            QWidget* page = make ? make(target->contact, landOn) : new NotYetPage(tag);
            push(navigator, tagged(page, tag), tag);
            break;
        }
    }
}

}  // namespace

ChatPages& chatPages() {
    static ChatPages pages;
    return pages;
}

QString pageTag(const QWidget* page) { return page ? page->property(kTag).toString() : QString(); }

void openChatFor(const std::string& chat, std::optional<std::string> landOn) {
    NavStack* root = rootNavigator();
    if (chat.empty() || !root) return;
    if (chat.rfind("support:", 0) == 0) {
        if (chatPages().support) chatPages().support(chat.substr(8));
        return;
    }
    if (chatPages().isDevChat && chatPages().isDevChat(chat)) {
        const auto& current = notifLookups().currentChatPeer;
        if ((current && current() == chat) || !chatPages().devChat) return;
        const QString tag = QString::fromStdString(chat);
        push(wide::chatNavigator(*root), tagged(chatPages().devChat(chat, landOn), tag), tag);
        return;
    }
    runDetached(openTarget(chat, std::move(landOn)),
                [](std::exception_ptr e) { trace(failureNote("notif", "chat not opened", e)); });
}

void openChatList() {
    NavStack* root = rootNavigator();
    if (!root) return;
    const auto routes = root->routes();
    if (!routes.empty()) root->popUntil(routes.front());
}

void openFromNotif() {
    if (!chatPages().launchDetails) return;
    try {
        const auto launched = chatPages().launchDetails();
        if (!launched) return;
        QTimer::singleShot(500, [launched] { runDetached(openChatForNotif(launched->first, launched->second)); });
    } catch (const std::exception& e) {
        traceFailure("notif", "launch not read", e);
    }
}

void openRoomPage(const std::string& groupId) {
    auto job = [](std::string id) -> QCoro::Task<> {
        NavStack* root = rootNavigator();
        const auto& exists = notifLookups().groupExists;
        if (!root || !exists) co_return;
        auto asking = exists(id);
        if (!co_await std::move(asking)) co_return;
        if ((root = rootNavigator())) openGroup(wide::chatNavigator(*root), id, std::nullopt);
    };
    runDetached(job(groupId), [](std::exception_ptr e) { trace(failureNote("notif", "room not opened", e)); });
}

namespace {

// The chats whose newest banner may open them: a banner with hidden content
// opens nothing.
std::set<QString>& openableBanners() {
    static std::set<QString> chats;
    return chats;
}

kit::BannerTexts bannerTextsNow() {
    kit::BannerTexts texts;
    texts.newMessages = [](int n) { return QString::fromStdString(l10n().bannerNewMessages(n)); };
    texts.a11yNewMessages = [](int n) { return QString::fromStdString(l10n().a11yNewMessages(n)); };
    texts.open = QString::fromUtf8(l10n().bannerOpen());
    texts.openWith = [](const QString& name) { return QString::fromStdString(l10n().bannerOpenWith(name.toStdString())); };
    return texts;
}

}  // namespace

bool showArrivalBanner(const BannerNote& note) {
    VeskApp* root = liveRoot();
    QWidget* window = root ? root->window() : nullptr;
    if (!window || !window->isVisible()) return false;
    kit::setBannerTexts(bannerTextsNow());
    kit::BannerNote shown;
    shown.chatKey = QString::fromStdString(note.chat);
    shown.name = QString::fromStdString(note.title);
    shown.text = QString::fromStdString(note.text);
    if (note.avatarPeer) shown.peer = QString::fromStdString(*note.avatarPeer);
    if (note.avatar) shown.avatar = *note.avatar;
    shown.group = note.group;
    if (note.avatarPeer) openableBanners().insert(shown.chatKey);
    else openableBanners().erase(shown.chatKey);
    kit::showInAppBanner(shown);
    return true;
}

void installNotifDoors() {
    openNotifChat() = [](const std::string& chat, std::optional<std::string> landOn) {
        openChatFor(chat, std::move(landOn));
    };
    openNotifList() = [] { openChatList(); };
    kit::setBannerOverlay([]() -> QWidget* {
        VeskApp* root = liveRoot();
        return root ? root->window() : nullptr;
    });
    kit::setOnBannerOpen([](const QString& chat) {
        if (openableBanners().count(chat)) openChatFor(chat.toStdString());
    });
    arrivalNotices().showBanner = showArrivalBanner;
}

}  // namespace zenfa
