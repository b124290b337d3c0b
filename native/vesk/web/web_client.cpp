#include "web/web_client.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>  // before Asio, which needs std::exchange

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>

#include "hex.h"
#include "relay_socket.h"
#include "tor/tor_wire.h"
#include "utf8.h"
#include "web/web_address.h"

namespace vesk::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = vesk::tor::Clock;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

std::mutex settingsMu;
std::function<int()> socksSource;
WebTimes times;

int socksPort() {
  std::function<int()> source;
  {
    std::lock_guard lock(settingsMu);
    source = socksSource;
  }
  return source ? source() : 0;
}

WebTimes currentTimes() {
  std::lock_guard lock(settingsMu);
  return times;
}

// Every TLS connection: the system's trust store (OpenSSL's SSL_CERT_FILE
// and SSL_CERT_DIR choose another), the peer's certificate verified.
asio::ssl::context& tlsContext() {
  static asio::ssl::context context = [] {
    asio::ssl::context made(asio::ssl::context::tls_client);
    vesk::relay::tlsClientContext(made.native_handle());
    return made;
  }();
  return context;
}

// The SOCKS user name of one request. Tor keeps streams with different names
// on different circuits, so every request has a circuit of its own; the
// quiet container's names have their own prefix besides.
std::string isolationFor(Lane lane) {
  unsigned char tag[8];
  randombytes_buf(tag, sizeof tag);
  return std::string(lane == Lane::quiet ? "vesk-quiet-web-" : "vesk-web-") + toHex(tag);
}

struct Ask {
  http::verb verb = http::verb::get;
  std::string body;  // sent as JSON with a post
  const char* accept = "*/*";
  std::size_t cap = kMaxJsonBytes;
  int redirects = kMaxRedirects;
  bool htmlOnly = false;
  Lane lane = Lane::everyday;
  std::chrono::milliseconds whole{};
};

struct Hop {
  std::string error;     // set when the hop failed
  std::string location;  // set for a redirect
  std::string contentType;
  std::string body;
};

// Runs one asynchronous operation on the request's own io_context to its end
// (the stream's expiry bounds it).
template <class Start>
beast::error_code await(asio::io_context& io, Start&& start) {
  beast::error_code result = asio::error::timed_out;
  start([&result](beast::error_code ec, auto&&...) { result = ec; });
  io.restart();
  io.run();
  return result;
}

bool isRedirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string copyOf(beast::string_view value) { return std::string(value.data(), value.size()); }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The media type of a Content-Type value, lower case and without parameters.
std::string mediaType(std::string_view value) {
  std::string type = lowered(value.substr(0, value.find(';')));
  type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
  type.erase(std::remove(type.begin(), type.end(), '\t'), type.end());
  return type;
}

std::string failureOf(const beast::error_code& ec) {
  if (ec == beast::error::timeout || ec == asio::error::timed_out) return "error: get: timeout";
  if (ec == http::error::body_limit) return "error: too large";
  if (ec == http::error::header_limit) return "error: get: bad answer";
  if (ec.category() == asio::error::get_ssl_category() || ec == asio::ssl::error::stream_truncated)
    return "error: get: tls";
  if (ec == asio::error::eof || ec == http::error::end_of_stream ||
      ec == http::error::partial_message || ec == asio::error::connection_reset)
    return "error: get: closed";
  return "error: get: bad answer";
}

// The request over an open stream (plain or TLS): the header is read and
// judged before the body is taken.
template <class Stream>
Hop talk(Stream& stream, asio::io_context& io, const WebAddress& at, const Ask& ask) {
  Hop hop;
  http::request<http::string_body> req{ask.verb, at.target, 11};
  req.set(http::field::host, at.hostHeader());
  req.set(http::field::accept, ask.accept);
  req.set(http::field::accept_encoding, "identity");
  req.set(http::field::connection, "close");
  if (ask.verb == http::verb::post) {
    req.set(http::field::content_type, "application/json");
    req.body() = ask.body;
  }
  req.prepare_payload();
  if (auto ec =
          await(io, [&](auto handler) { http::async_write(stream, req, std::move(handler)); })) {
    hop.error = failureOf(ec);
    return hop;
  }
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.header_limit(kMaxHeaderBytes);
  parser.body_limit(ask.cap);
  if (auto ec = await(io, [&](auto handler) {
        http::async_read_header(stream, buffer, parser, std::move(handler));
      })) {
    hop.error = failureOf(ec);
    return hop;
  }
  const auto& head = parser.get();
  const unsigned status = head.result_int();
  if (isRedirect(status) && head.count(http::field::location)) {
    hop.location = copyOf(head[http::field::location]);
    return hop;
  }
  if (status < 200 || status > 299) {
    hop.error = "error: status " + std::to_string(status);
    return hop;
  }
  // Only bodies as they are: the request asked for no compression.
  if (auto encoding = lowered(copyOf(head[http::field::content_encoding]));
      !encoding.empty() && encoding != "identity") {
    hop.error = "error: get: bad answer";
    return hop;
  }
  hop.contentType = copyOf(head[http::field::content_type]);
  if (ask.htmlOnly) {
    std::string type = mediaType(hop.contentType);
    if (type != "text/html" && type != "application/xhtml+xml") {
      hop.error = "error: not html";
      return hop;
    }
  }
  if (auto ec = await(io, [&](auto handler) {
        http::async_read(stream, buffer, parser, std::move(handler));
      })) {
    if (!(parser.is_done() && ec == asio::ssl::error::stream_truncated)) {
      hop.error = failureOf(ec);
      return hop;
    }
  }
  hop.body = std::move(parser.get().body());
  return hop;
}

// One request on a connection of its own through tor.
Hop exchange(const WebAddress& at, const Ask& ask, const std::string& isolation,
             Clock::time_point deadline) {
  Hop hop;
  const int port = socksPort();
  if (port <= 0) {
    hop.error = std::string(kNoTor);
    return hop;
  }
  const Clock::time_point connectBy = std::min(deadline, Clock::now() + currentTimes().connect);
  auto socks = vesk::tor::socksConnect(port, at.host, at.port, isolation, connectBy);
  if (!socks.fd.ok()) {
    // Tor answered but could not reach the host; or tor itself did not answer.
    if (socks.reply > 0)
      hop.error = "error: get: unreachable";
    else if (Clock::now() >= connectBy)
      hop.error = "error: get: timeout";
    else
      hop.error = std::string(kNoTor);
    return hop;
  }
  asio::io_context io;
  beast::tcp_stream tcp(io);
  beast::error_code ec;
  tcp.socket().assign(asio::ip::tcp::v4(), socks.fd.get(), ec);
  if (ec) {
    hop.error = "error: get: closed";
    return hop;
  }
  socks.fd.release();
  tcp.expires_at(deadline);
  if (!at.tls) return talk(tcp, io, at, ask);

  beast::ssl_stream<beast::tcp_stream> tls(std::move(tcp), tlsContext());
  if (!vesk::relay::tlsClientName(tls.native_handle(), at.host)) {
    hop.error = "error: get: tls";
    return hop;
  }
  beast::get_lowest_layer(tls).expires_at(deadline);
  if (auto failed = await(io, [&](auto handler) {
        tls.async_handshake(asio::ssl::stream_base::client, std::move(handler));
      })) {
    hop.error = failed == beast::error::timeout ? "error: get: timeout" : "error: get: tls";
    return hop;
  }
  return talk(tls, io, at, ask);
}

struct Fetched {
  std::string error;  // empty on success
  std::string contentType;
  std::string body;
};

Fetched fetch(std::string_view address, const Ask& ask) {
  auto at = parseWebAddress(address);
  if (!at) return {std::string(kBadAddress), {}, {}};
  const Clock::time_point deadline = Clock::now() + ask.whole;
  const std::string isolation = isolationFor(ask.lane);
  for (int hops = 0;; ++hops) {
    Hop hop = exchange(*at, ask, isolation, deadline);
    if (!hop.error.empty()) return {std::move(hop.error), {}, {}};
    if (hop.location.empty()) return {{}, std::move(hop.contentType), std::move(hop.body)};
    if (hops >= ask.redirects) return {"error: redirect", {}, {}};
    auto next = redirectTarget(*at, hop.location);
    if (!next) return {"error: redirect", {}, {}};
    at = std::move(next);
  }
}

bool plainText(std::string_view body) {
  return body.find('\0') == std::string_view::npos && validUtf8(body);
}

// A page's text as UTF-8: a Latin-1 charset is converted, anything else is
// read as UTF-8 with each malformed byte replaced (U+FFFD); NULs are dropped.
std::string pageText(std::string_view body, std::string_view contentType) {
  std::string type = lowered(contentType);
  std::string charset;
  if (auto at = type.find("charset="); at != std::string::npos) {
    charset = type.substr(at + 8);
    charset = charset.substr(0, charset.find_first_of("; \t"));
    charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
  }
  std::string out;
  out.reserve(body.size());
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "windows-1252" ||
      charset == "latin-1") {
    for (char c : body) {
      auto byte = static_cast<unsigned char>(c);
      if (byte == 0) continue;
      if (byte < 0x80) {
        out.push_back(c);
      } else {
        out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
      }
    }
    return out;
  }
  for (std::size_t i = 0; i < body.size();) {
    auto byte = static_cast<unsigned char>(body[i]);
    if (byte < 0x80) {
      if (byte != 0) out.push_back(body[i]);
      ++i;
      continue;
    }
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    std::string_view piece = body.substr(i, length);
    if (length > 1 && piece.size() == length && validUtf8(piece)) {
      out.append(piece);
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

Ask getAsk(Lane lane) {
  Ask ask;
  ask.lane = lane;
  ask.whole = currentTimes().whole;
  return ask;
}

// --- files ---

// An absolute path of a regular file, or of none yet in an existing folder;
// no "." or ".." steps, no control characters, not a link.
bool filePathFine(std::string_view path) {
  if (path.size() < 2 || path.size() > 4096 || path.front() != '/' || path.back() == '/')
    return false;
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  std::size_t start = 1;
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::string_view step = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (step.empty() || step == "." || step == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const std::string whole(path);
  struct stat st {};
  if (::lstat(whole.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  const std::string folder = whole.substr(0, std::max<std::size_t>(whole.rfind('/'), 1));
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// The bytes under `path`, through "<path>.<random>.tmp" and a rename.
bool replaceFile(const std::string& path, std::string_view bytes) {
  unsigned char tag[8];
  randombytes_buf(tag, sizeof tag);
  const std::string temp = path + "." + toHex(tag) + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool fine = writeAll(fd, bytes) && ::fsync(fd) == 0;
  fine = ::close(fd) == 0 && fine;
  if (!fine || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

void socksFrom(std::function<int()> port) {
  std::lock_guard lock(settingsMu);
  socksSource = std::move(port);
}

void webTimes(const WebTimes& given) {
  std::lock_guard lock(settingsMu);
  times = given;
}

std::string getJson(std::string_view address, Lane lane) {
  Ask ask = getAsk(lane);
  ask.accept = "application/json";
  Fetched got = fetch(address, ask);
  if (!got.error.empty()) return got.error;
  if (!plainText(got.body) || !Json::accept(got.body)) return "error: not json";
  return got.body;
}

std::string getStrict(std::string_view address) {
  Ask ask = getAsk(Lane::everyday);
  ask.accept = "text/html,application/xhtml+xml";
  ask.cap = kMaxPageBytes;
  ask.redirects = 0;
  ask.htmlOnly = true;
  Fetched got = fetch(address, ask);
  if (!got.error.empty()) return got.error;
  return pageText(got.body, got.contentType);
}

std::string getText(std::string_view address) {
  Ask ask = getAsk(Lane::everyday);
  ask.cap = kMaxUpdateBytes;
  Fetched got = fetch(address, ask);
  if (!got.error.empty()) return got.error;
  if (!plainText(got.body)) return "error: not text";
  return got.body;
}

std::string postJson(std::string_view address, std::string_view body, Lane lane) {
  if (body.size() > kMaxPostBytes) return "error: req: body too large";
  if (!validUtf8(body) || !Json::accept(body)) return "error: req: bad body";
  Ask ask = getAsk(lane);
  ask.verb = http::verb::post;
  ask.body = std::string(body);
  ask.accept = "application/json";
  // A post is not sent again somewhere else.
  ask.redirects = 0;
  Fetched got = fetch(address, ask);
  if (!got.error.empty()) return got.error;
  if (!plainText(got.body) || !Json::accept(got.body)) return "error: not json";
  return got.body;
}

std::string getFile(std::string_view address, std::string_view path) {
  if (!filePathFine(path)) return "error: req: bad path";
  Ask ask = getAsk(Lane::everyday);
  ask.cap = kMaxFileBytes;
  ask.whole = currentTimes().file;
  Fetched got = fetch(address, ask);
  if (!got.error.empty()) return got.error;
  if (got.body.empty()) return "error: empty answer";
  // The folder may have changed while the request ran.
  if (!filePathFine(path) || !replaceFile(std::string(path), got.body)) return "error: write";
  return "ok";
}

}  // namespace vesk::web
