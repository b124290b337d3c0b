// The engine's own tor: the process, its control port, the identity's onion
// service, direct sends to contacts' onion services and the status the
// program reads once a second. One instance per process (TorEngine::get).
//
// Tor runs from <engine folder>/tor with a control port (cookie
// authentication) and a SOCKS port, both on 127.0.0.1 at ports tor picks.
// The onion key reaches tor over the control port only, never a file.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tor/onion_service.h"
#include "tor/tor_control.h"
#include "tor/tor_wire.h"

namespace vesk::tor {

// Which bridge lines tor is given and through which transport programs.
struct BridgePlan {
  std::string mode;                // "", "direct", "auto", "own", "moat", "snowflake"
  std::vector<std::string> lines;  // lines tor is given
  std::vector<std::string> plugins;  // ClientTransportPlugin values
};

// Checks of bridge lines: one JSON object per line given ("i", "state" "ok"
// or "broken", "why"). `plan` gets the lines that passed and the transports
// they need. `findProgram` answers the path of a transport program or "".
std::string checkBridgeLines(const std::vector<std::string>& lines, BridgePlan& plan,
                             const std::function<std::string(const std::string&)>& findProgram);

class TorEngine {
 public:
  static TorEngine& get();
  TorEngine();
  ~TorEngine();

  // Starts tor when it is not running and publishes the identity's onion
  // service; answers the onion address, "client" when tor runs as a client
  // only, or an "error: " text.
  std::string startListener(const std::string& folder);
  std::string drainInbox();
  // Sends one frame to a contact's onion service within `budget`.
  std::string sendTo(std::string_view onion, std::string_view text, std::uint8_t kind,
                     std::chrono::milliseconds budget);
  // Opens a connection ahead of a send, in the background.
  std::string warm(std::string_view onion);

  std::string status();
  std::string stop();
  std::string resume();
  std::string restart();
  std::string reconnect(bool onlyWhenDown);
  std::string clientOnly();
  std::string wipeHold();
  bool paused() const { return paused_; }
  // The start steps not handed out yet, one a line; each step is handed out once.
  std::string startSteps();
  std::string lastReconnect();
  std::string networkState(bool online);

  std::string setBridgeMode(std::string_view mode, std::string_view json, bool restore);
  std::string bridgeStatus();
  std::string bridgeLineChecks();
  std::string bridgeRetry();
  std::string keep(bool autoMemory);
  std::string give(bool autoMemory, std::string_view json);

  int socksPort() const { return socksPort_; }
  // Ends tor and the listener (at exit).
  void end();
  void addRouteListener(std::function<void()> call);

 private:
  struct Idle {
    Fd fd;
    Clock::time_point since;
  };
  std::string launchLocked(std::unique_lock<std::mutex>& lock);
  void shutdownLocked(std::unique_lock<std::mutex>& lock);
  std::string publishLocked();
  // Starts tor and publishes the onion service: "ok" or an "error: " text.
  std::string bringUpLocked(std::unique_lock<std::mutex>& lock);
  std::string pause(const std::string& why);
  void watch(std::uint64_t run, int controlPort, std::filesystem::path cookie);
  void setRoute(int port);
  void step(const std::string& what);
  std::optional<Fd> takeIdle(const std::string& onion);
  void giveIdle(const std::string& onion, Fd fd);
  std::string isolationFor(const std::string& onion);
  void freshCircuit(const std::string& onion);
  std::string applyBridgesLocked();

  mutable std::mutex mu_;
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::optional<Control> control_;
  std::thread watcher_;
  std::uint64_t run_ = 0;  // counts tor starts; a watcher of an old run stops
  std::atomic<int> socksPort_{0};  // set while tor is bootstrapped
  std::atomic<int> seenSocks_{0};  // tor's SOCKS port in this run
  std::atomic<bool> circuitsOk_{true};
  std::atomic<int> percent_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> published_{false};
  std::atomic<bool> paused_{false};
  std::atomic<int> generation_{0};
  std::atomic<bool> clientOnly_{false};
  bool online_ = true;
  std::mutex stepMu_;  // guards steps_, stepsRead_, serviceId_ and serviceRun_; the watcher takes only this one
  std::string serviceId_;
  std::uint64_t serviceRun_ = 0;
  OnionService service_;
  std::vector<std::string> steps_;
  std::size_t stepsRead_ = 0;  // steps before this one were handed out already
  Clock::time_point startedAt_{};
  std::string lastReconnect_;
  BridgePlan bridges_;
  std::string lineChecks_ = "[]";
  bool modeSet_ = false, restoreUsed_ = false;
  Clock::time_point modeSince_ = Clock::now();
  std::string bridgeCache_ = "{}", autoMemory_ = "{}";

  std::mutex routeMu_;
  std::vector<std::function<void()>> routeListeners_;

  std::mutex poolMu_;
  std::map<std::string, std::vector<Idle>> idle_;
  int warming_ = 0;
  std::map<std::string, std::uint64_t> circuitEpoch_;
};

}  // namespace vesk::tor
