#include "tor/tor_engine.h"

#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "identity_store.h"
#include "onion_address.h"
#include "tor/tor_route.h"

extern char** environ;

namespace vesk::tor {

namespace fs = std::filesystem;

namespace {

constexpr auto kStartWait = std::chrono::seconds(30);     // tor writes its control port
constexpr auto kCommandWait = std::chrono::seconds(10);
constexpr auto kStopWait = std::chrono::seconds(5);       // SIGTERM, then SIGKILL
constexpr std::size_t kIdlePerOnion = 8;
constexpr auto kIdleKept = std::chrono::seconds(60);      // the far end closes after 120 s
constexpr auto kPooledWait = std::chrono::milliseconds(5000);

Clock::time_point in(std::chrono::milliseconds span) { return Clock::now() + span; }

// A program's path among the usual folders, then on PATH; "" when missing.
std::string findProgram(const std::string& name) {
  std::vector<std::string> dirs = {"/usr/bin", "/usr/sbin", "/usr/local/bin"};
  if (const char* path = std::getenv("PATH")) {
    std::stringstream list(path);
    for (std::string dir; std::getline(list, dir, ':');)
      if (!dir.empty()) dirs.push_back(dir);
  }
  for (const auto& dir : dirs) {
    std::string full = dir + "/" + name;
    if (::access(full.c_str(), X_OK) == 0) return full;
  }
  return "";
}

bool hasControlChar(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// A value in a control-port command: quoted, backslash and quote escaped.
std::string controlQuoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool alive(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

// Whether process `pid` is a tor whose data folder is `dir`, read from its
// command line. False where there is no /proc, and for a zombie (whose
// command line is empty): it holds no lock any more.
bool torRunsIn(long pid, const fs::path& dir) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  if (!in) return false;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, at, end - at);
    at = end + 1;
  }
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--DataDirectory" && args[i + 1] == dir.string()) return true;
  return false;
}

// A tor left by a run of this program that was killed keeps the data folder
// locked until it sees its owner gone, up to 15 s later, and a new tor in that
// folder would end at once. The next start ends the leftover first; it is
// found by the pid file and ended only while its command line names `dir`.
void endLeftover(const fs::path& pidFile, const fs::path& dir) {
  long pid = 0;
  {
    std::ifstream in(pidFile);
    if (!(in >> pid) || pid <= 1 || pid == ::getpid()) return;
  }
  if (!torRunsIn(pid, dir)) return;
  for (int signal : {SIGTERM, SIGKILL}) {
    ::kill(static_cast<pid_t>(pid), signal);
    for (auto until = Clock::now() + kStopWait; Clock::now() < until;) {
      if (!torRunsIn(pid, dir)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

void endProcess(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  auto until = Clock::now() + kStopWait;
  int status = 0;
  while (Clock::now() < until) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || done < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

std::string transportOf(std::string_view line) {
  std::string first(line.substr(0, line.find(' ')));
  // A plain bridge begins with its address ("1.2.3.4:443" or "[::1]:443").
  if (first.find(':') != std::string::npos || first.empty()) return "";
  return lower(first);
}

}  // namespace

// --- the route for the relay side --------------------------------------------

int routeSocksPort() { return TorEngine::get().socksPort(); }
void onRouteChange(std::function<void()> call) { TorEngine::get().addRouteListener(std::move(call)); }

// --- bridge lines ----------------------------------------------------------

std::string checkBridgeLines(const std::vector<std::string>& lines, BridgePlan& plan,
                             const std::function<std::string(const std::string&)>& find) {
  static const std::map<std::string, std::string> kPrograms = {
      {"obfs4", "obfs4proxy"}, {"snowflake", "snowflake-client"}, {"webtunnel", "webtunnel-client"}};
  nlohmann::json checks = nlohmann::json::array();
  std::set<std::string> transports;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string why;
    std::string transport = transportOf(line);
    if (line.empty() || hasControlChar(line)) why = "not a bridge line";
    else if (line.size() > 2000) why = "line too long";
    else if (!transport.empty()) {
      auto program = kPrograms.find(transport);
      if (program == kPrograms.end()) why = "unknown transport " + transport;
      else if (find(program->second).empty()) why = transport + " transport missing";
    }
    if (why.empty()) {
      plan.lines.push_back(line);
      if (!transport.empty()) transports.insert(transport);
      checks.push_back({{"i", i}, {"state", "ok"}, {"why", ""}});
    } else {
      checks.push_back({{"i", i}, {"state", "broken"}, {"why", why}});
    }
  }
  for (const auto& transport : transports)
    plan.plugins.push_back(transport + " exec " + find(kPrograms.at(transport)));
  return checks.dump();
}

// --- the engine --------------------------------------------------------------

TorEngine& TorEngine::get() {
  // Never destroyed: sends and the watcher may still run while the process
  // ends; tor itself follows the process out (__OwningControllerProcess).
  static TorEngine* engine = [] {
    auto* made = new TorEngine();
    // A normal exit ends tor at once rather than when tor notices.
    std::atexit([] { get().end(); });
    return made;
  }();
  return *engine;
}

TorEngine::TorEngine() = default;

TorEngine::~TorEngine() { end(); }

void TorEngine::end() {
  std::unique_lock lock(mu_);
  shutdownLocked(lock);
  service_.stop();
}

void TorEngine::step(const std::string& what) {
  std::lock_guard lock(stepMu_);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startedAt_).count();
  if (steps_.size() < 200) steps_.push_back(std::to_string(ms) + " ms " + what);
}

void TorEngine::addRouteListener(std::function<void()> call) {
  std::lock_guard lock(routeMu_);
  routeListeners_.push_back(std::move(call));
}

void TorEngine::setRoute(int port) {
  if (socksPort_.exchange(port) == port) return;
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard lock(routeMu_);
    calls = routeListeners_;
  }
  for (auto& call : calls) call();
}

std::string TorEngine::launchLocked(std::unique_lock<std::mutex>& lock) {
  (void)lock;
  if (running_) return "ok";
  // A tor that ended on its own is collected before the next one starts.
  endProcess(pid_);
  pid_ = -1;
  control_.reset();
  if (watcher_.joinable()) watcher_.join();
  std::error_code ec;
  fs::path dir = folder_ / "tor";
  fs::create_directories(dir, ec);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  fs::path portFile = dir / "control-port";
  fs::path pidFile = dir / "tor.pid";
  endLeftover(pidFile, dir);
  fs::remove(portFile, ec);
  std::string tor = findProgram("tor");
  if (tor.empty()) return "error: tor not installed";

  // Lines for a private test network come from a file named by the
  // environment; a normal run gives tor an empty file.
  fs::path torrc = dir / "torrc";
  if (const char* test = std::getenv("VESK_TOR_TEST_TORRC"); test && *test) torrc = test;
  else std::ofstream(torrc, std::ios::trunc).flush();

  std::vector<std::string> args = {tor,
                                   "-f", torrc.string(),
                                   "--RunAsDaemon", "0",
                                   "--DataDirectory", dir.string(),
                                   "--ControlPort", "127.0.0.1:auto",
                                   "--ControlPortWriteToFile", portFile.string(),
                                   "--PidFile", pidFile.string(),
                                   "--CookieAuthentication", "1",
                                   "--SocksPort", "127.0.0.1:auto ExtendedErrors IsolateSOCKSAuth",
                                   "--ClientOnly", "1",
                                   "--AvoidDiskWrites", "1",
                                   "--Log", "notice file " + (dir / "notice.log").string(),
                                   "--__OwningControllerProcess", std::to_string(::getpid())};
  if (!bridges_.lines.empty()) {
    args.insert(args.end(), {"--UseBridges", "1"});
    for (const auto& line : bridges_.lines) args.insert(args.end(), {"--Bridge", line});
    for (const auto& plugin : bridges_.plugins) args.insert(args.end(), {"--ClientTransportPlugin", plugin});
  }
  for (const auto& arg : args)
    if (hasControlChar(arg)) return "error: bad engine folder";
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, tor.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "error: tor did not start";
  pid_ = pid;
  startedAt_ = Clock::now();
  {
    std::lock_guard steps(stepMu_);
    steps_.clear();
    stepsRead_ = 0;
  }
  step("tor started");

  // Tor writes "PORT=127.0.0.1:N" once its control port listens.
  int controlPort = 0;
  auto until = Clock::now() + kStartWait;
  while (Clock::now() < until) {
    std::ifstream in(portFile);
    std::string line;
    if (std::getline(in, line) && line.rfind("PORT=", 0) == 0) {
      controlPort = std::atoi(line.substr(line.rfind(':') + 1).c_str());
      if (controlPort > 0) break;
    }
    if (!alive(pid_)) {
      pid_ = -1;
      return "error: tor ended at start";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The cookie and the SOCKS listener may follow the port file by a moment.
  fs::path cookie = dir / "control_auth_cookie";
  int socks = 0;
  auto ready = in(kCommandWait);
  while (controlPort > 0 && socks <= 0 && Clock::now() < ready && alive(pid_)) {
    if (!control_) control_ = Control::open(controlPort, cookie, ready);
    if (control_) {
      Reply reply = control_->command("GETINFO net/listeners/socks", ready);
      if (reply.code == 0) control_.reset();
      for (const auto& line : reply.lines)
        if (auto value = fieldOf(line, "net/listeners/socks"))
          socks = std::atoi(value->substr(value->rfind(':') + 1).c_str());
    }
    if (socks <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!control_ || socks <= 0) {
    control_.reset();
    endProcess(pid_);
    pid_ = -1;
    return "error: tor control port";
  }
  step("control port");
  seenSocks_ = socks;
  percent_ = 0;
  circuitsOk_ = true;
  running_ = true;
  ++generation_;
  std::uint64_t run = ++run_;
  watcher_ = std::thread([this, run, controlPort, cookie] { watch(run, controlPort, cookie); });
  return "ok";
}

void TorEngine::shutdownLocked(std::unique_lock<std::mutex>&) {
  ++run_;
  running_ = false;
  published_ = false;
  percent_ = 0;
  setRoute(0);
  control_.reset();
  endProcess(pid_);
  pid_ = -1;
  if (watcher_.joinable()) watcher_.join();
  std::lock_guard pool(poolMu_);
  idle_.clear();
}

void TorEngine::watch(std::uint64_t run, int controlPort, fs::path cookie) {
  auto events = Control::open(controlPort, cookie, in(kCommandWait));
  bool ok = events && events->command("SETEVENTS STATUS_CLIENT HS_DESC", in(kCommandWait)).ok();
  if (ok) {
    Reply phase = events->command("GETINFO status/bootstrap-phase", in(kCommandWait));
    for (const auto& line : phase.lines)
      if (auto pct = fieldOf(line, "PROGRESS")) percent_ = std::atoi(pct->c_str());
  }
  auto note = [&](int pct) {
    int before = percent_.exchange(pct);
    if (pct >= 100 && before < 100) step("bootstrapped");
    setRoute(pct >= 100 && circuitsOk_ ? seenSocks_.load() : 0);
  };
  if (ok) note(percent_);
  while (ok && run_ == run) {
    bool lost = false;
    auto event = events->nextEvent(in(std::chrono::milliseconds(500)), lost);
    if (lost) break;
    if (!event) continue;
    if (event->rfind("STATUS_CLIENT", 0) == 0) {
      if (event->find(" BOOTSTRAP ") != std::string::npos) {
        if (auto pct = fieldOf(*event, "PROGRESS")) note(std::atoi(pct->c_str()));
      } else if (event->find(" CIRCUIT_NOT_ESTABLISHED") != std::string::npos) {
        circuitsOk_ = false;
        note(percent_);
      } else if (event->find(" CIRCUIT_ESTABLISHED") != std::string::npos) {
        circuitsOk_ = true;
        note(percent_);
      }
    } else if (event->rfind("HS_DESC UPLOADED ", 0) == 0) {
      std::string id = event->substr(17, event->find(' ', 17) - 17);
      bool mine;
      {
        std::lock_guard lock(stepMu_);
        mine = !serviceId_.empty() && id == serviceId_;
      }
      if (mine && !published_.exchange(true)) step("onion published");
    }
  }
  if (run_ == run) {
    // Tor ended without being asked to.
    running_ = false;
    published_ = false;
    percent_ = 0;
    setRoute(0);
    step("tor ended");
  }
}

std::string TorEngine::publishLocked() {
  if (clientOnly_) return "client";
  auto keys = identityKeys(0);
  if (!keys || !keys->canSign) return "error: no identity";
  std::string onion = onionOfEdPub(keys->edPub);
  std::string id = onion.substr(0, 56);
  if (!service_.start()) return "error: no listener";
  {
    std::lock_guard lock(stepMu_);
    if (serviceId_ == id && serviceRun_ == run_) return onion;
  }
  // Tor's form of the key: SHA-512 of the seed, the scalar clamped.
  unsigned char expanded[64];
  crypto_hash_sha512(expanded, keys->edSeed.data(), keys->edSeed.size());
  expanded[0] &= 248;
  expanded[31] &= 127;
  expanded[31] |= 64;
  std::string line(200, '\0');
  std::string head = "ADD_ONION ED25519-V3:";
  std::copy(head.begin(), head.end(), line.begin());
  sodium_bin2base64(line.data() + head.size(), line.size() - head.size(), expanded, sizeof expanded,
                    sodium_base64_VARIANT_ORIGINAL);
  sodium_memzero(expanded, sizeof expanded);
  line.resize(std::strlen(line.c_str()));
  line += " Flags=Detach Port=80,127.0.0.1:" + std::to_string(service_.port());
  Reply reply = control_ ? control_->command(line, in(kCommandWait)) : Reply{};
  sodium_memzero(line.data(), line.size());
  std::string given;
  for (const auto& l : reply.lines)
    if (auto value = fieldOf(l, "ServiceID")) given = *value;
  if (!reply.ok()) return "error: tor refused the onion service";
  if (given != id) return "error: tor named another address";
  {
    std::lock_guard lock(stepMu_);
    serviceId_ = id;
    serviceRun_ = run_;
  }
  published_ = false;
  step("onion added");
  return onion;
}

std::string TorEngine::startListener(const std::string& folder) {
  if (folder.empty() || hasControlChar(folder)) return "error: bad folder";
  std::unique_lock lock(mu_);
  if (!folder_.empty() && fs::path(folder) != folder_ && running_) shutdownLocked(lock);
  folder_ = folder;
  if (paused_) return clientOnly_ ? "client" : "error: tor paused";
  std::string started = launchLocked(lock);
  if (started != "ok") return started;
  return publishLocked();
}

std::string TorEngine::drainInbox() { return service_.drain(); }

std::optional<Fd> TorEngine::takeIdle(const std::string& onion) {
  std::lock_guard lock(poolMu_);
  auto it = idle_.find(onion);
  while (it != idle_.end() && !it->second.empty()) {
    Idle idle = std::move(it->second.back());
    it->second.pop_back();
    if (Clock::now() - idle.since < kIdleKept) return std::move(idle.fd);
  }
  return std::nullopt;
}

void TorEngine::giveIdle(const std::string& onion, Fd fd) {
  std::lock_guard lock(poolMu_);
  auto& list = idle_[onion];
  if (list.size() < kIdlePerOnion) list.push_back({std::move(fd), Clock::now()});
}

std::string TorEngine::sendTo(std::string_view onionText, std::string_view text, std::uint8_t kind,
                              std::chrono::milliseconds budget) {
  std::string onion = lower(onionText);
  if (!onionAddressOk(onion)) return "error: bad onion";
  if (!frameTextOk(text)) return "error: bad frame";
  auto deadline = in(budget);
  std::string frame = encodeFrame(kind, text);
  int lastReply = -1;
  while (Clock::now() < deadline) {
    int socks = socksPort_;
    if (socks == 0) return "error: tor not ready";
    bool pooled = false;
    Fd fd;
    if (auto idle = takeIdle(onion)) {
      fd = std::move(*idle);
      pooled = true;
    } else {
      SocksResult connected = socksConnect(socks, onion, 80, isolationFor(onion), deadline);
      if (!connected.fd.ok()) {
        lastReply = connected.reply;
        freshCircuit(onion);
        if (!socksTransient(connected.reply)) return "error: onion refused (" + std::to_string(lastReply) + ")";
        // Tor fetches the descriptor again on the next try; wait a moment.
        auto pause = std::min(deadline, in(std::chrono::milliseconds(1000)));
        std::this_thread::sleep_until(pause);
        continue;
      }
      fd = std::move(connected.fd);
      if (!writeAll(fd.get(), kHello, deadline)) continue;
    }
    char answer = 0;
    // A kept connection may hang on a circuit whose far end is gone; it gets
    // a few seconds before a fresh one is tried.
    auto answerBy = pooled ? std::min(deadline, in(kPooledWait)) : deadline;
    if (!writeAll(fd.get(), frame, answerBy) || !readExact(fd.get(), &answer, 1, answerBy)) {
      freshCircuit(onion);
      if (pooled) continue;
      return Clock::now() >= deadline ? "error: onion timeout" : "error: onion closed";
    }
    if (answer == kTaken) {
      giveIdle(onion, std::move(fd));
      return "ok";
    }
    if (answer == kFull) {
      giveIdle(onion, std::move(fd));
      return "error: peer inbox full";
    }
    return "error: onion answered wrongly";
  }
  return lastReply > 0 ? "error: onion unreachable (" + std::to_string(lastReply) + ")" : "error: onion timeout";
}

// Streams to one onion share a circuit while their SOCKS names match; after
// a failure the name changes, so that the next try builds a new circuit
// instead of joining one that may be dead.
std::string TorEngine::isolationFor(const std::string& onion) {
  std::lock_guard lock(poolMu_);
  return "onion " + onion + " " + std::to_string(circuitEpoch_[onion]);
}

void TorEngine::freshCircuit(const std::string& onion) {
  std::lock_guard lock(poolMu_);
  ++circuitEpoch_[onion];
  idle_.erase(onion);
}

std::string TorEngine::warm(std::string_view onionText) {
  std::string onion = lower(onionText);
  if (onion.empty()) return "ok";
  if (!onionAddressOk(onion)) return "error: bad onion";
  int socks = socksPort_;
  if (socks == 0) return "ok";
  {
    std::lock_guard lock(poolMu_);
    auto it = idle_.find(onion);
    if (it != idle_.end() && !it->second.empty()) return "ok";
    if (warming_ >= 4) return "ok";
    ++warming_;
  }
  std::thread([this, onion, socks] {
    SocksResult connected = socksConnect(socks, onion, 80, isolationFor(onion), in(std::chrono::seconds(30)));
    if (connected.fd.ok() && writeAll(connected.fd.get(), kHello, in(std::chrono::seconds(5))))
      giveIdle(onion, std::move(connected.fd));
    std::lock_guard lock(poolMu_);
    --warming_;
  }).detach();
  return "ok";
}

std::string TorEngine::status() {
  std::string gen = std::to_string(generation_.load());
  if (!running_) return "off|0|-|0|" + gen;
  int pct = percent_;
  if (pct < 100) return "starting|" + std::to_string(pct) + "|-|0|" + gen;
  std::string ok = circuitsOk_ ? "1" : "0";
  bool service;
  {
    std::lock_guard lock(stepMu_);
    service = !clientOnly_ && !serviceId_.empty() && serviceRun_ == run_;
  }
  if (!service) return "bootstrapped|100|-|" + ok + "|" + gen;
  return (published_ ? "reachable|100|-|" : "publishing|100|-|") + ok + "|" + gen;
}

std::string TorEngine::pause(const std::string& why) {
  std::unique_lock lock(mu_);
  paused_ = true;
  shutdownLocked(lock);
  step(why);
  return "ok";
}

std::string TorEngine::stop() { return pause("tor stopped"); }

std::string TorEngine::bringUpLocked(std::unique_lock<std::mutex>& lock) {
  std::string started = launchLocked(lock);
  if (started != "ok") return started;
  std::string published = publishLocked();
  return published.rfind("error", 0) == 0 ? published : "ok";
}

std::string TorEngine::resume() {
  std::unique_lock lock(mu_);
  paused_ = false;
  if (folder_.empty()) return "error: not started";
  return bringUpLocked(lock);
}

std::string TorEngine::restart() {
  std::unique_lock lock(mu_);
  if (folder_.empty()) return "error: not started";
  if (paused_) return "error: tor paused";
  shutdownLocked(lock);
  return bringUpLocked(lock);
}

std::string TorEngine::reconnect(bool onlyWhenDown) {
  std::unique_lock lock(mu_);
  std::string answer;
  if (folder_.empty()) answer = "error: not started";
  else if (paused_) answer = "error: tor paused";
  else if (onlyWhenDown && running_ && socksPort_ != 0) answer = "ok: route up";
  else if (!running_) {
    answer = bringUpLocked(lock);
    if (answer == "ok") answer = "ok: tor started";
  } else {
    Reply reply = control_ ? control_->command("SIGNAL NEWNYM", in(kCommandWait)) : Reply{};
    if (reply.ok()) {
      ++generation_;
      {
        std::lock_guard pool(poolMu_);
        idle_.clear();
      }
      answer = "ok: new circuits";
    } else {
      answer = "error: tor did not answer";
    }
  }
  lastReconnect_ = answer;
  return answer;
}

std::string TorEngine::clientOnly() {
  std::unique_lock lock(mu_);
  clientOnly_ = true;
  std::string id;
  {
    std::lock_guard steps(stepMu_);
    id = serviceId_;
    serviceId_.clear();
  }
  published_ = false;
  if (!id.empty() && control_) control_->command("DEL_ONION " + id, in(kCommandWait));
  service_.stop();
  return "ok";
}

std::string TorEngine::wipeHold() { return pause("held for wipe"); }

std::string TorEngine::startSteps() {
  std::lock_guard lock(stepMu_);
  // Each step is handed out once: the caller's status tick asks every second.
  std::string out;
  for (; stepsRead_ < steps_.size(); ++stepsRead_) out += (out.empty() ? "" : "\n") + steps_[stepsRead_];
  return out;
}

std::string TorEngine::lastReconnect() {
  std::lock_guard lock(mu_);
  return lastReconnect_;
}

std::string TorEngine::networkState(bool online) {
  std::unique_lock lock(mu_);
  bool back = online && !online_;
  online_ = online;
  // Tor retries on its own; a network that came back gets fresh circuits
  // at once instead of after tor's own back-off.
  if (back && running_ && control_) control_->command("SIGNAL ACTIVE", in(kCommandWait));
  return "ok";
}

// --- bridges -----------------------------------------------------------------

std::string TorEngine::applyBridgesLocked() {
  if (!running_ || !control_) return "ok";
  std::string line;
  if (bridges_.lines.empty()) {
    line = "SETCONF UseBridges=0";
  } else {
    line = "SETCONF";
    for (const auto& plugin : bridges_.plugins) line += " ClientTransportPlugin=" + controlQuoted(plugin);
    for (const auto& bridge : bridges_.lines) line += " Bridge=" + controlQuoted(bridge);
    line += " UseBridges=1";
  }
  Reply reply = control_->command(line, in(kCommandWait));
  return reply.ok() ? "ok" : "error: tor refused the bridges";
}

std::string TorEngine::setBridgeMode(std::string_view mode, std::string_view json, bool restore) {
  static const std::set<std::string_view> kModes = {"auto", "direct", "own", "moat", "snowflake"};
  if (!kModes.count(mode)) return "error: unknown mode";
  auto parsed = nlohmann::json::parse(json.empty() ? std::string_view("{}") : json, nullptr, false);
  if (!parsed.is_object()) return "error: bad json";
  std::unique_lock lock(mu_);
  if (restore) {
    if (modeSet_) return "error: mode already set";
    if (restoreUsed_) return "error: restore used";
    restoreUsed_ = true;
  }
  std::vector<std::string> lines;
  if (auto it = parsed.find("lines"); it != parsed.end() && it->is_array())
    for (const auto& item : *it)
      if (item.is_string()) lines.push_back(item.get<std::string>());
  BridgePlan plan;
  plan.mode = std::string(mode);
  if (mode == "own" || mode == "moat") {
    lineChecks_ = checkBridgeLines(lines, plan, findProgram);
    if (plan.lines.empty()) {
      auto checks = nlohmann::json::parse(lineChecks_);
      std::string why = checks.empty() ? "no bridge line" : checks.front().value("why", "no usable bridge line");
      return "error: " + why;
    }
  } else if (mode == "snowflake") {
    if (findProgram("snowflake-client").empty()) return "error: snowflake transport missing";
    std::vector<std::string> snowflake;
    for (const auto& line : lines)
      if (transportOf(line) == "snowflake") snowflake.push_back(line);
    lineChecks_ = checkBridgeLines(snowflake, plan, findProgram);
    if (plan.lines.empty()) return "error: no snowflake bridge line";
  }
  // "direct" and "auto" reach tor straight; "auto" has no bridge service to
  // ask here and stays straight until it is given lines.
  bridges_ = std::move(plan);
  modeSet_ = true;
  modeSince_ = Clock::now();
  return applyBridgesLocked();
}

std::string TorEngine::bridgeStatus() {
  std::string mode, method = "direct";
  Clock::time_point since;
  {
    std::lock_guard lock(mu_);
    mode = bridges_.mode;
    if (!bridges_.lines.empty()) method = transportOf(bridges_.lines.front()).empty() ? "bridge" : transportOf(bridges_.lines.front());
    since = modeSince_;
  }
  int pct = percent_;
  bool up = socksPort_ != 0;
  std::string phase = paused_ ? "paused" : !running_ ? "offline" : up ? "connected" : "trying";
  nlohmann::json status = {
      {"mode", mode},         {"phase", phase},         {"method", method},
      {"source", mode == "own" ? "friend" : mode == "moat" ? "tor_project" : ""},
      {"progress", pct},      {"attempt", running_ ? 1 : 0}, {"attempts", 1},
      {"since_ms", std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count()},
      {"can_send", up},       {"blocked", false},       {"limited", false},
      {"snowflake", ""},      {"error_code", ""},       {"ask_consent", false},
      {"on_bridge", up && method != "direct"},           {"tor_vpn", false}};
  return status.dump();
}

std::string TorEngine::bridgeLineChecks() {
  std::lock_guard lock(mu_);
  return lineChecks_;
}

std::string TorEngine::bridgeRetry() { return reconnect(false); }

std::string TorEngine::keep(bool autoMemory) {
  std::lock_guard lock(mu_);
  return autoMemory ? autoMemory_ : bridgeCache_;
}

std::string TorEngine::give(bool autoMemory, std::string_view json) {
  auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (!parsed.is_object()) return "error: bad json";
  std::lock_guard lock(mu_);
  (autoMemory ? autoMemory_ : bridgeCache_) = parsed.dump();
  return "ok";
}

}  // namespace vesk::tor
