#include "screens/root/root_wiring.h"

#include <string>
#include <utility>
#include <vector>

#include "app/contacts/chat_upkeep.h"
#include "app/lock/within.h"
#include "app/session/app_state_session.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/wiring/app_state_upkeep.h"
#include "app/wiring/app_wiring.h"
#include "app/wiring/contact_joins.h"
#include "app/wiring/vault_wiring.h"
#include "app/state/app_state_contacts.h"
#include "core/runtime/trace.h"
#include "screens/home/person_sheet.h"
#include "screens/home/requests_screen.h"
#include "screens/home/row_menus.h"
#include "app/send/app_state_route.h"
#include "screens/root/add_contact_sheet.h"
#include "screens/root/home_pages.h"

namespace zenfa {

namespace {

void runMenuWork(QCoro::Task<> work, const char* what) {
    runDetached(std::move(work), [what](std::exception_ptr e) { trace(failureNote("menu", what, e)); });
}

// The upkeep of the state alive now: none once it has gone.
ChatUpkeep* liveChats() {
    AppState* state = AppState::global();
    return state ? state->upkeep().chats() : nullptr;
}

}  // namespace

void wireRowMenus(AppState& state, AppWiring& wiring) {
    // The vault's work order lives as long as the state keeps its joins.
    std::weak_ptr<void> kept = state.wiring;
    AppWiring* joins = &wiring;
    home::RowMenuActions& a = home::rowMenuActions();
    a.mutePeer = [](const std::string& peer, bool mute) {
        if (ChatUpkeep* chats = liveChats()) runMenuWork(chats->mute(peer, mute), "not muted");
    };
    a.archivePeer = [](const std::string& peer) {
        if (ChatUpkeep* chats = liveChats()) runMenuWork(chats->archive(peer, true), "not archived");
    };
    a.unarchivePeer = [](const std::string& peer) {
        if (ChatUpkeep* chats = liveChats()) runMenuWork(chats->archive(peer, false), "not unarchived");
    };
    a.deleteConversation = [](const std::string& peer) {
        if (ChatUpkeep* chats = liveChats()) runMenuWork(chats->deleteConversation(peer), "not deleted");
    };
    a.moveHidden = [kept, joins](const std::string& chat, bool group, bool hide) {
        const auto alive = kept.lock();
        if (!alive) return;
        vault::AppStateVault* work = &joins->vault().work();
        std::vector<std::string> groups, peers;
        (group ? groups : peers).push_back(chat);
        auto moving = [](vault::AppStateVault* w, std::vector<std::string> gs, std::vector<std::string> ps,
                         bool in) -> QCoro::Task<> {
            auto moved = in ? w->hideChats(std::move(gs), std::move(ps)) : w->unhideChats(std::move(gs), std::move(ps));
            co_await std::move(moved);
        };
        runMenuWork(moving(work, std::move(groups), std::move(peers), hide), "not moved");
    };
    a.context = [] {
        home::MenuContext m;
        m.vaultOpen = currentSession()->vault() != nullptr;
        if (AppState* s = AppState::global()) {
            const auto& linked = s->session().hooks.linkedDevice;
            m.linked = linked && linked();
        }
        return m;
    };
}

void wireContactScreens() {
    // Accepting on the requests screen answers the hello, as accepting anywhere does.
    home::requestsHooks().afterAccept = [](std::string peer) -> QCoro::Task<> {
        AppState* s = AppState::global();
        if (!s) co_return;
        co_await s->contacts().requests().afterAccept(std::move(peer));
    };
    home::peopleHooks().search = [](std::string query) -> QCoro::Task<PeopleFound> {
        AppState* s = AppState::global();
        if (!s) co_return PeopleFound{};
        auto searching = s->upkeep().searchPeople(std::move(query));
        co_return co_await std::move(searching);
    };
    home::peopleHooks().servicesReady = [] {
        AppState* s = AppState::global();
        return !s || s->transport().servicesReady();
    };
    home::peopleHooks().addContact = [](QWidget* from) { showAddContact(from); };
    home::peopleHooks().addHandle = [](std::string text) -> QCoro::Task<LinkAnswer> {
        AppState* s = AppState::global();
        if (!s) co_return LinkAnswer{};
        auto adding = s->contactJoins().addFromLink(std::move(text));
        co_return co_await std::move(adding);
    };
}

void wireRunningApp(AppState& state, HostServices host) {
    AppWiring& wiring = productionBootSteps(state, std::move(host));
    wireRowMenus(state, wiring);
    wireContactScreens();
    wireHomePages();
}

}  // namespace zenfa
