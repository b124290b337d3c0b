// Internal: the one I/O thread of the relay library and WebSocket client
// connections on it (ws:// and wss://). Only relay_socket.cpp sees Asio and
// Beast. Every handler runs on the I/O thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "vesk_relay/relay_list.h"

struct ssl_ctx_st;
struct ssl_st;

namespace vesk::relay {

// TLS of client connections, shared with the file drops: the system's trust
// store, TLS 1.2 or newer, the peer's certificate verified.
void tlsClientContext(ssl_ctx_st* context);
// Sends `host` as the server name (a name, not an address) and fails the
// handshake unless the peer's certificate is for `host`; false when OpenSSL
// takes neither.
bool tlsClientName(ssl_st* stream, const std::string& host);

struct SocketHandlers {
    std::function<void()> opened;
    std::function<void(std::string text, bool binary)> message;
    std::function<void(std::string why)> closed;  // once; never after close()
};

struct SocketLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds idle{30'000};  // silence (pings unanswered) that ends a connection
    std::size_t maxMessage = 1 << 20;
};

// A connection goes straight to the relay, or through tor's SOCKS port on
// 127.0.0.1 when `socksPort` is set; the isolation text keeps its circuit
// apart from every other.
struct SocketRoute {
    int socksPort = 0;
    std::string isolation;
};

class Socket {
public:
    virtual ~Socket() = default;
    virtual void send(std::string text) = 0;
    virtual void close() = 0;
};

class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
};

class Net {
public:
    Net();
    ~Net();
    Net(const Net&) = delete;
    Net& operator=(const Net&) = delete;

    void post(std::function<void()> fn);
    std::shared_ptr<Timer> after(std::chrono::milliseconds delay, std::function<void()> fn);
    std::shared_ptr<Socket> open(const RelayEndpoint& endpoint, SocketHandlers handlers, SocketLimits limits,
                                 SocketRoute route = {});
    // Ends the thread; pending work is dropped. Called before owners go away.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::relay
