#include "drop_host.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <utility>  // before Asio, which needs std::exchange
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "drop_format.h"
#include "idle_socket.h"

namespace vesk::files {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBodyLimit = 256 * 1024;

std::string sha256Hex(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(sizeof digest * 2);
  for (unsigned char b : digest) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Drop {
  std::string ownHash;
  std::vector<std::string> tokenHashes;
  std::vector<bool> got;
  std::uint64_t chunks = 0;
  std::vector<bool> have;
  bool sealed = false;
  std::int64_t at = 0;
  std::uint64_t generation = 0;  // a replaced drop's late chunk writes are refused

  std::uint64_t bytes() const { return chunks * kSealedChunkBytes; }
  int tokenIndex(const std::string& token) const {
    if (!isHex64(token)) return -1;
    std::string hash = sha256Hex(token);
    for (std::size_t i = 0; i < tokenHashes.size(); ++i) {
      if (sameText(tokenHashes[i], hash)) return static_cast<int>(i);
    }
    return -1;
  }
  bool ownedBy(const std::string& own) const { return isHex64(own) && sameText(ownHash, sha256Hex(own)); }
};

struct Answer {
  http::status status = http::status::ok;
  std::string body;
  bool binary = false;
};

Answer word(http::status status, std::string text) { return {status, std::move(text), false}; }

}  // namespace

struct DropHost::Impl {
  DropHostOptions options;
  asio::io_context io;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<asio::ssl::context> tls;  // when a certificate is given
  std::thread acceptThread;
  std::atomic<bool> running{false};
  unsigned short boundPort = 0;
  std::string lastError;

  std::mutex mu;
  std::condition_variable idle;
  std::map<std::string, Drop> drops;
  std::uint64_t usedBytes = 0;
  std::uint64_t nextGeneration = 1;
  std::int64_t lastSweep = 0;
  std::set<int> openSockets;
  int connections = 0;

  fs::path dataPath(const std::string& id) const { return fs::path(options.root) / (id + ".data"); }
  fs::path metaPath(const std::string& id) const { return fs::path(options.root) / (id + ".meta"); }

  // --- the folder ---

  void saveMeta(const std::string& id, const Drop& drop) {
    Json meta = {{"own", drop.ownHash}, {"tokens", drop.tokenHashes}, {"chunks", drop.chunks}, {"at", drop.at}};
    Json got = Json::array();
    for (bool g : drop.got) got.push_back(g);
    meta["got"] = got;
    fs::path tmp = metaPath(id);
    tmp += ".new";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << meta.dump();
      if (!out) return;
    }
    std::error_code ec;
    fs::rename(tmp, metaPath(id), ec);
  }

  void removeFiles(const std::string& id) {
    std::error_code ec;
    fs::remove(metaPath(id), ec);
    fs::remove(dataPath(id), ec);
  }

  void eraseLocked(std::map<std::string, Drop>::iterator it) {
    usedBytes -= it->second.bytes();
    removeFiles(it->first);
    drops.erase(it);
  }

  // Only sealed drops outlive a restart: a half-sent one is cleared.
  void load() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(options.root, ec)) {
      std::string name = entry.path().filename().string();
      if (name.size() < 5) continue;
      std::string id = name.substr(0, 32);
      std::string rest = name.substr(std::min<std::size_t>(32, name.size()));
      if (!isDropId(id) || (rest != ".meta" && rest != ".data" && rest != ".meta.new")) continue;
      if (rest != ".meta") {
        if (!fs::exists(metaPath(id))) fs::remove(entry.path(), ec);
        continue;
      }
      try {
        std::ifstream in(entry.path(), std::ios::binary);
        Json meta = Json::parse(in);
        Drop drop;
        drop.ownHash = meta.at("own").get<std::string>();
        drop.tokenHashes = meta.at("tokens").get<std::vector<std::string>>();
        drop.chunks = meta.at("chunks").get<std::uint64_t>();
        drop.at = meta.at("at").get<std::int64_t>();
        for (const auto& g : meta.at("got")) drop.got.push_back(g.get<bool>());
        std::error_code sizeError;
        bool whole = fs::file_size(dataPath(id), sizeError) == drop.bytes() && !sizeError;
        if (!isHex64(drop.ownHash) || drop.chunks == 0 || drop.chunks > maxChunks() ||
            drop.got.size() != drop.tokenHashes.size() || !whole) {
          removeFiles(id);
          continue;
        }
        drop.sealed = true;
        drop.have.assign(drop.chunks, true);
        drop.generation = nextGeneration++;
        usedBytes += drop.bytes();
        drops.emplace(id, std::move(drop));
      } catch (...) {
        removeFiles(id);
      }
    }
  }

  void sweepLocked() {
    std::int64_t now = nowSeconds();
    std::int64_t every = std::min<std::int64_t>(60, options.keep.count());
    if (now - lastSweep < every) return;
    lastSweep = now;
    for (auto it = drops.begin(); it != drops.end();) {
      auto next = std::next(it);
      if (now - it->second.at >= options.keep.count()) eraseLocked(it);
      it = next;
    }
  }

  // --- requests ---

  Answer create(const std::string& id, const std::string& own, const std::string& body) {
    if (!isHex64(own)) return word(http::status::bad_request, "bad owner");
    Json job = Json::parse(body, nullptr, false);
    if (!job.is_object() || !job.contains("chunks") || !job["chunks"].is_number_unsigned() ||
        !job.contains("tokens") || !job["tokens"].is_array())
      return word(http::status::bad_request, "bad drop");
    std::uint64_t chunks = job["chunks"].get<std::uint64_t>();
    if (chunks == 0 || chunks > maxChunks() || padChunks(chunks) != chunks)
      return word(http::status::payload_too_large, "too many chunks");
    if (job["tokens"].empty() || job["tokens"].size() > kMaxTokens)
      return word(http::status::payload_too_large, "too many tokens");
    Drop drop;
    for (const auto& t : job["tokens"]) {
      if (!t.is_string() || !isHex64(t.get<std::string>())) return word(http::status::bad_request, "bad token");
      drop.tokenHashes.push_back(t.get<std::string>());
    }
    drop.got.assign(drop.tokenHashes.size(), false);
    drop.ownHash = sha256Hex(own);
    drop.chunks = chunks;
    drop.have.assign(chunks, false);
    drop.at = nowSeconds();

    std::lock_guard lock(mu);
    sweepLocked();
    std::uint64_t freed = 0;
    auto it = drops.find(id);
    if (it != drops.end()) {
      // The same owner offers the same drop again (a send tried once more).
      if (!sameText(it->second.ownHash, drop.ownHash)) return word(http::status::conflict, "id taken");
      freed = it->second.bytes();
    }
    if (usedBytes - freed + drop.bytes() > options.capacityBytes) return word(http::status::insufficient_storage, "full");
    if (it != drops.end()) eraseLocked(it);
    int fd = ::open(dataPath(id).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return word(http::status::insufficient_storage, "full");
    bool sized = ::ftruncate(fd, static_cast<off_t>(drop.bytes())) == 0;
    ::close(fd);
    if (!sized) {
      removeFiles(id);
      return word(http::status::insufficient_storage, "full");
    }
    drop.generation = nextGeneration++;
    usedBytes += drop.bytes();
    drops.emplace(id, std::move(drop));
    return word(http::status::created, "ok");
  }

  Answer putChunk(const std::string& id, std::uint64_t index, const std::string& own, const std::string& body) {
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(mu);
      auto it = drops.find(id);
      if (it == drops.end()) return word(http::status::not_found, "gone");
      if (!it->second.ownedBy(own)) return word(http::status::forbidden, "denied");
      if (it->second.sealed) return word(http::status::conflict, "sealed");
      if (index >= it->second.chunks) return word(http::status::bad_request, "bad chunk");
      if (body.size() != kSealedChunkBytes) return word(http::status::bad_request, "bad chunk");
      generation = it->second.generation;
    }
    int fd = ::open(dataPath(id).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return word(http::status::not_found, "gone");
    ssize_t wrote = ::pwrite(fd, body.data(), body.size(), static_cast<off_t>(index * kSealedChunkBytes));
    ::close(fd);
    if (wrote != static_cast<ssize_t>(body.size())) return word(http::status::insufficient_storage, "full");
    std::lock_guard lock(mu);
    auto it = drops.find(id);
    if (it == drops.end() || it->second.generation != generation) return word(http::status::not_found, "gone");
    it->second.have[index] = true;
    return word(http::status::ok, "ok");
  }

  Answer seal(const std::string& id, const std::string& own) {
    std::lock_guard lock(mu);
    auto it = drops.find(id);
    if (it == drops.end()) return word(http::status::not_found, "gone");
    if (!it->second.ownedBy(own)) return word(http::status::forbidden, "denied");
    for (bool h : it->second.have) {
      if (!h) return word(http::status::conflict, "incomplete");
    }
    it->second.sealed = true;
    saveMeta(id, it->second);
    return word(http::status::ok, "ok");
  }

  Answer getChunk(const std::string& id, std::uint64_t index, const std::string& token) {
    {
      std::lock_guard lock(mu);
      sweepLocked();
      auto it = drops.find(id);
      if (it == drops.end() || !it->second.sealed) return word(http::status::not_found, "gone");
      if (it->second.tokenIndex(token) < 0) return word(http::status::forbidden, "denied");
      if (index >= it->second.chunks) return word(http::status::bad_request, "bad chunk");
    }
    Answer answer{http::status::ok, std::string(kSealedChunkBytes, '\0'), true};
    int fd = ::open(dataPath(id).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return word(http::status::not_found, "gone");
    ssize_t got = ::pread(fd, answer.body.data(), answer.body.size(), static_cast<off_t>(index * kSealedChunkBytes));
    ::close(fd);
    if (got != static_cast<ssize_t>(answer.body.size())) return word(http::status::not_found, "gone");
    return answer;
  }

  Answer got(const std::string& id, const std::string& token) {
    std::lock_guard lock(mu);
    auto it = drops.find(id);
    if (it == drops.end() || !it->second.sealed) return word(http::status::not_found, "gone");
    int index = it->second.tokenIndex(token);
    if (index < 0) return word(http::status::forbidden, "denied");
    it->second.got[static_cast<std::size_t>(index)] = true;
    bool all = true;
    for (bool g : it->second.got) all = all && g;
    // Every recipient has it: nothing is left to keep.
    if (all) eraseLocked(it);
    else saveMeta(id, it->second);
    return word(http::status::ok, "ok");
  }

  Answer takeBack(const std::string& id, const std::string& own) {
    std::lock_guard lock(mu);
    auto it = drops.find(id);
    if (it == drops.end()) return word(http::status::not_found, "gone");
    if (!it->second.ownedBy(own)) return word(http::status::forbidden, "denied");
    eraseLocked(it);
    return word(http::status::ok, "ok");
  }

  // The target is parsed strictly: "/drops/", a drop id, then nothing, a
  // chunk number, "seal" or "got". Nothing of it reaches a path unchecked.
  Answer route(const http::request<http::string_body>& req) {
    std::string_view target(req.target().data(), req.target().size());
    constexpr std::string_view prefix = "/drops/";
    if (target.substr(0, prefix.size()) != prefix) return word(http::status::not_found, "gone");
    target.remove_prefix(prefix.size());
    std::string id(target.substr(0, 32));
    if (!isDropId(id)) return word(http::status::bad_request, "bad id");
    target.remove_prefix(id.size());
    std::string own(req["X-Own"]);
    std::string token(req["X-Token"]);
    auto verb = req.method();
    if (target.empty()) {
      if (verb == http::verb::post) return create(id, own, req.body());
      if (verb == http::verb::delete_) return takeBack(id, own);
      return word(http::status::method_not_allowed, "no");
    }
    if (target[0] != '/') return word(http::status::bad_request, "bad path");
    target.remove_prefix(1);
    if (target == "seal" && verb == http::verb::post) return seal(id, own);
    if (target == "got" && verb == http::verb::post) return got(id, token);
    if (target.empty() || target.size() > 4) return word(http::status::bad_request, "bad path");
    std::uint64_t index = 0;
    for (char c : target) {
      if (c < '0' || c > '9') return word(http::status::bad_request, "bad path");
      index = index * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (verb == http::verb::put || verb == http::verb::get) {
      if (options.chunkDelay.count() > 0) std::this_thread::sleep_for(options.chunkDelay);
      if (verb == http::verb::put) return putChunk(id, index, own, req.body());
      return getChunk(id, index, token);
    }
    return word(http::status::method_not_allowed, "no");
  }

  void serve(tcp::socket socket) {
    int fd = socket.native_handle();
    // A send that found room but blocks on the rest returns what it sent.
    const auto idleSeconds = std::chrono::ceil<std::chrono::seconds>(options.idle).count();
    timeval limit{static_cast<time_t>(idleSeconds), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // A client that goes silent loses its connection, and its seat with it.
    IdleSocket wire(socket, options.idle);
    if (tls) {
      asio::ssl::stream<IdleSocket> stream(wire, *tls);
      beast::error_code ec;
      stream.handshake(asio::ssl::stream_base::server, ec);
      if (!ec) answerAll(stream);
    } else {
      answerAll(wire);
    }
    beast::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    std::lock_guard lock(mu);
    openSockets.erase(fd);
    socket.close(ignored);
    if (--connections == 0) idle.notify_all();
  }

  template <class Stream>
  void answerAll(Stream& socket) {
    beast::flat_buffer buffer;
    for (;;) {
      beast::error_code ec;
      http::request_parser<http::string_body> parser;
      parser.header_limit(8 * 1024);
      parser.body_limit(kBodyLimit);
      http::read(socket, buffer, parser, ec);
      if (ec) break;
      const auto& req = parser.get();
      Answer answer;
      try {
        answer = route(req);
      } catch (...) {
        answer = word(http::status::bad_request, "bad request");
      }
      http::response<http::string_body> res{answer.status, req.version()};
      res.set(http::field::content_type, answer.binary ? "application/octet-stream" : "text/plain");
      res.keep_alive(req.keep_alive());
      res.body() = std::move(answer.body);
      res.prepare_payload();
      http::write(socket, res, ec);
      if (ec || !res.keep_alive() || !running) break;
    }
  }

  void acceptLoop() {
    while (running) {
      tcp::socket socket(io);
      beast::error_code ec;
      acceptor->accept(socket, ec);
      if (!running) break;
      if (ec) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      std::unique_lock lock(mu);
      if (connections >= options.maxConnections) {
        lock.unlock();
        http::response<http::string_body> res{http::status::service_unavailable, 11};
        res.body() = "busy";
        res.keep_alive(false);
        res.prepare_payload();
        // Over TLS a busy host just closes: no handshake on this thread.
        if (!tls) http::write(socket, res, ec);
        continue;
      }
      ++connections;
      openSockets.insert(socket.native_handle());
      lock.unlock();
      std::thread([this, s = std::move(socket)]() mutable { serve(std::move(s)); }).detach();
    }
  }
};

DropHost::DropHost(DropHostOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

DropHost::~DropHost() { stop(); }

bool DropHost::start() {
  if (sodium_init() < 0) {
    impl_->lastError = "sodium";
    return false;
  }
  std::error_code fsError;
  fs::create_directories(impl_->options.root, fsError);
  if (impl_->options.root.empty() || !fs::is_directory(impl_->options.root)) {
    impl_->lastError = "no folder " + impl_->options.root;
    return false;
  }
  impl_->load();
  try {
    if (!impl_->options.certFile.empty()) {
      impl_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
      impl_->tls->set_options(asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
      impl_->tls->use_certificate_chain_file(impl_->options.certFile);
      impl_->tls->use_private_key_file(impl_->options.keyFile, asio::ssl::context::pem);
    }
    tcp::endpoint at(asio::ip::make_address(impl_->options.bind), impl_->options.port);
    impl_->acceptor = std::make_unique<tcp::acceptor>(impl_->io);
    impl_->acceptor->open(at.protocol());
    impl_->acceptor->set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor->bind(at);
    impl_->acceptor->listen();
    impl_->boundPort = impl_->acceptor->local_endpoint().port();
  } catch (const std::exception& e) {
    impl_->lastError = e.what();
    impl_->acceptor.reset();
    return false;
  }
  impl_->running = true;
  impl_->acceptThread = std::thread([this] { impl_->acceptLoop(); });
  return true;
}

void DropHost::stop() {
  if (!impl_->running.exchange(false)) return;
  ::shutdown(impl_->acceptor->native_handle(), SHUT_RDWR);
  if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
  beast::error_code ignored;
  impl_->acceptor->close(ignored);
  std::unique_lock lock(impl_->mu);
  for (int fd : impl_->openSockets) ::shutdown(fd, SHUT_RDWR);
  impl_->idle.wait(lock, [this] { return impl_->connections == 0; });
}

unsigned short DropHost::port() const { return impl_->boundPort; }
std::string DropHost::error() const { return impl_->lastError; }
std::string DropHost::url() const {
  std::string host = impl_->options.bind.find(':') != std::string::npos ? "[" + impl_->options.bind + "]"
                                                                         : impl_->options.bind;
  return (impl_->tls ? "https://" : "http://") + host + ":" + std::to_string(impl_->boundPort);
}

}  // namespace vesk::files
