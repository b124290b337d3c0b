// A small drop host: keeps sealed drops in a folder for 7 days and serves
// them over HTTP/1.1, over TLS when it is given a certificate.
//
//   POST   /drops/<id>        X-Own   {"chunks": n, "tokens": [sha256(token) hex, ...]}
//   PUT    /drops/<id>/<n>    X-Own   one sealed chunk (65,552 bytes)
//   POST   /drops/<id>/seal   X-Own   every chunk is there: the drop can be fetched
//   GET    /drops/<id>/<n>    X-Token one sealed chunk
//   POST   /drops/<id>/got    X-Token that recipient has the file
//   DELETE /drops/<id>        X-Own   take the drop back
//
// The host keeps only SHA-256 hashes of the owner secret and of the tokens.
// A drop goes when its 7 days are over, when its owner takes it back, or
// when every token has said "got". Answers: 200/201 done, 400 malformed,
// 403 wrong secret or token, 404 no such drop (or not sealed yet), 409 id
// held by another owner or drop not complete, 413 too many chunks or tokens,
// 503 too many connections, 507 no room.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vesk::files {

struct DropHostOptions {
  std::string root;                    // folder for the drops; made when missing
  std::string bind = "127.0.0.1";
  unsigned short port = 0;             // 0: any free port
  std::uint64_t capacityBytes = 4ull << 30;  // sealed bytes held at most
  std::chrono::seconds keep{7 * 24 * 3600};
  std::chrono::milliseconds chunkDelay{0};   // a pause before each chunk answer (tests of slow links)
  int maxConnections = 64;
  std::chrono::milliseconds idle{30'000};   // a connection silent this long is closed
  std::string certFile;  // PEM certificate chain: serve HTTPS
  std::string keyFile;   // PEM private key of that certificate
};

class DropHost {
 public:
  explicit DropHost(DropHostOptions options);
  ~DropHost();
  DropHost(const DropHost&) = delete;
  DropHost& operator=(const DropHost&) = delete;

  // Loads the drops kept in the folder and starts listening; false (with
  // `error()`) when the folder or the port cannot be had.
  bool start();
  void stop();
  unsigned short port() const;
  std::string error() const;
  // "http://<bind>:<port>" ("https://" with a certificate), as the engine
  // takes it.
  std::string url() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::files
