#include "drop_client.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>  // before Asio, which needs std::exchange
#include <cctype>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "crypto.h"
#include "drop_format.h"
#include "hex.h"
#include "idle_socket.h"
#include "identity_store.h"
#include "relay_socket.h"
#include "secret_bytes.h"

namespace vesk::files {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::ordered_json;

namespace {

// A host that stays silent this long mid-request loses the connection.
constexpr std::chrono::seconds kIdle{60};
constexpr std::string_view kChunkLabel = "zenfa-drop-chunk-1";

// --- settings ---

std::mutex settingsMu;
std::function<Route()> routeSource;
std::map<std::string, std::string> hostUrls;

struct Endpoint {
  std::string host;
  std::string port = "80";
  bool tls = false;
  bool onion = false;
  bool loopback = false;  // "localhost" or a loopback address
};

std::optional<Endpoint> parseUrl(std::string_view url) {
  Endpoint at;
  constexpr std::string_view plain = "http://", secure = "https://";
  if (url.substr(0, secure.size()) == secure) {
    url.remove_prefix(secure.size());
    at.tls = true;
    at.port = "443";
  } else if (url.substr(0, plain.size()) == plain) {
    url.remove_prefix(plain.size());
  } else {
    return std::nullopt;
  }
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (url.empty() || url.find('/') != std::string_view::npos) return std::nullopt;
  std::string_view port;
  if (url.front() == '[') {
    auto close = url.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    at.host = std::string(url.substr(1, close - 1));
    std::string_view rest = url.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    auto colon = url.rfind(':');
    at.host = std::string(url.substr(0, colon));
    if (colon != std::string_view::npos) port = url.substr(colon + 1);
  }
  if (at.host.empty() || at.host.size() > 255) return std::nullopt;
  for (char c : at.host) {
    bool fine = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '_';
    if (!fine) return std::nullopt;
  }
  if (!port.empty()) {
    if (port.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    at.port = std::string(port);
  }
  std::string lower = at.host;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  at.onion = lower.size() > 6 && lower.compare(lower.size() - 6, 6, ".onion") == 0;
  beast::error_code ec;
  auto address = asio::ip::make_address(lower, ec);
  at.loopback = lower == "localhost" || (!ec && address.is_loopback());
  return at;
}

// --- transfers ---

struct Transfer {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
  std::atomic<bool> preparing{false};
  std::atomic<bool> cancelled{false};
  std::mutex mu;
  int fd = -1;  // the open connection, shut down by cancel
};

std::mutex transfersMu;
std::map<std::string, std::shared_ptr<Transfer>, std::less<>> transfers;

class Registered {
 public:
  explicit Registered(std::string key) : key_(std::move(key)), transfer_(std::make_shared<Transfer>()) {
    std::lock_guard lock(transfersMu);
    transfers[key_] = transfer_;
  }
  ~Registered() {
    std::lock_guard lock(transfersMu);
    auto it = transfers.find(key_);
    if (it != transfers.end() && it->second == transfer_) transfers.erase(it);
  }
  Registered(const Registered&) = delete;
  Registered& operator=(const Registered&) = delete;
  Transfer& operator*() const { return *transfer_; }
  Transfer* operator->() const { return transfer_.get(); }

 private:
  std::string key_;
  std::shared_ptr<Transfer> transfer_;
};

// --- the connection ---

// Every TLS connection to a drop host: the system's trust store (OpenSSL's
// SSL_CERT_FILE and SSL_CERT_DIR choose another), peers verified.
asio::ssl::context& tlsContext() {
  static asio::ssl::context context = [] {
    asio::ssl::context made(asio::ssl::context::tls_client);
    vesk::relay::tlsClientContext(made.native_handle());
    return made;
  }();
  return context;
}

struct Reply {
  int status = 0;  // 0: no answer (the word says why)
  std::string word;
  std::string body;
};

class Link {
 public:
  Link(Endpoint at, Route route, Transfer* transfer) : at_(std::move(at)), route_(route), transfer_(transfer) {}
  ~Link() { drop(); }

  Reply request(http::verb verb, const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers,
                std::string body, std::size_t bodyLimit = 64 * 1024) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      bool reused = socket_ && socket_->is_open();
      if (!reused) {
        std::string failed = connect();
        if (!failed.empty()) return {0, failed, {}};
      }
      http::request<http::string_body> req{verb, target, 11};
      req.set(http::field::host, at_.host);
      req.keep_alive(true);
      for (const auto& [name, value] : headers) req.set(name, value);
      req.body() = body;
      req.prepare_payload();
      beast::error_code ec;
      http::response_parser<http::string_body> parser;
      parser.body_limit(bodyLimit);
      auto exchange = [&](auto& stream) {
        http::write(stream, req, ec);
        if (!ec) http::read(stream, buffer_, parser, ec);
      };
      if (tls_) {
        exchange(*tls_);
      } else {
        IdleSocket plain = wire();
        exchange(plain);
      }
      if (cancelled()) {
        drop();
        return {0, "error: cancelled", {}};
      }
      if (ec) {
        drop();
        if (reused) continue;  // the host closed an idle connection: once more on a fresh one
        return {0, "error: net", {}};
      }
      auto& res = parser.get();
      Reply reply{static_cast<int>(res.result_int()), {}, std::move(res.body())};
      if (!res.keep_alive()) drop();
      return reply;
    }
    return {0, "error: net", {}};
  }

 private:
  bool cancelled() const { return transfer_ && transfer_->cancelled; }

  std::string connect() {
    if (cancelled()) return "error: cancelled";
    tls_.reset();
    socket_ = std::make_unique<tcp::socket>(io_);
    buffer_.clear();
    beast::error_code ec;
    if (route_.tor) {
      if (route_.socksPort <= 0) return "error: tor";
      socket_->connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(route_.socksPort)), ec);
      if (ec) return "error: tor";
      limitSocket();
      if (!socks()) {
        drop();
        return cancelled() ? "error: cancelled" : "error: net";
      }
    } else {
      tcp::resolver resolver(io_);
      auto found = resolver.resolve(at_.host, at_.port, ec);
      if (ec) return "error: net";
      // Plain HTTP goes only to this machine ("localhost" included).
      std::vector<tcp::endpoint> targets;
      for (const auto& entry : found) {
        if (at_.tls || entry.endpoint().address().is_loopback()) targets.push_back(entry.endpoint());
      }
      if (targets.empty()) return "error: net";
      asio::connect(*socket_, targets, ec);
      if (ec) return "error: net";
      limitSocket();
    }
    if (at_.tls && !secure()) {
      drop();
      return cancelled() ? "error: cancelled" : "error: net";
    }
    return {};
  }

  // TLS over the connection, with the host's name checked against its
  // certificate.
  bool secure() {
    tls_ = std::make_unique<asio::ssl::stream<IdleSocket>>(wire(), tlsContext());
    if (!vesk::relay::tlsClientName(tls_->native_handle(), at_.host)) return false;
    beast::error_code ec;
    tls_->handshake(asio::ssl::stream_base::client, ec);
    return !ec;
  }

  IdleSocket wire() { return IdleSocket(*socket_, kIdle); }

  void limitSocket() {
    int fd = socket_->native_handle();
    // A send that found room but blocks on the rest returns what it sent.
    timeval limit{kIdle.count(), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (transfer_) {
      std::lock_guard lock(transfer_->mu);
      transfer_->fd = fd;
      if (transfer_->cancelled) ::shutdown(fd, SHUT_RDWR);
    }
  }

  // SOCKS5 with a domain name, so that no name lookup leaves the machine;
  // the user name gives every transfer a circuit of its own.
  bool socks() {
    beast::error_code ec;
    IdleSocket proxy = wire();
    auto exchange = [&](const std::string& out, std::size_t want, std::string& in) {
      asio::write(proxy, asio::buffer(out), ec);
      if (ec) return false;
      in.assign(want, '\0');
      asio::read(proxy, asio::buffer(in), ec);
      return !ec;
    };
    std::string in;
    if (!exchange(std::string{5, 1, 2}, 2, in) || in[0] != 5 || in[1] != 2) return false;
    unsigned char tag[8];
    randombytes_buf(tag, sizeof tag);
    std::string user = "vesk-drop-" + toHex(tag);
    std::string login{1, static_cast<char>(user.size())};
    login += user;
    login += {1, 1, '0'};
    if (!exchange(login, 2, in) || in[1] != 0) return false;
    int port = std::stoi(at_.port);
    std::string ask{5, 1, 0, 3, static_cast<char>(at_.host.size())};
    ask += at_.host;
    ask.push_back(static_cast<char>((port >> 8) & 0xFF));
    ask.push_back(static_cast<char>(port & 0xFF));
    if (!exchange(ask, 4, in) || in[0] != 5 || in[1] != 0) return false;
    std::size_t rest = 2;
    if (in[3] == 1) rest += 4;
    else if (in[3] == 4) rest += 16;
    else if (in[3] == 3) {
      std::string length;
      asio::read(proxy, asio::buffer(length.assign(1, '\0')), ec);
      if (ec) return false;
      rest += static_cast<unsigned char>(length[0]);
    } else return false;
    std::string bound(rest, '\0');
    asio::read(proxy, asio::buffer(bound), ec);
    return !ec;
  }

  void drop() {
    if (!socket_) return;
    if (transfer_) {
      std::lock_guard lock(transfer_->mu);
      transfer_->fd = -1;
    }
    beast::error_code ignored;
    socket_->shutdown(tcp::socket::shutdown_both, ignored);
    socket_->close(ignored);
    tls_.reset();
    socket_.reset();
  }

  Endpoint at_;
  Route route_;
  Transfer* transfer_;
  asio::io_context io_;
  std::unique_ptr<tcp::socket> socket_;
  std::unique_ptr<asio::ssl::stream<IdleSocket>> tls_;  // over socket_ for an https host
  beast::flat_buffer buffer_;
};

// The answer word of a host reply that is not a success.
std::string failureOf(const Reply& reply) {
  if (reply.status == 0) return reply.word;
  switch (reply.status) {
    case 403: return "error: denied";
    case 404: return "error: gone";
    case 409: case 429: case 503: return "error: busy";
    case 413: return "error: limit";
    case 507: return "error: full";
    default: return "error: net";
  }
}
bool fine(const Reply& reply) { return reply.status == 200 || reply.status == 201; }

struct Place {
  Endpoint at;
  Route route;
};

// The host of a label and the way to it; an error word when there is none.
std::variant<Place, std::string> placeOf(std::string_view label) {
  std::string url;
  std::function<Route()> source;
  {
    std::lock_guard lock(settingsMu);
    auto it = hostUrls.find(std::string(label));
    if (it != hostUrls.end()) url = it->second;
    source = routeSource;
  }
  if (url.empty()) return std::string("error: net");
  auto at = parseUrl(url);
  if (!at) return std::string("error: net");
  Route route = source ? source() : Route{};
  // An onion host is only ever reached through tor, whose own encryption
  // covers plain HTTP; any other host speaks HTTPS unless it is this machine.
  if (at->onion) route.tor = true;
  else if (!at->tls && !at->loopback) return std::string("error: net");
  if (route.tor && route.socksPort <= 0) return std::string("error: tor");
  return Place{*at, route};
}

// --- files ---

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool readFull(int fd, std::uint8_t* out, std::size_t want, std::uint64_t at) {
  std::size_t have = 0;
  while (have < want) {
    ssize_t got = ::pread(fd, out + have, want - have, static_cast<off_t>(at + have));
    if (got <= 0) return false;
    have += static_cast<std::size_t>(got);
  }
  return true;
}
bool writeFull(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

std::optional<std::uint64_t> fileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// The SHA-256 of a file, read in chunks; `done` follows the bytes read.
std::optional<Key32> digestOf(int fd, std::uint64_t size, Transfer* transfer) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<std::uint8_t> chunk(kChunkBytes);
  for (std::uint64_t at = 0; at < size; at += kChunkBytes) {
    if (transfer && transfer->cancelled) return std::nullopt;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, size - at));
    if (!readFull(fd, chunk.data(), want, at)) return std::nullopt;
    crypto_hash_sha256_update(&state, chunk.data(), want);
    if (transfer) transfer->done = at + want;
  }
  Key32 digest{};
  crypto_hash_sha256_final(&state, digest.data());
  return digest;
}

// --- keys ---

// The root of every owner secret: from the main identity, so that a drop
// can be taken back after a restart; a per-run secret while there is none.
SecretBytes ownerRoot() {
  SecretBytes root(32);
  if (auto keys = identityKeys(0); keys && keys->xSecret.size() == 32) {
    if (hkdfSha256(std::span<const std::uint8_t>(keys->xSecret.data(), 32), "zenfa-drop-owner", {},
                   std::span<std::uint8_t>(root.data(), 32)))
      return root;
  }
  static const SecretBytes runSecret = [] {
    SecretBytes fresh(32);
    randomBytes(std::span<std::uint8_t>(fresh.data(), 32));
    return fresh;
  }();
  return runSecret;
}

// A drop's owner secret and id follow from the file's digest and the
// message uid, so the sender finds them again from the file alone.
struct Ownership {
  SecretBytes own{32};
  std::array<std::uint8_t, 16> id{};
};
Ownership ownershipOf(const Key32& sum, std::string_view uid) {
  Ownership out;
  std::string info(reinterpret_cast<const char*>(sum.data()), sum.size());
  info += uid;
  SecretBytes root = ownerRoot();
  hkdfSha256(std::span<const std::uint8_t>(root.data(), 32), "zenfa-drop-own", bytesOf(info),
             std::span<std::uint8_t>(out.own.data(), 32));
  std::string idInput = "zenfa-drop-id";
  idInput.append(reinterpret_cast<const char*>(out.own.data()), 32);
  Key32 idHash = sha256(bytesOf(idInput));
  std::copy_n(idHash.begin(), 16, out.id.begin());
  sodium_memzero(idInput.data(), idInput.size());
  return out;
}

std::string hexOf(const SecretBytes& bytes) { return toHex(std::span<const std::uint8_t>(bytes.data(), bytes.size())); }

// Chunk seals are bound to their drop, their place and the chunk count, so
// chunks cannot be moved, swapped between drops, dropped or added.
std::string chunkData(const std::string& id, std::uint64_t index, std::uint64_t count) {
  std::string ad(kChunkLabel);
  ad += id;
  for (int shift = 56; shift >= 0; shift -= 8) ad.push_back(static_cast<char>((index >> shift) & 0xFF));
  for (int shift = 56; shift >= 0; shift -= 8) ad.push_back(static_cast<char>((count >> shift) & 0xFF));
  return ad;
}
void chunkNonce(std::uint64_t index, std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES]) {
  std::fill_n(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, 0);
  for (int i = 0; i < 8; ++i) nonce[i] = static_cast<std::uint8_t>((index >> (8 * i)) & 0xFF);
}

void sealChunk(const std::uint8_t* plain, std::uint8_t* sealed, const std::uint8_t* key, const std::string& id,
               std::uint64_t index, std::uint64_t count) {
  std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
  chunkNonce(index, nonce);
  std::string ad = chunkData(id, index, count);
  crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, nullptr, plain, kChunkBytes,
                                             reinterpret_cast<const std::uint8_t*>(ad.data()), ad.size(), nullptr,
                                             nonce, key);
}
bool openChunk(const std::uint8_t* sealed, std::uint8_t* plain, const std::uint8_t* key, const std::string& id,
               std::uint64_t index, std::uint64_t count) {
  std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
  chunkNonce(index, nonce);
  std::string ad = chunkData(id, index, count);
  return crypto_aead_xchacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, sealed, kSealedChunkBytes,
                                                    reinterpret_cast<const std::uint8_t*>(ad.data()), ad.size(),
                                                    nonce, key) == 0;
}

// --- jobs ---

struct SendJob {
  std::string path, uid, host;
  std::vector<std::string> members;
};
std::optional<SendJob> sendJobOf(std::string_view text) {
  Json job = Json::parse(text, nullptr, false);
  if (!job.is_object()) return std::nullopt;
  SendJob out;
  for (const char* key : {"path", "uid", "host"}) {
    if (!job.contains(key) || !job[key].is_string() || job[key].get<std::string>().empty()) return std::nullopt;
  }
  out.path = job["path"].get<std::string>();
  out.uid = job["uid"].get<std::string>();
  out.host = job["host"].get<std::string>();
  if (job.contains("members")) {
    if (!job["members"].is_array()) return std::nullopt;
    for (const auto& m : job["members"]) {
      if (!m.is_string() || m.get<std::string>().empty()) return std::nullopt;
      out.members.push_back(m.get<std::string>());
    }
  }
  return out;
}

// The file of a send job, opened and measured: an error word when it
// cannot be read or is no size a drop can have.
std::variant<std::uint64_t, std::string> openForDrop(const std::string& path, Fd& fd) {
  fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return std::string("error: read");
  auto size = fileSize(fd.get());
  if (!size) return std::string("error: read");
  if (*size == 0 || *size > kMaxFileBytes) return std::string("error: limit");
  return *size;
}

std::string removeCompanions(const std::string& path) {
  ::unlink((path + ".part").c_str());
  ::unlink((path + ".open").c_str());
  return "error: bad";
}

}  // namespace

void routeFrom(std::function<Route()> route) {
  std::lock_guard lock(settingsMu);
  routeSource = std::move(route);
}

std::string setHosts(std::string_view text) {
  std::map<std::string, std::string> urls;
  if (!text.empty()) {
    Json given = Json::parse(text, nullptr, false);
    if (given.is_object()) {
      for (const auto& [label, url] : given.items()) {
        if (!url.is_string() || !parseUrl(url.get<std::string>())) return "error: bad host";
        urls[label] = url.get<std::string>();
      }
    } else {
      if (!parseUrl(text)) return "error: bad host";
      urls["f1"] = std::string(text);
    }
  }
  std::lock_guard lock(settingsMu);
  hostUrls = std::move(urls);
  return "ok";
}

std::string send(std::string_view jobText) {
  auto job = sendJobOf(jobText);
  if (!job) return "error: bad job";
  std::vector<std::string> members;
  for (const auto& m : job->members) {
    if (m != "-" && std::find(members.begin(), members.end(), m) == members.end()) members.push_back(m);
  }
  if (members.empty()) return "error: bad job";
  if (members.size() > kMaxTokens) return "error: limit";
  Registered transfer("s:" + job->uid);
  transfer->preparing = true;

  Fd file;
  auto opened = openForDrop(job->path, file);
  if (auto* failed = std::get_if<std::string>(&opened)) return *failed;
  const std::uint64_t size = std::get<std::uint64_t>(opened);
  transfer->total = size;
  auto sum = digestOf(file.get(), size, &*transfer);
  if (!sum) return transfer->cancelled ? "error: cancelled" : "error: read";
  auto placed = placeOf(job->host);
  if (auto* failed = std::get_if<std::string>(&placed)) return *failed;
  Place place = std::get<Place>(placed);

  Ownership owner = ownershipOf(*sum, job->uid);
  const std::string id = toHex(owner.id);
  const std::string own = hexOf(owner.own);
  SecretBytes key(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
  randomBytes(std::span<std::uint8_t>(key.data(), key.size()));
  const std::uint64_t count = padChunks(chunksOfSize(size));

  Json tokens = Json::object();
  Json tokenHashes = Json::array();
  for (const auto& member : members) {
    std::array<std::uint8_t, 32> token{};
    randomBytes(token);
    std::string tokenHex = toHex(token);
    tokenHashes.push_back(toHex(sha256(bytesOf(tokenHex))));
    tokens[member] = tokenHex;
    sodium_memzero(token.data(), token.size());
  }

  transfer->done = 0;
  transfer->preparing = false;
  Link link(place.at, place.route, &*transfer);
  const std::vector<std::pair<std::string, std::string>> owned{{"X-Own", own}};
  Reply made = link.request(http::verb::post, "/drops/" + id, owned,
                            Json{{"chunks", count}, {"tokens", tokenHashes}}.dump());
  if (!fine(made)) return failureOf(made);

  std::vector<std::uint8_t> plain(kChunkBytes);
  std::string sealed(kSealedChunkBytes, '\0');
  std::string idBytes(reinterpret_cast<const char*>(owner.id.data()), owner.id.size());
  for (std::uint64_t index = 0; index < count; ++index) {
    if (transfer->cancelled) return "error: cancelled";
    std::uint64_t at = index * kChunkBytes;
    std::fill(plain.begin(), plain.end(), 0);
    if (at < size) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, size - at));
      if (!readFull(file.get(), plain.data(), want, at)) return "error: read";
    }
    sealChunk(plain.data(), reinterpret_cast<std::uint8_t*>(sealed.data()), key.data(), idBytes, index, count);
    Reply put = link.request(http::verb::put, "/drops/" + id + "/" + std::to_string(index), owned, sealed);
    if (!fine(put)) return failureOf(put);
    transfer->done = size * (index + 1) / count;
  }
  sodium_memzero(plain.data(), plain.size());
  Reply done = link.request(http::verb::post, "/drops/" + id + "/seal", owned, {});
  if (!fine(done)) return failureOf(done);

  Json answer = {{"id", id},
                 {"key", hexOf(key)},
                 {"size", size},
                 {"chunks", count},
                 {"sum", toHex(*sum)},
                 {"tokens", tokens},
                 {"sent", true}};
  return answer.dump();
}

std::string fetch(std::string_view jobText) {
  Json job = Json::parse(jobText, nullptr, false);
  if (!job.is_object()) return "error: bad job";
  auto text = [&](const char* name) {
    return job.contains(name) && job[name].is_string() ? job[name].get<std::string>() : std::string();
  };
  const bool blind = job.contains("blind") && job["blind"].is_boolean() && job["blind"].get<bool>();
  const std::string id = text("id"), path = text("path"), token = text("token"), host = text("host");
  const std::string keyHex = text("key"), sumHex = text("sum");
  if (!isDropId(id) || path.empty() || host.empty() || !job.contains("size") || !job["size"].is_number_unsigned() ||
      !job.contains("chunks") || !job["chunks"].is_number_unsigned())
    return "error: bad job";
  const std::uint64_t size = job["size"].get<std::uint64_t>(), count = job["chunks"].get<std::uint64_t>();
  if (size == 0 || size > kMaxFileBytes || count != padChunks(chunksOfSize(size))) return "error: bad job";
  if (!blind && (!isHex64(keyHex) || !isHex64(sumHex))) return "error: bad job";
  // Without a token of its own a recipient cannot fetch.
  if (!isHex64(token)) return "error: denied";

  Registered transfer("f:" + id);
  transfer->total = size;
  SecretBytes key(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
  if (!blind) hexToBytes(keyHex, std::span<std::uint8_t>(key.data(), key.size()));
  const std::string idBytes = [&] {
    std::array<std::uint8_t, 16> raw{};
    hexToBytes(id, raw);
    return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
  }();

  // The sealed chunks gather in "<path>.part", so an interrupted fetch
  // (or a blind one) goes on from the chunks it has.
  const std::string partPath = path + ".part", openPath = path + ".open";
  Fd part(::open(partPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!part.ok()) return "error: write";
  auto partSize = fileSize(part.get());
  if (!partSize) return "error: write";
  std::uint64_t have = std::min(*partSize / kSealedChunkBytes, count);
  if (::ftruncate(part.get(), static_cast<off_t>(have * kSealedChunkBytes)) != 0 ||
      ::lseek(part.get(), 0, SEEK_END) < 0)
    return "error: write";
  transfer->done = size * have / count;

  std::vector<std::uint8_t> plain(kChunkBytes);
  if (have < count) {
    auto placed = placeOf(host);
    if (auto* failed = std::get_if<std::string>(&placed)) return *failed;
    Place place = std::get<Place>(placed);
    Link link(place.at, place.route, &*transfer);
    const std::vector<std::pair<std::string, std::string>> tokened{{"X-Token", token}};
    for (std::uint64_t index = have; index < count; ++index) {
      if (transfer->cancelled) return "error: cancelled";
      Reply chunk = link.request(http::verb::get, "/drops/" + id + "/" + std::to_string(index), tokened, {},
                                 kSealedChunkBytes + 1024);
      if (!fine(chunk)) {
        std::string failed = failureOf(chunk);
        // The file will never come: nothing is kept for a later try.
        if (failed == "error: denied" || failed == "error: gone") {
          part.reset();
          removeCompanions(path);
        }
        return failed;
      }
      if (chunk.body.size() != kSealedChunkBytes) return removeCompanions(path);
      // A chunk that does not open ends the fetch at once.
      if (!blind && !openChunk(reinterpret_cast<const std::uint8_t*>(chunk.body.data()), plain.data(), key.data(),
                               idBytes, index, count))
        return removeCompanions(path);
      if (!writeFull(part.get(), reinterpret_cast<const std::uint8_t*>(chunk.body.data()), chunk.body.size()))
        return "error: write";
      transfer->done = size * (index + 1) / count;
    }
  }
  if (blind) return "held";

  // Open every chunk into "<path>.open", check the digest, and only then
  // give the file its name.
  Fd out(::open(openPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!out.ok()) return "error: write";
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<std::uint8_t> sealed(kSealedChunkBytes);
  for (std::uint64_t index = 0; index < count; ++index) {
    if (transfer->cancelled) {
      out.reset();
      ::unlink(openPath.c_str());
      return "error: cancelled";
    }
    if (!readFull(part.get(), sealed.data(), sealed.size(), index * kSealedChunkBytes) ||
        !openChunk(sealed.data(), plain.data(), key.data(), idBytes, index, count)) {
      out.reset();
      return removeCompanions(path);
    }
    std::uint64_t at = index * kChunkBytes;
    if (at < size) {
      std::size_t real = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, size - at));
      crypto_hash_sha256_update(&state, plain.data(), real);
      if (!writeFull(out.get(), plain.data(), real)) {
        out.reset();
        ::unlink(openPath.c_str());
        return "error: write";
      }
    }
  }
  sodium_memzero(plain.data(), plain.size());
  Key32 digest{}, expected{};
  crypto_hash_sha256_final(&state, digest.data());
  hexToBytes(sumHex, expected);
  bool synced = ::fsync(out.get()) == 0;
  out.reset();
  if (sodium_memcmp(digest.data(), expected.data(), digest.size()) != 0) return removeCompanions(path);
  if (!synced || ::rename(openPath.c_str(), path.c_str()) != 0) {
    ::unlink(openPath.c_str());
    return "error: write";
  }
  part.reset();
  ::unlink(partPath.c_str());
  return "ok";
}

std::string got(std::string_view host, std::string_view id, std::string_view token) {
  if (!isDropId(id) || !isHex64(token)) return "error: denied";
  auto placed = placeOf(host);
  if (auto* failed = std::get_if<std::string>(&placed)) return *failed;
  Place place = std::get<Place>(placed);
  Link link(place.at, place.route, nullptr);
  Reply reply = link.request(http::verb::post, "/drops/" + std::string(id) + "/got", {{"X-Token", std::string(token)}}, {});
  if (fine(reply)) return "ok";
  // A drop that is gone can never take the notice: as final as a refusal.
  if (reply.status == 404) return "error: denied";
  return failureOf(reply);
}

std::string values(std::string_view jobText) {
  auto job = sendJobOf(jobText);
  if (!job) return "error: bad job";
  Fd file;
  auto opened = openForDrop(job->path, file);
  if (auto* failed = std::get_if<std::string>(&opened)) return *failed;
  const std::uint64_t size = std::get<std::uint64_t>(opened);
  auto sum = digestOf(file.get(), size, nullptr);
  if (!sum) return "error: read";
  Ownership owner = ownershipOf(*sum, job->uid);
  return Json{{"id", toHex(owner.id)}, {"own", hexOf(owner.own)}, {"host", job->host}, {"size", size}}.dump();
}

std::string takeBack(std::string_view jobText) {
  Json job = Json::parse(jobText, nullptr, false);
  if (!job.is_object()) return "error: bad job";
  std::string id, own, host;
  if (job.contains("own")) {
    if (!job["own"].is_string() || !job.contains("id") || !job["id"].is_string() || !job.contains("host") ||
        !job["host"].is_string())
      return "error: bad job";
    id = job["id"].get<std::string>();
    own = job["own"].get<std::string>();
    host = job["host"].get<std::string>();
  } else {
    std::string lookedUp = values(jobText);
    Json found = Json::parse(lookedUp, nullptr, false);
    if (!found.is_object()) return lookedUp;
    id = found["id"].get<std::string>();
    own = found["own"].get<std::string>();
    host = found["host"].get<std::string>();
  }
  if (!isDropId(id) || !isHex64(own)) return "error: bad job";
  auto placed = placeOf(host);
  if (auto* failed = std::get_if<std::string>(&placed)) return *failed;
  Place place = std::get<Place>(placed);
  Link link(place.at, place.route, nullptr);
  Reply reply = link.request(http::verb::delete_, "/drops/" + id, {{"X-Own", own}}, {});
  sodium_memzero(own.data(), own.size());
  return fine(reply) ? "ok" : failureOf(reply);
}

std::string progress(std::string_view key) {
  std::shared_ptr<Transfer> transfer;
  {
    std::lock_guard lock(transfersMu);
    auto it = transfers.find(key);
    if (it == transfers.end()) return {};
    transfer = it->second;
  }
  std::string line = std::to_string(transfer->done.load()) + " " + std::to_string(transfer->total.load());
  if (transfer->preparing) line += " 1";
  return line;
}

void cancel(std::string_view key) {
  std::shared_ptr<Transfer> transfer;
  {
    std::lock_guard lock(transfersMu);
    auto it = transfers.find(key);
    if (it == transfers.end()) return;
    transfer = it->second;
  }
  transfer->cancelled = true;
  std::lock_guard lock(transfer->mu);
  if (transfer->fd >= 0) ::shutdown(transfer->fd, SHUT_RDWR);
}

}  // namespace vesk::files
