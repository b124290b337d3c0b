#include "screens/home/chat_door.h"
#include "screens/home/home_text.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <QPointer>

#include "app/session/session.h"
#include "l10n/l10n.h"
#include "screens/root/root_pages.h"
#include "screens/root/vesk_app.h"
#include "wide/wide_pane.h"
#include "widgets/route/nav_stack.h"

namespace zenfa {

namespace {

CurrentDevChat& devChatSource() {
    static CurrentDevChat current;
    return current;
}

using home::q;

QWidget* notYet(const std::string& title) { return new NotYetPage(q(title)); }

// Where the page goes, fixed before any wait.
struct Place {
    bool pane = false;
    NavStack* own = nullptr;
    void push(QWidget* page, const std::string& id) const {
        auto route = std::make_shared<Route>(Route::Kind::page, page);
        if (pane && wide::livePane()) {
            wide::livePane()->show(std::move(route), q(id));
            return;
        }
        if (own) own->push(std::move(route));
        else delete page;
    }
};

Place placeFor(QWidget* context) {
    Route* enclosing = context ? Route::enclosing(context) : nullptr;
    Place place;
    place.pane = wide::livePane() && wide::livePane()->takes(enclosing);
    place.own = enclosing && enclosing->stack() ? enclosing->stack() : rootNavigator();
    return place;
}

}  // namespace

ChatDoorPages& chatDoorPages() {
    static ChatDoorPages pages;
    return pages;
}

void setCurrentDevChat(CurrentDevChat current) { devChatSource() = std::move(current); }

bool isDevChat(const std::string& id) {
    std::string t = id;
    t.erase(0, t.find_first_not_of(" \t\r\n"));
    if (t.size() < 4) return false;
    std::transform(t.begin(), t.begin() + 4, t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return t.compare(0, 4, "dev:") == 0;
}

QCoro::Task<bool> openChatAt(QWidget* context, std::optional<std::string> peerId, std::optional<std::string> groupId,
                             std::optional<std::string> uid) {
    const Place place = placeFor(context);
    const auto& pages = chatDoorPages();
    if (groupId && !groupId->empty()) {
        auto session = currentSession();
        const bool exists = co_await session->groupExists(*groupId);
        if (!exists) co_return false;
        QWidget* page = pages.group ? pages.group(*groupId, uid) : notYet(*groupId);
        place.push(page, "group:" + *groupId);
        co_return true;
    }
    if (!peerId || peerId->empty()) co_return false;
    if (isDevChat(*peerId)) {
        const auto current = devChatSource() ? devChatSource()() : std::nullopt;
        if (!current || *current != *peerId) co_return false;
        QWidget* page = pages.dev ? pages.dev(*peerId, uid) : notYet(std::string(l10n().devRowTitle()));
        place.push(page, *peerId);
        co_return true;
    }
    auto session = currentSession();
    const RowList contacts = co_await session->contacts();
    auto row = std::find_if(contacts.begin(), contacts.end(),
                            [&](const RowMap& r) { return rowTextOr(r, "vesk_id") == *peerId; });
    if (row == contacts.end()) co_return false;
    ChatPageArgs args;
    args.peerId = *peerId;
    args.onion = rowTextOr(*row, "onion");
    args.xpub = rowTextOr(*row, "xpub");
    args.avatar = rowIntOr(*row, "avatar");
    args.nickname = rowText(*row, "nickname");
    args.landOn = uid;
    QWidget* page = pages.chat ? pages.chat(args) : notYet(args.nickname.value_or(args.peerId));
    place.push(page, *peerId);
    co_return true;
}

}  // namespace zenfa
