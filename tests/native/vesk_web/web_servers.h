// Loopback stand-ins for what lies beyond tor in the web tests: a SOCKS5
// proxy that speaks tor's side of the handshake and forwards each stream to
// a page server by host name, and page servers (HTTPS with a certificate of
// the test's making, or plain HTTP) that answer each request with the bytes
// a test chooses. The engine's own SOCKS client, TLS and HTTP code run
// unchanged against them.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/support/self_signed.h"

namespace vesk::web::test {

using vesk::test::Certificate;
using vesk::test::selfSigned;

struct Request {
  std::string method, target, head, body;  // head: the header lines as received
};

// An HTTP answer with the given status line words, headers and body.
std::string httpAnswer(int status, const std::string& headers, const std::string& body);

class PageServer {
 public:
  // The answer's bytes for a request; "hang" keeps the connection silent
  // until the client leaves.
  using Answer = std::function<std::string(const Request&)>;
  PageServer(std::optional<Certificate> certificate, Answer answer);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  int port() const { return port_; }
  std::vector<Request> requests();

 private:
  void serve(int fd);
  std::optional<Certificate> certificate_;
  Answer answer_;
  void* tls_ = nullptr;  // SSL_CTX
  int listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<Request> requests_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

class SocksServer {
 public:
  SocksServer();
  ~SocksServer();
  SocksServer(const SocksServer&) = delete;
  SocksServer& operator=(const SocksServer&) = delete;

  // Streams to `host` go to the loopback port; other hosts get "host unreachable".
  void route(const std::string& host, int port);
  int port() const { return port_; }

  struct Stream {
    std::string user, host;
    int port = 0;
  };
  std::vector<Stream> streams();

 private:
  void serve(int fd);
  int listener_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::map<std::string, int> routes_;
  std::vector<Stream> streams_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace vesk::web::test
