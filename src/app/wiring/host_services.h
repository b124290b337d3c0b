// What the program's host (the computer's desktop, or a test) gives the
// running state: the connection kinds and their changes, and the system
// notifications' taps and cancels. An empty member is a service the host
// does not have.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoroTask>

namespace zenfa {

class AppState;
struct BootSteps;

struct HostServices {
    // The kinds of connection now ("wifi", "ethernet", "mobile", "vpn", "other", "none").
    std::function<std::vector<std::string>()> connectionKinds;
    // Calls `changed` with the kinds at every change from now on.
    std::function<void(std::function<void(std::vector<std::string>)> changed)> watchConnections;
    // Calls `tapped` with the payload and id of every notification tapped from now on.
    std::function<void(std::function<void(std::optional<std::string> payload, std::optional<std::int64_t> id)> tapped)>
        onNotificationTap;
    std::function<void(int id)> cancelNotification;
    // Shows a system notification, or replaces the one under `id`; `payload` comes back with its tap.
    std::function<QCoro::Task<void>(int id, std::optional<std::string> title, std::string body,
                                    std::optional<std::string> payload, bool silent)>
        showNotification;
};

// The connectivity watch, the delivery mode and the notification path of the boot.
void wireHost(AppState& state, HostServices host, BootSteps& steps);

// The delivery mode the computer keeps: always on.
inline constexpr const char* kComputerDelivery = "always";
// The local notification that the start cancels (it belongs to an earlier run).
inline constexpr int kStaleNotification = 2147483646;

}  // namespace zenfa
