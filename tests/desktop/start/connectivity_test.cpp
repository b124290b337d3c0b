// Link kinds from routing tables and interface folders laid out in a test folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop/host/connectivity.h"
#include "support/temp_folder.h"

namespace zenfa::test {
namespace {

namespace fs = std::filesystem;

const char* kHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string v4(const std::string& iface, const char* flags = "0003", const char* dest = "00000000",
               const char* mask = "00000000") {
    return iface + "\t" + dest + "\t0102A8C0\t" + flags + "\t0\t0\t100\t" + mask + "\t0\t0\t0\n";
}

std::string v6Default(const std::string& iface, const char* flags = "00000003") {
    return std::string(32, '0') + " 00 " + std::string(32, '0') + " 00 fe800000000000000000000000000001 00000400 "
           "00000001 00000000 " + flags + " " + iface + "\n";
}

class Connectivity : public ::testing::Test {
protected:
    void tables(const std::string& route, const std::string& route6) {
        fs::create_directories(root_.file("proc/net"));
        std::ofstream(root_.file("proc/net/route")) << route;
        std::ofstream(root_.file("proc/net/ipv6_route")) << route6;
    }
    void wireless(const std::string& iface) { fs::create_directories(root_.file("sys/class/net/" + iface + "/wireless")); }
    std::vector<NetKind> now() { return DesktopConnectivity(root_.path()).now(); }
    TempFolder root_;
};

TEST_F(Connectivity, KindsOfTheDefaultRoutes) {
    struct Case {
        std::string route, route6;
        std::vector<std::string> wireless;
        std::vector<NetKind> kinds;
    };
    const std::vector<Case> cases = {
        {std::string(kHeader) + v4("lo"), "", {}, {NetKind::none}},
        {std::string(kHeader) + v4("wlp2s0"), "", {"wlp2s0"}, {NetKind::wifi}},
        {std::string(kHeader) + v4("wlp2s0"), "", {}, {NetKind::other}},
        {std::string(kHeader) + v4("wg0") + v4("eth0"), "", {}, {NetKind::ethernet, NetKind::vpn}},
        {std::string(kHeader) + v4("eth0", "0203"), "", {}, {NetKind::none}},  // a reject route
        {std::string(kHeader) + v4("eth0", "0002"), "", {}, {NetKind::none}},  // not up
        {std::string(kHeader) + v4("eth0", "0003", "0000A8C0"), "", {}, {NetKind::none}},
        {std::string(kHeader) + v4("eth0", "zz"), "", {}, {NetKind::none}},
        {std::string(kHeader), v6Default("enp3s0"), {}, {NetKind::ethernet}},
        {std::string(kHeader), v6Default("enp3s0", "00000203"), {}, {NetKind::none}},
        {std::string(kHeader) + v4("wwan0") + v4("tailscale0") + v4("usb0"), "", {}, {NetKind::mobile, NetKind::vpn, NetKind::other}},
        // The first line is a header even when it looks like a route.
        {v4("eth0"), "", {}, {NetKind::none}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        fs::remove_all(root_.file("sys"));
        for (const auto& w : cases[i].wireless) wireless(w);
        tables(cases[i].route, cases[i].route6);
        EXPECT_EQ(now(), cases[i].kinds) << "case " << i;
    }
}

TEST_F(Connectivity, MissingTablesMeanOffline) { EXPECT_EQ(now(), std::vector<NetKind>{NetKind::none}); }

}  // namespace
}  // namespace zenfa::test
