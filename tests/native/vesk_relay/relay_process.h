// Child processes of the relay tests: the third-party Nostr relay (node) on a
// loopback port, and the peer helper that runs a second engine. Each is
// bounded in time and ended when its owner goes away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vesk::relay::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `argv` with piped stdin and stdout; false when it cannot start.
    bool start(const std::vector<std::string>& argv, const std::string& folder = "");
    void writeLine(const std::string& line);
    // The next line of stdout, or nothing (empty and `ok` false) after `wait`.
    std::string readLine(std::chrono::milliseconds wait, bool* ok = nullptr);
    void stop();
    // Ends it at once (SIGKILL), with no chance to tidy up.
    void kill();
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffered_;
};

// The relay of tests/native/vesk_relay/relay (npm packages, see its
// package.json) on 127.0.0.1.
class TestRelay {
public:
    // Port 0 picks a free one; a stopped relay starts again on its old port.
    bool start(int port = 0);
    void stop();
    int port() const { return port_; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_); }
    static std::string unavailableReason();

private:
    ChildProcess process_;
    int port_ = 0;
};

// A second engine in its own process.
class PeerEngine {
public:
    bool start();
    // Another helper program of the same line protocol (the library peer).
    bool startProgram(const std::string& path);
    std::string call(const std::string& line, std::chrono::milliseconds wait = std::chrono::seconds(15));

private:
    ChildProcess process_;
};

}  // namespace vesk::relay::test
