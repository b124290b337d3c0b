// Whether the computer is online and over what kind of link, from the
// kernel's routing tables and network interface folders: the interfaces
// that carry a default route, each named a kind by its folder and name.
// Changes are looked for every 3 s while someone listens, and at once when
// the system's network information reports a change.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>

namespace zenfa {

// In the order the connectivity interface declares them.
enum class NetKind { wifi, ethernet, mobile, vpn, other, none };

const char* netKindName(NetKind kind);

// The interfaces with a default route (up, not a reject route) in the IPv4
// and IPv6 tables, loopback left out.
std::set<std::string> defaultRoutes(const std::string& ipv4Table, const std::string& ipv6Table);

class DesktopConnectivity : public QObject {
    Q_OBJECT
public:
    // `root` is prefixed to every path read ("/proc/net/route", "/sys/class/net/...").
    explicit DesktopConnectivity(std::string root = {});

    NetKind kindOf(const std::string& interface) const;
    std::vector<NetKind> now() const;

    // Starts or stops the looks; a look reports only a change of the kinds.
    void listen(std::function<void(const std::vector<NetKind>&)> onChange);
    void stop();

private:
    void look();
    std::string root_;
    QTimer poll_;
    std::function<void(const std::vector<NetKind>&)> onChange_;
    std::string last_;
    bool heard_ = false;
};

}  // namespace zenfa
