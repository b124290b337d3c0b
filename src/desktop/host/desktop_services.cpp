#include "desktop/host/desktop_services.h"

#include <QPointer>

#include "app/lock/within.h"
#include "desktop/host/connectivity.h"
#include "desktop/host/toasts.h"

namespace zenfa {

namespace {

DesktopConnectivity& connectivity() {
    static DesktopConnectivity* const watch = new DesktopConnectivity();  // lives as long as the process
    return *watch;
}

std::vector<std::string> namesOf(const std::vector<NetKind>& kinds) {
    std::vector<std::string> names;
    for (NetKind k : kinds) names.emplace_back(netKindName(k));
    return names;
}

QCoro::Task<void> showToast(QPointer<QuietLinuxNotifications> toasts, int id, std::optional<std::string> title,
                            std::string body, std::optional<std::string> payload, bool silent) {
    if (!toasts) co_return;
    auto showing = toasts->show(id, std::move(title), std::move(body), std::move(payload), silent);
    co_await std::move(showing);
}

}  // namespace

HostServices desktopServices(QuietLinuxNotifications* toasts) {
    HostServices host;
    host.connectionKinds = [] { return namesOf(connectivity().now()); };
    host.watchConnections = [](std::function<void(std::vector<std::string>)> changed) {
        connectivity().listen([changed = std::move(changed)](const std::vector<NetKind>& kinds) { changed(namesOf(kinds)); });
    };
    if (!toasts) return host;
    QPointer<QuietLinuxNotifications> shown(toasts);
    host.onNotificationTap = [shown](std::function<void(std::optional<std::string>, std::optional<std::int64_t>)> tapped) {
        if (!shown) return;
        shown->onTapAlso([tapped](const ToastResponse& response) {
            tapped(response.payload, std::int64_t(response.id));
        });
    };
    host.showNotification = [shown](int id, std::optional<std::string> title, std::string body,
                                    std::optional<std::string> payload, bool silent) {
        return showToast(shown, id, std::move(title), std::move(body), std::move(payload), silent);
    };
    host.cancelNotification = [shown](int id) {
        if (shown) runDetached(shown->cancel(id));
    };
    return host;
}

}  // namespace zenfa
