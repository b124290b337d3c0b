// The onion address of a key equals the one that Tor itself writes for that
// key: Tor is given a hidden-service folder holding the key in its own file
// format, runs without network, and writes its "hostname" file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_library.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test::engine;

// A fixed service key; its address as Tor wrote it is pinned below too, so
// the address is checked also where Tor is not installed.
const std::string kServiceSeed = "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7";
const std::string kTorHostname = "7ri43dtcdcq2hdnep3iaemhqlaebn3itxizqhlc55oirkseqqasxldad.onion";

std::string servicePub() {
  auto seed = test::bytesOfHex(kServiceSeed);
  std::vector<std::uint8_t> pub(32), secret(64);
  crypto_sign_seed_keypair(pub.data(), secret.data(), seed.data());
  return test::hexOf(pub);
}

// Tor's hs_ed25519_secret_key: a 32-byte header, then the expanded secret
// key (SHA-512 of the seed, its first half clamped).
std::string torSecretKeyFile() {
  auto seed = test::bytesOfHex(kServiceSeed);
  std::vector<std::uint8_t> expanded(64);
  crypto_hash_sha512(expanded.data(), seed.data(), seed.size());
  expanded[0] &= 248;
  expanded[31] &= 127;
  expanded[31] |= 64;
  std::string file = "== ed25519v1-secret: type0 ==";
  file.append(3, '\0');
  file.append(expanded.begin(), expanded.end());
  return file;
}

bool torOnPath() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/tor").c_str(), X_OK) == 0) return true;
  }
  return false;
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Runs Tor on a temp folder until it writes the hostname (at most ~20 s).
std::string hostnameFromTor() {
  char pattern[] = "/tmp/vesk-tor-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return "no temp folder";
  fs::path root(made);
  fs::path service = root / "hs", data = root / "data";
  mkdir(service.c_str(), 0700);
  mkdir(data.c_str(), 0700);
  writeFile(service / "hs_ed25519_secret_key", torSecretKeyFile());
  chmod((service / "hs_ed25519_secret_key").c_str(), 0600);
  writeFile(root / "torrc", "DataDirectory " + data.string() +
                                "\nSocksPort 0\nDisableNetwork 1\nHiddenServiceDir " +
                                service.string() + "\nHiddenServicePort 80 127.0.0.1:9\n");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string torrc = (root / "torrc").string();
  std::vector<char*> argv = {const_cast<char*>("tor"),
                             const_cast<char*>("-f"),
                             torrc.data(),
                             const_cast<char*>("--defaults-torrc"),
                             const_cast<char*>("/dev/null"),
                             nullptr};
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "tor", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  std::string hostname;
  if (spawned == 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(service / "hostname");
      if (in && std::getline(in, hostname) && !hostname.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return hostname;
}

TEST(OnionAddress, EqualsTheHostnameThatTorWrites) {
  if (!torOnPath()) GTEST_SKIP() << "tor is not on PATH";
  std::string hostname = hostnameFromTor();
  ASSERT_FALSE(hostname.empty()) << "tor wrote no hostname within 20 s";
  EXPECT_EQ(engine().call("VeskOnionOfKey", servicePub().c_str()), hostname);
}

TEST(OnionAddress, PinnedAddressAndQuietDescription) {
  std::string onion = engine().call("VeskOnionOfKey", servicePub().c_str());
  EXPECT_EQ(onion, kTorHostname);
  auto a = test::fixedIdentityA();
  std::string described =
      engine().call("VeskQuietDescribe", a.edPriv.c_str(), a.xPriv.c_str(), kServiceSeed.c_str());
  EXPECT_NE(described.find("\"onion\":\"" + kTorHostname + "\""), std::string::npos) << described;
}

}  // namespace
