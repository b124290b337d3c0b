// File drops over HTTPS: the engine verifies a drop host's certificate and
// name, and keeps plain HTTP to its own machine and to onion hosts.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <random>

#include "drop_host.h"
#include "engine_library.h"
#include "file_bytes.h"
#include "native/support/self_signed.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

using vesk::files::test::randomBytes;
using vesk::files::test::readFile;
using vesk::files::test::writeFile;

using vesk::test::Certificate;
using vesk::test::selfSigned;

// One folder for the whole run: the engine reads its trust store once.
struct Certificates {
  zenfa::test::TempFolder folder;
  Certificate local = selfSigned("localhost");
  Certificate other = selfSigned("drops.example");
  Certificate untrusted = selfSigned("localhost");
  Certificates() {
    writeFile(folder.file("trusted.pem"), local.cert + other.cert);
    // OpenSSL's own variables stand in for the system's trust store.
    ::setenv("SSL_CERT_FILE", folder.file("trusted.pem").c_str(), 1);
    ::setenv("SSL_CERT_DIR", folder.file("no-dir").c_str(), 1);
  }
};
Certificates& certificates() {
  static Certificates made;
  return made;
}

// A non-loopback IPv4 address of this machine, "" when it has none.
std::string outsideAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* at = list; at && found.empty(); at = at->ifa_next) {
    if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET) continue;
    auto* in = reinterpret_cast<sockaddr_in*>(at->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

class FileDropsTls : public ::testing::Test {
 protected:
  void SetUp() override {
    certificates();
    ASSERT_TRUE(lib.loaded()) << dlerror();
    ASSERT_GE(sodium_init(), 0);
    ASSERT_EQ(lib.call("VeskSetTransportMode", "balanced"), "ok");
  }

  // A drop host on loopback serving `certificate`; answers its port.
  unsigned short startHost(const Certificate& certificate) {
    const std::string name = "host" + std::to_string(hosts.size());
    writeFile(folder.file(name + ".crt"), certificate.cert);
    writeFile(folder.file(name + ".key"), certificate.key);
    vesk::files::DropHostOptions options;
    options.root = folder.file(name);
    options.certFile = folder.file(name + ".crt");
    options.keyFile = folder.file(name + ".key");
    hosts.push_back(std::make_unique<vesk::files::DropHost>(options));
    EXPECT_TRUE(hosts.back()->start()) << hosts.back()->error();
    EXPECT_EQ(hosts.back()->url().substr(0, 8), "https://");
    return hosts.back()->port();
  }
  bool hostHoldsNothing(std::size_t index) {
    return fs::is_empty(folder.file("host" + std::to_string(index)));
  }
  void useHost(const std::string& url) { ASSERT_EQ(lib.call("VeskFileInit", Json{{"f1", url}}.dump().c_str()), "ok"); }

  std::string send(const std::string& path, const std::string& uid) {
    return lib.call("VeskFileSend", Json{{"path", path}, {"uid", uid}, {"members", {"alice"}}, {"host", "f1"}}.dump().c_str());
  }
  std::string fetch(const Json& sent, const std::string& path) {
    Json job = {{"host", "f1"},  {"id", sent["id"]},   {"key", sent["key"]},
                {"size", sent["size"]}, {"chunks", sent["chunks"]}, {"path", path},
                {"token", sent["tokens"]["alice"]}, {"sum", sent["sum"]}, {"blind", false}};
    return lib.call("VeskFileFetch", job.dump().c_str());
  }
  std::string file(const std::string& name, std::size_t size) {
    writeFile(folder.file(name), randomBytes(size, static_cast<unsigned>(size)));
    return folder.file(name);
  }

  vesk::relay::test::EngineLibrary lib;
  zenfa::test::TempFolder folder;
  std::vector<std::unique_ptr<vesk::files::DropHost>> hosts;
};

TEST_F(FileDropsTls, AFileTravelsOverTlsToATrustedHostAndBack) {
  useHost("https://localhost:" + std::to_string(startHost(certificates().local)));
  const std::string path = file("photo.bin", 3 * 65'536 + 17);
  Json sent = Json::parse(send(path, "m-tls"), nullptr, false);
  ASSERT_TRUE(sent.is_object()) << sent;
  EXPECT_FALSE(hostHoldsNothing(0));

  ASSERT_EQ(fetch(sent, folder.file("in")), "ok");
  EXPECT_TRUE(readFile(folder.file("in")) == readFile(path));
  // The owner secret reaches the host too: the take-back goes through.
  EXPECT_EQ(lib.call("VeskFileDrop", Json{{"path", path}, {"uid", "m-tls"}, {"members", {"-"}}, {"host", "f1"}}
                                         .dump()
                                         .c_str()),
            "ok");
  EXPECT_EQ(fetch(sent, folder.file("late")), "error: gone");
}

TEST_F(FileDropsTls, AHostWhoseCertificateDoesNotCheckGetsNothing) {
  struct Case {
    const char* name;
    const Certificate& certificate;
    const char* host;
  } cases[] = {
      {"a trusted certificate for another name", certificates().other, "localhost"},
      {"a certificate nobody trusts", certificates().untrusted, "localhost"},
      {"a name certificate reached by address", certificates().local, "127.0.0.1"},
  };
  std::size_t index = 0;
  for (const auto& c : cases) {
    useHost(std::string("https://") + c.host + ":" + std::to_string(startHost(c.certificate)));
    EXPECT_EQ(send(file("f" + std::to_string(index), 70'000), "m-" + std::to_string(index)), "error: net") << c.name;
    EXPECT_TRUE(hostHoldsNothing(index)) << c.name;
    ++index;
  }
}

TEST_F(FileDropsTls, PlainHttpGoesOnlyToThisMachineOrAnOnionHost) {
  const std::string outside = outsideAddress();
  if (outside.empty()) GTEST_SKIP() << "no address but loopback";
  // A listener on every address, which would see any connection attempt.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t length = sizeof any;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&any), &length);
  const std::string at = outside + ":" + std::to_string(ntohs(any.sin_port));
  auto attempted = [&](std::chrono::milliseconds wait) {
    pollfd p{listener, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
  };

  const std::string path = file("s.bin", 20'000);
  const std::string token(64, 'a'), id(32, 'b');
  Json fetchJob = {{"host", "f1"}, {"id", id},  {"key", token},   {"size", 20'000}, {"chunks", 1},
                   {"path", folder.file("in")}, {"token", token}, {"sum", token},   {"blind", false}};
  Json takeBack = {{"host", "f1"}, {"id", id}, {"own", token}};
  useHost("http://" + at);
  for (const char* mode : {"balanced", "private"}) {
    ASSERT_EQ(lib.call("VeskSetTransportMode", mode), "ok");
    EXPECT_EQ(send(path, "m-plain"), "error: net") << mode;
    EXPECT_EQ(lib.call("VeskFileFetch", fetchJob.dump().c_str()), "error: net") << mode;
    EXPECT_EQ(lib.call("VeskFileGot", "f1", id.c_str(), token.c_str()), "error: net") << mode;
    EXPECT_EQ(lib.call("VeskFileDrop", takeBack.dump().c_str()), "error: net") << mode;
  }
  EXPECT_FALSE(attempted(300ms)) << "plain http reached out";

  // An onion host keeps plain http through tor (not up here).
  ASSERT_EQ(lib.call("VeskSetTransportMode", "balanced"), "ok");
  useHost("http://" + std::string(56, 'a') + ".onion");
  EXPECT_EQ(send(path, "m-onion"), "error: tor");

  // The same address over https is tried: the listener would have seen plain http.
  useHost("https://" + at);
  auto sending = std::async(std::launch::async, [&] { return send(path, "m-https"); });
  ASSERT_TRUE(attempted(5s));
  int accepted = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ::close(accepted);
  EXPECT_EQ(sending.get(), "error: net");
  ::close(listener);
}

}  // namespace
