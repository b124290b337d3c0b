// A misbehaving relay for the fault tests: each accepted connection runs the
// next step of a script (send garbage, send oversized or forged messages,
// close in the middle of a frame, hang). Loopback only, bounded in time.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vesk::relay::test {

class FaultConnection {
public:
    virtual ~FaultConnection() = default;
    virtual void sendText(const std::string& text) = 0;
    // Writes the head and part of a text frame's payload, then closes.
    virtual void sendHalfFrameAndClose() = 0;
    // The next text message from the client; empty when it went away.
    virtual std::string readText() = 0;
    // Reads and answers nothing until the client goes away.
    virtual void hangUntilClosed() = 0;
};

struct FaultStep {
    bool handshake = true;  // false: take the TCP connection and never answer it
    std::function<void(FaultConnection&)> run;
};

class FaultRelay {
public:
    explicit FaultRelay(std::vector<FaultStep> steps);
    ~FaultRelay();
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace vesk::relay::test
