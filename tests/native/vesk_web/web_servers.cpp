#include "web_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace vesk::web::test {

namespace {

// A listening socket on 127.0.0.1 at a port the system picks.
int listenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 16);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// Accepts until stopped, handing each connection to its own thread.
void acceptLoop(int listener, std::atomic<bool>& stop, std::mutex& mu,
                std::vector<std::thread>& threads, const std::function<void(int)>& serve) {
  while (!stop) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 50) != 1) continue;
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mu);
    threads.emplace_back([serve, fd] { serve(fd); });
  }
}

bool readExact(int fd, char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return false;
    ssize_t n = ::recv(fd, out + got, size - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool sendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string httpAnswer(int status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// --- page server ---

PageServer::PageServer(std::optional<Certificate> certificate, Answer answer)
    : certificate_(std::move(certificate)), answer_(std::move(answer)) {
  if (certificate_) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    BIO* certBio =
        BIO_new_mem_buf(certificate_->cert.data(), static_cast<int>(certificate_->cert.size()));
    BIO* keyBio =
        BIO_new_mem_buf(certificate_->key.data(), static_cast<int>(certificate_->key.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    tls_ = ctx;
  }
  listener_ = listenLoopback(port_);
  acceptor_ = std::thread(
      [this] { acceptLoop(listener_, stop_, mu_, threads_, [this](int fd) { serve(fd); }); });
}

PageServer::~PageServer() {
  stop_ = true;
  acceptor_.join();
  for (auto& t : threads_) t.join();
  ::close(listener_);
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::vector<Request> PageServer::requests() {
  std::lock_guard lock(mu_);
  return requests_;
}

void PageServer::serve(int fd) {
  SSL* ssl = nullptr;
  auto readSome = [&](char* out, int size) -> int {
    pollfd p{fd, POLLIN, 0};
    if (!(ssl && SSL_pending(ssl) > 0) && ::poll(&p, 1, 5000) != 1) return -1;
    return ssl ? SSL_read(ssl, out, size)
               : static_cast<int>(::recv(fd, out, static_cast<std::size_t>(size), 0));
  };
  auto writeAll = [&](const std::string& bytes) {
    if (!ssl) return sendAll(fd, bytes);
    return bytes.empty() || SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
  };
  if (tls_) {
    ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      ::close(fd);
      return;
    }
  }
  std::string in;
  char chunk[4096];
  Request req;
  bool whole = false;
  while (!whole) {
    int n = readSome(chunk, sizeof chunk);
    if (n <= 0) break;
    in.append(chunk, static_cast<std::size_t>(n));
    std::size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    req.head = in.substr(0, end + 2);
    std::size_t length = 0;
    std::string lower = req.head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto at = lower.find("content-length:"); at != std::string::npos)
      length = std::stoul(lower.substr(at + 15));
    if (in.size() - (end + 4) < length) continue;
    req.body = in.substr(end + 4, length);
    std::size_t space = req.head.find(' ');
    req.method = req.head.substr(0, space);
    req.target = req.head.substr(space + 1, req.head.find(' ', space + 1) - space - 1);
    whole = true;
  }
  if (whole) {
    {
      std::lock_guard lock(mu_);
      requests_.push_back(req);
    }
    std::string out = answer_(req);
    if (out == "hang") {
      while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) == 1 && readSome(chunk, sizeof chunk) <= 0) break;
      }
    } else {
      writeAll(out);
    }
  }
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  ::close(fd);
}

// --- SOCKS5 ---

SocksServer::SocksServer() {
  listener_ = listenLoopback(port_);
  acceptor_ = std::thread(
      [this] { acceptLoop(listener_, stop_, mu_, threads_, [this](int fd) { serve(fd); }); });
}

SocksServer::~SocksServer() {
  stop_ = true;
  acceptor_.join();
  for (auto& t : threads_) t.join();
  ::close(listener_);
}

void SocksServer::route(const std::string& host, int port) {
  std::lock_guard lock(mu_);
  routes_[host] = port;
}

std::vector<SocksServer::Stream> SocksServer::streams() {
  std::lock_guard lock(mu_);
  return streams_;
}

void SocksServer::serve(int fd) {
  // Greeting with user name and password (tor's stream isolation), then
  // CONNECT to a domain name.
  char buf[512];
  Stream stream;
  bool fine = readExact(fd, buf, 2) && buf[0] == 5;
  fine = fine && readExact(fd, buf + 2, static_cast<unsigned char>(buf[1])) &&
         std::memchr(buf + 2, 2, static_cast<unsigned char>(buf[1])) != nullptr &&
         sendAll(fd, std::string("\x05\x02", 2));
  if (fine && readExact(fd, buf, 2) && buf[0] == 1) {
    std::size_t userSize = static_cast<unsigned char>(buf[1]);
    fine = readExact(fd, buf, userSize);
    stream.user.assign(buf, userSize);
    fine = fine && readExact(fd, buf, 1);
    std::size_t passSize = static_cast<unsigned char>(buf[0]);
    fine = fine && readExact(fd, buf, passSize) && sendAll(fd, std::string("\x01\x00", 2));
  } else {
    fine = false;
  }
  fine = fine && readExact(fd, buf, 5) && buf[0] == 5 && buf[1] == 1 && buf[3] == 3;
  int target = 0;
  if (fine) {
    std::size_t hostSize = static_cast<unsigned char>(buf[4]);
    fine = readExact(fd, buf, hostSize + 2);
    stream.host.assign(buf, hostSize);
    stream.port = (static_cast<unsigned char>(buf[hostSize]) << 8) |
                  static_cast<unsigned char>(buf[hostSize + 1]);
    std::lock_guard lock(mu_);
    streams_.push_back(stream);
    auto it = routes_.find(stream.host);
    if (it != routes_.end()) target = it->second;
  }
  int upstream = -1;
  if (fine && target > 0) {
    upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(target));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(upstream);
      upstream = -1;
    }
  }
  if (fine) {
    // Success with a bound IPv4 address, or 4 "host unreachable".
    std::string reply("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10);
    if (upstream < 0) reply[1] = 4;
    fine = sendAll(fd, reply) && upstream >= 0;
  }
  while (fine && !stop_) {
    pollfd p[2] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (::poll(p, 2, 50) <= 0) continue;
    bool moved = true;
    for (int i = 0; i < 2 && moved; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[8192];
      ssize_t n = ::recv(p[i].fd, chunk, sizeof chunk, 0);
      moved = n > 0 && sendAll(p[1 - i].fd, std::string(chunk, static_cast<std::size_t>(n)));
    }
    fine = moved;
  }
  if (upstream >= 0) ::close(upstream);
  ::close(fd);
}

}  // namespace vesk::web::test
