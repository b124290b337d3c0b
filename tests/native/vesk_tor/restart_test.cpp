// An engine killed with -9 leaves its tor running until that tor sees its
// owner gone; an engine started again on the same folder at once still gets a
// working tor. Tor reaches nothing past loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "../vesk_relay/relay_process.h"
#include "support/quiet_tor.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace {

using namespace std::chrono_literals;
using vesk::relay::test::ChildProcess;
namespace fs = std::filesystem;

bool torOnPath() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(at, end - at);
    if (!dir.empty() && ::access((dir + "/tor").c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// One engine process: restores a fixed identity and starts its listener in
// `folder`; answers the start's answer.
std::string startEngine(ChildProcess& engine, const fs::path& folder) {
  if (!engine.start({zenfa::test::binPath("vesk_library_peer")})) return "no process";
  auto call = [&](const std::string& line, std::chrono::seconds wait) {
    engine.writeLine(line);
    bool ok = false;
    std::string got = engine.readLine(wait, &ok);
    return ok ? got : "no answer";
  };
  std::string restored = call("VeskRestoreIdentity\tss\t" + std::string(64, '3') + "\t" + std::string(63, 'a') + "1", 10s);
  if (restored.rfind("error", 0) == 0) return restored;
  return call("VeskStartListener\ts\t" + folder.string(), 70s);
}

// The pid of the tor whose data folder is `folder`/tor, 0 when none runs.
long torPid(const fs::path& folder) {
  const std::string data = (folder / "tor").string();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.find(std::string("--DataDirectory\0", 16) + data + '\0') != std::string::npos) return std::stol(name);
  }
  return 0;
}

TEST(TorRestart, AStartAfterAKillEndsTheLeftoverTorAndStartsItsOwn) {
  if (!torOnPath()) GTEST_SKIP() << "tor is not on PATH";
  zenfa::test::TempFolder temp;
  const fs::path folder = temp.file("engine");
  fs::create_directories(folder);
  zenfa::test::QuietTor quiet(temp.file("quiet.torrc"));

  ChildProcess first;
  const std::string onion = startEngine(first, folder);
  ASSERT_EQ(onion.size(), 62u) << onion;
  const long leftover = torPid(folder);
  ASSERT_GT(leftover, 0);
  first.kill();
  ASSERT_EQ(::kill(static_cast<pid_t>(leftover), 0), 0) << "the first tor should outlive its engine for a while";

  ChildProcess second;
  EXPECT_EQ(startEngine(second, folder), onion);
  EXPECT_NE(torPid(folder), leftover);
  second.stop();
}

}  // namespace
