#include "screens/root/home_pages.h"

#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QTimer>

#include "app/contacts/app_state_profile.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/photo_book.h"
#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "app/wiring/app_state_upkeep.h"
#include "core/runtime/trace.h"
#include "l10n/l10n.h"
#include "screens/identity/add_contacts_page.h"
#include "screens/identity/avatar_picker.h"
#include "screens/identity/pair_code_screen.h"
#include "screens/identity/pair_wiring.h"
#include "screens/identity/photo_sheet.h"
#include "screens/identity/profile_screen.h"
#include "screens/root/add_contact_sheet.h"
#include "screens/root/vesk_app.h"
#include "wide/wide_pane.h"
#include "widgets/kit/kit_style.h"
#include "widgets/route/nav_stack.h"

namespace zenfa {

namespace {

// Closes a page opened from the home: its route goes, or the page itself
// when it was never put on a stack.
std::function<void()> closerOf(std::shared_ptr<QPointer<QWidget>> page) {
    return [page] {
        QWidget* shown = *page;
        if (!shown) return;
        if (Route* route = Route::enclosing(shown); route && route->stack()) route->stack()->pop();
        else shown->deleteLater();
    };
}

void showAddContactOver(QWidget* context) {
    runDetached(showAddContact(context), [](std::exception_ptr e) { trace(failureNote("add", "sheet not shown", e)); });
}

std::optional<long long> ownAvatar(AppState& state) {
    const std::int64_t number = state.upkeep().profile().myAvatar();
    if (number == 0) return std::nullopt;
    return number;
}

// The pair-code views of the open identity.
PairCodePanel::Sources pairSources(AppState& state) {
    return pairSourcesOf(state, [] {
        const auto& line = addContactHooks().torWaitLine;
        return line ? line() : std::nullopt;
    });
}

// The pair-code page on its tab for typing a code; the contact lines are
// read again once it has closed.
void openPairCode(AppState& state, const std::function<void(QWidget*)>& open) {
    auto held = std::make_shared<QPointer<QWidget>>();
    auto* page = new PairCodeScreen({pairSources(state)}, true, closerOf(held));
    *held = page;
    QObject::connect(page, &QObject::destroyed, [] {
        AppState* s = AppState::global();
        if (s && s->session().hooks.refreshContacts)
            runDetached(s->session().hooks.refreshContacts(),
                        [](std::exception_ptr e) { trace(failureNote("pair", "contacts not read", e)); });
    });
    open(page);
}

// The add-contacts page over the state; `open` shows the pages it leads to.
QWidget* myZenfaPage(AppState* state, std::function<void(QWidget*)> open) {
    MyZenfaScreen::Sources sources;
    sources.id = [state] { return state->session().sessionId(); };
    sources.link = [state] { return state->session().sessionInvite(); };
    sources.qr = [state] { return state->session().sessionInviteQr(); };
    sources.handle = [state] { return state->session().messaging.myHandle; };
    sources.avatar = [state] { return ownAvatar(*state); };
    sources.watch = [state](QObject* owner, std::function<void()> changed) {
        QObject::connect(state, &AppState::changed, owner, std::move(changed));
    };
    sources.pairPanel = [state] { return new PairCodePanel(pairSources(*state), true); };
    sources.openPairCode = [state, open] { openPairCode(*state, open); };
    auto held = std::make_shared<QPointer<QWidget>>();
    auto* page = new MyZenfaScreen(std::move(sources), closerOf(held));
    *held = page;
    return page;
}

void openMyZenfa(const home::TabHost& host) {
    AppState* state = AppState::global();
    if (!state || !host.open) return;
    host.open(myZenfaPage(state, host.open));
}

// Pushes a page onto the root navigator, in the right pane when there is one.
void pushFromRoot(QPointer<QWidget> from, QWidget* page) {
    NavStack* root = rootNavigator();
    if (!root) {
        page->deleteLater();
        return;
    }
    wide::deskPush(from ? Route::enclosing(from) : nullptr, *root, std::make_shared<Route>(Route::Kind::page, page));
}

void openFaces(const home::TabHost& host, std::shared_ptr<QPointer<ProfileScreen>> profile) {
    AppState* state = AppState::global();
    if (!state || !host.open) return;
    AvatarPickerScreen::Sources sources;
    sources.seed = QString::fromStdString(state->session().sessionId());
    sources.current = ownAvatar(*state);
    sources.save = [](std::optional<long long> number) -> QCoro::Task<void> {
        AppState* s = AppState::global();
        if (!s) co_return;
        auto saving = s->upkeep().profile().setMyAvatar(number);
        co_await std::move(saving);
    };
    auto held = std::make_shared<QPointer<QWidget>>();
    auto* page = new AvatarPickerScreen(std::move(sources), closerOf(held));
    *held = page;
    // The profile reads its face again once the faces have closed. Later,
    // not in the page's destruction: the profile may be going with it.
    QObject::connect(page, &QObject::destroyed, [profile] {
        if (ProfileScreen* shown = *profile)
            QTimer::singleShot(0, shown, [profile] {
                if (ProfileScreen* still = *profile) still->rebuild();
            });
    });
    host.open(page);
}

QString words(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The own photo's sheet: a face, the held photo whole, or the photo gone.
// This build has no picture picker: taking or choosing one is not offered.
QCoro::Task<void> changePhoto(home::TabHost host, std::shared_ptr<QPointer<ProfileScreen>> profile) {
    AppState* state = AppState::global();
    if (!state || !*profile) co_return;
    const std::string id = state->session().sessionId();
    PhotoSheetSpec spec;
    spec.avatar = ownAvatar(*state);
    spec.held = photoBook().has(id);
    spec.line = words(l10n().photoYourPhotoLine());
    spec.seed = QString::fromStdString(id.empty() ? "zenfa" : id);
    spec.title = words(l10n().photoYourPhoto());
    spec.faces = true;
    auto choosing = showPhotoSheet(*profile, spec);
    const std::optional<PhotoChoice> choice = co_await std::move(choosing);
    if (!choice || !*profile) co_return;
    switch (*choice) {
    case PhotoChoice::faces: openFaces(host, profile); co_return;
    case PhotoChoice::view:
        if (host.open) {
            auto held = std::make_shared<QPointer<QWidget>>();
            auto* page = new PhotoViewPage(spec.title, photoBook().of(id), closerOf(held));
            *held = page;
            host.open(page);
        }
        co_return;
    case PhotoChoice::remove: {
        kit::haptic(kit::Haptic::mediumImpact);
        auto removing = state->receive().photos().removeMyPhoto();
        co_await std::move(removing);
        break;
    }
    case PhotoChoice::camera:
    case PhotoChoice::gallery: break;
    }
    if (ProfileScreen* shown = *profile) shown->rebuild();
}

}  // namespace

QWidget* profileTabPage(const home::TabHost& host) {
    AppState* state = AppState::global();
    if (!state) return nullptr;
    auto shown = std::make_shared<QPointer<ProfileScreen>>();
    ProfileScreen::Sources sources;
    sources.shownId = [state] { return state->session().sessionId(); };
    sources.sessionId = [state] { return state->session().sessionId(); };
    sources.onion = [state] { return state->session().sessionOnion(); };
    sources.avatar = [state] { return ownAvatar(*state); };
    sources.linkedComputer = [state] {
        const auto& linked = state->session().hooks.linkedDevice;
        return linked && linked();
    };
    sources.openFaces = [host, shown] { openFaces(host, shown); };
    sources.hasPhoto = [state] { return photoBook().has(state->session().sessionId()); };
    sources.openPhotoSheet = [host, shown] {
        runDetached(changePhoto(host, shown), [](std::exception_ptr e) { trace(failureNote("photo", "not changed", e)); });
    };
    sources.openSettings = host.settings;
    sources.openMyZenfa = [host] { openMyZenfa(host); };
    sources.addContact = [shown] {
        if (ProfileScreen* page = *shown) showAddContactOver(page);
    };
    if (host.pick) sources.support = [pick = host.pick] { pick(kit::VeskTab::support); };
    auto* page = new ProfileScreen(std::move(sources));
    *shown = page;
    return page;
}

void wireHomePages() {
    home::HomePages& pages = home::HomeScreen::pages();
    pages.tab = [](kit::VeskTab tab, const home::TabHost& host) -> QWidget* {
        return tab == kit::VeskTab::me ? profileTabPage(host) : nullptr;
    };
    pages.addContactSheet = showAddContactOver;
    addContactHooks().myCodePage = []() -> QWidget* {
        AppState* state = AppState::global();
        if (!state) return nullptr;
        auto shown = std::make_shared<QPointer<QWidget>>();
        QWidget* page = myZenfaPage(state, [shown](QWidget* next) { pushFromRoot(*shown, next); });
        *shown = page;
        return page;
    };
}

}  // namespace zenfa
