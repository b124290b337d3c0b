#include "desktop/host/connectivity.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QNetworkInformation>

namespace zenfa {

namespace {

std::string tableText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    std::string field;
    while (in >> field) fields.push_back(field);
    return fields;
}

unsigned long hexFlags(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    return *end == '\0' ? value : 0;
}

constexpr unsigned long kRouteUp = 0x1, kRouteReject = 0x200;

bool startsWith(const std::string& s, std::initializer_list<const char*> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return s.rfind(p, 0) == 0; });
}

}  // namespace

const char* netKindName(NetKind kind) {
    switch (kind) {
    case NetKind::wifi: return "wifi";
    case NetKind::ethernet: return "ethernet";
    case NetKind::mobile: return "mobile";
    case NetKind::vpn: return "vpn";
    case NetKind::other: return "other";
    case NetKind::none: break;
    }
    return "none";
}

std::set<std::string> defaultRoutes(const std::string& ipv4Table, const std::string& ipv6Table) {
    std::set<std::string> found;
    std::istringstream v4(ipv4Table);
    std::string line;
    bool header = true;
    while (std::getline(v4, line)) {
        if (std::exchange(header, false)) continue;
        const auto f = fieldsOf(line);
        if (f.size() < 8) continue;
        const unsigned long flags = hexFlags(f[3]);
        if (f[1] == "00000000" && f[7] == "00000000" && (flags & kRouteUp) && !(flags & kRouteReject)) found.insert(f[0]);
    }
    std::istringstream v6(ipv6Table);
    while (std::getline(v6, line)) {
        const auto f = fieldsOf(line);
        if (f.size() < 10) continue;
        const unsigned long flags = hexFlags(f[8]);
        if (f[0] == std::string(32, '0') && f[1] == "00" && (flags & kRouteUp) && !(flags & kRouteReject))
            found.insert(f[9]);
    }
    found.erase("lo");
    return found;
}

DesktopConnectivity::DesktopConnectivity(std::string root) : root_(std::move(root)) {
    poll_.setInterval(3000);
    connect(&poll_, &QTimer::timeout, this, [this] { look(); });
}

NetKind DesktopConnectivity::kindOf(const std::string& interface) const {
    std::error_code ec;
    if (std::filesystem::is_directory(root_ + "/sys/class/net/" + interface + "/wireless", ec)) return NetKind::wifi;
    if (startsWith(interface, {"tun", "tap", "wg", "ppp", "tailscale", "zt"})) return NetKind::vpn;
    if (startsWith(interface, {"wwan", "wwp"})) return NetKind::mobile;
    if (startsWith(interface, {"en", "eth", "em"})) return NetKind::ethernet;
    return NetKind::other;
}

std::vector<NetKind> DesktopConnectivity::now() const {
    const auto routes = defaultRoutes(tableText(root_ + "/proc/net/route"), tableText(root_ + "/proc/net/ipv6_route"));
    if (routes.empty()) return {NetKind::none};
    std::set<NetKind> kinds;
    for (const auto& interface : routes) kinds.insert(kindOf(interface));
    return {kinds.begin(), kinds.end()};
}

void DesktopConnectivity::listen(std::function<void(const std::vector<NetKind>&)> onChange) {
    onChange_ = std::move(onChange);
    last_.clear();
    heard_ = false;
    if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
    if (auto* info = QNetworkInformation::instance()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { look(); }, Qt::UniqueConnection);
        connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { look(); }, Qt::UniqueConnection);
    }
    look();
    poll_.start();
}

void DesktopConnectivity::stop() {
    poll_.stop();
    onChange_ = nullptr;
    if (auto* info = QNetworkInformation::instance()) disconnect(info, nullptr, this, nullptr);
}

void DesktopConnectivity::look() {
    if (!onChange_) return;
    const auto kinds = now();
    std::string joined;
    for (NetKind k : kinds) joined += (joined.empty() ? "" : ",") + std::string(netKindName(k));
    if (heard_ && joined == last_) return;
    heard_ = true;
    last_ = joined;
    onChange_(kinds);
}

}  // namespace zenfa
