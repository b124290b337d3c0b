// Web requests through the engine's own tor on a private Tor network
// (tests/native/vesk_tor/testnet.sh makes it): a tor of the test's own
// publishes an onion service in front of a plain HTTP page server on
// loopback, and libvesk.so, loaded as the program loads it, starts its tor
// and fetches from that onion through its exports.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "../vesk/engine_library.h"
#include "support/temp_folder.h"
#include "web_servers.h"

namespace {

using namespace std::chrono_literals;
using test::engine;
using vesk::web::test::httpAnswer;
using vesk::web::test::PageServer;
using vesk::web::test::Request;
namespace fs = std::filesystem;

constexpr auto kStep = 60s;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A tor that publishes one onion service for a loopback port.
class ServiceTor {
 public:
  ServiceTor(const fs::path& folder, int port) : folder_(folder) {
    fs::create_directories(folder_ / "data");
    fs::permissions(folder_ / "data", fs::perms::owner_all);
    std::ofstream torrc(folder_ / "torrc");
    torrc << readFile(std::getenv("VESK_TOR_TEST_TORRC")) << "DataDirectory "
          << (folder_ / "data").string() << "\nSocksPort 0\nHiddenServiceDir "
          << (folder_ / "hs").string() << "\nHiddenServicePort 80 127.0.0.1:" << port << "\n";
    torrc.close();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("tor", "tor", "-f", (folder_ / "torrc").c_str(), "--RunAsDaemon", "0", "--quiet",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~ServiceTor() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The service's onion address, once tor has made it.
  std::string onion() {
    auto until = std::chrono::steady_clock::now() + kStep;
    while (std::chrono::steady_clock::now() < until) {
      std::string name = readFile(folder_ / "hs" / "hostname");
      if (name.size() > 62) return name.substr(0, 62);
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
};

// The engine's status field that says its route can carry traffic.
bool routeUp() {
  std::string status = engine().call("VeskGetStatus");
  std::size_t at = 0;
  for (int field = 0; field < 3 && at != std::string::npos; ++field) at = status.find('|', at + 1);
  return at != std::string::npos && status.compare(at + 1, 1, "1") == 0;
}

TEST(WebOverTor, TheEngineFetchesFromAnOnionThroughItsOwnTor) {
  if (!std::getenv("VESK_TOR_TEST_TORRC")) GTEST_SKIP() << "runs inside testnet.sh";
  const std::string json = R"({"names":{"abc":"00"}})";
  const std::string html = "<html><title>Onion page</title></html>";
  const std::string gif = "GIF89a" + std::string(100'000, '\x2a');
  PageServer pages(std::nullopt, [&](const Request& r) {
    if (r.target == "/.well-known/zenfa.json?name=abc")
      return httpAnswer(200, "Content-Type: application/json\r\n", json);
    if (r.target == "/page") return httpAnswer(200, "Content-Type: text/html\r\n", html);
    if (r.target == "/gif/v1/m/a.gif") return httpAnswer(200, "Content-Type: image/gif\r\n", gif);
    return httpAnswer(404, "", "");
  });
  zenfa::test::TempFolder folder;
  ServiceTor service(fs::path(folder.path()) / "service", pages.port());
  const std::string onion = service.onion();
  ASSERT_EQ(onion.size(), 62u) << "the service's tor made no onion address";

  // Before the engine's tor is up, nothing can go.
  const std::string base = "http://" + onion;
  EXPECT_EQ(engine().call("VeskTorGetJSON", (base + "/page").c_str()),
            "error: tor client not ready");

  const auto identity = test::fixedIdentityA();
  ASSERT_EQ(engine()
                .call("VeskRestoreIdentity", identity.edPriv.c_str(), identity.xPriv.c_str())
                .rfind("error", 0),
            std::string::npos);
  const std::string own = engine().call("VeskStartListener", (folder.path() + "/engine").c_str());
  ASSERT_EQ(own.size(), 62u) << own;
  auto until = std::chrono::steady_clock::now() + kStep;
  while (!routeUp() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(routeUp()) << engine().call("VeskGetStatus");

  // A fresh service may be unknown for a moment after its upload.
  std::string record;
  until = std::chrono::steady_clock::now() + kStep;
  while (std::chrono::steady_clock::now() < until) {
    record = engine().call("VeskTorGetJSON", (base + "/.well-known/zenfa.json?name=abc").c_str());
    if (record.rfind("error: get: unreachable", 0) != 0) break;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(record, json);
  EXPECT_EQ(
      engine().call("VeskDecoyTorGetJSON", (base + "/.well-known/zenfa.json?name=abc").c_str()),
      json);
  EXPECT_EQ(engine().call("VeskTorGetStrict", (base + "/page").c_str()), html);
  EXPECT_EQ(engine().call("VeskTorGetJSON", (base + "/missing").c_str()), "error: status 404");
  const std::string tile = folder.file("tile.part");
  EXPECT_EQ(engine().call("VeskGifGetFile", (base + "/gif/v1/m/a.gif").c_str(), tile.c_str()),
            "ok");
  EXPECT_EQ(readFile(tile), gif);
  EXPECT_EQ(pages.requests().size(), 5u);

  EXPECT_EQ(engine().call("VeskTorStop"), "ok");
  EXPECT_EQ(engine().call("VeskTorGetJSON", (base + "/page").c_str()),
            "error: tor client not ready");
  if (HasFailure()) std::cerr << readFile(folder.path() + "/engine/tor/notice.log") << "\n";
}

}  // namespace
