#include "app/wiring/host_services.h"

#include <algorithm>

#include "app/engine/vesk_engine.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/send/app_state_route.h"
#include "app/session/app_state_session.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/state/app_state_notif.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/store/key_store.h"
#include "l10n/desktop_flag.h"

namespace zenfa {

namespace {

// The first look at the connection kinds, then every change.
void initConnectivity(AppState& state, const HostServices& host) {
    AppStateRoute& route = state.transport();
    try {
        if (host.connectionKinds) {
            std::vector<std::string> kinds = host.connectionKinds();
            if (route.netKinds) {
                route.connectivityEvent(std::move(kinds));
            } else {
                route.platformOnline =
                    std::any_of(kinds.begin(), kinds.end(), [](const std::string& k) { return k != "none"; });
                route.online = route.netDetailOnline.value_or(route.platformOnline);
                state.engine().connectivitySeen(route.platformOnline);
                std::sort(kinds.begin(), kinds.end());
                std::string names;
                for (const auto& k : kinds) names += (names.empty() ? "" : ",") + k;
                route.netKinds = names;
                state.notifyListeners();
            }
        }
    } catch (const std::exception& e) {
        trace(std::string("connectivity init: ") + e.what());
    }
    if (host.watchConnections) {
        AppState* s = &state;
        host.watchConnections([s](std::vector<std::string> kinds) { s->transport().connectivityEvent(std::move(kinds)); });
    }
}

// "checkins" and "helper" as themselves, "google" as "checkins", anything else as "always".
std::string deliveryModeOf(const std::optional<std::string>& stored) {
    if (stored == "checkins" || stored == "helper") return *stored;
    if (stored == "google") return "checkins";
    return "always";
}

QCoro::Task<std::string> loadDeliveryMode() {
    if (desktopFlag()) co_return kComputerDelivery;
    auto store = preferencesStore();
    auto reading = runOnWorker([store] { return store->read("delivery_mode"); });
    co_return deliveryModeOf(co_await std::move(reading));
}

// What a tapped notification looks up, always in the view current at the tap.
void fillNotifLookups(AppState& state) {
    NotifLookups& l = notifLookups();
    l.chatOfNotifTag = [](std::string tag) -> QCoro::Task<std::optional<std::string>> {
        const auto view = currentSession();
        co_return co_await view->chatOfNotifTag(std::move(tag));
    };
    l.ringOf = [](std::int64_t id, std::string chat) -> QCoro::Task<std::optional<std::string>> {
        const auto view = currentSession();
        co_return co_await view->ringOf(id, std::move(chat));
    };
    l.groupExists = [](std::string group) -> QCoro::Task<bool> {
        const auto view = currentSession();
        co_return co_await view->groupExists(group);
    };
    l.contacts = []() -> QCoro::Task<RowList> {
        const auto view = currentSession();
        co_return co_await view->contacts();
    };
    l.getContact = [](std::string peer) -> QCoro::Task<std::optional<RowMap>> {
        const auto view = currentSession();
        co_return co_await view->getContact(peer);
    };
    AppState* s = &state;
    l.currentChatPeer = [s] { return s->session().currentChatPeer(); };
}

}  // namespace

void wireHost(AppState& state, HostServices host, BootSteps& steps) {
    AppState* s = &state;
    steps.initConnectivity = [s, host] { initConnectivity(*s, host); };
    steps.loadDeliveryMode = [] { return loadDeliveryMode(); };
    steps.initNotifications = [s, host]() -> QCoro::Task<> {
        fillNotifLookups(*s);
        if (host.onNotificationTap)
            host.onNotificationTap([](std::optional<std::string> payload, std::optional<std::int64_t> id) {
                runDetached(openChatForNotif(std::move(payload), id),
                            [](std::exception_ptr e) { trace(failureNote("notif", "tap not opened", e)); });
            });
        if (host.cancelNotification) {
            try {
                host.cancelNotification(kStaleNotification);
            } catch (const std::exception&) {
            }
        }
        co_return;
    };
}

}  // namespace zenfa
