#include "web/web_address.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>

#include "tor/tor_wire.h"
#include "utf8.h"

namespace vesk::web {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A public IPv4 address: not "this network", private, shared, loopback,
// link-local, benchmark, multicast or reserved.
bool publicV4(const std::uint8_t* a) {
  if (a[0] == 0 || a[0] == 10 || a[0] == 127 || a[0] >= 224) return false;
  if (a[0] == 100 && (a[1] & 0xC0) == 64) return false;
  if (a[0] == 169 && a[1] == 254) return false;
  if (a[0] == 172 && (a[1] & 0xF0) == 16) return false;
  if (a[0] == 192 && a[1] == 168) return false;
  if (a[0] == 192 && a[1] == 0 && (a[2] == 0 || a[2] == 2)) return false;
  if (a[0] == 198 && (a[1] == 18 || a[1] == 19)) return false;
  return true;
}

bool publicV6(const std::uint8_t* a) {
  static constexpr std::array<std::uint8_t, 10> zeros{};
  if (std::memcmp(a, zeros.data(), zeros.size()) == 0) {
    // ::, ::1, IPv4-compatible and IPv4-mapped forms: judged by their IPv4 part.
    if (a[10] == 0xFF && a[11] == 0xFF) return publicV4(a + 12);
    return false;
  }
  if (a[0] == 0xFF) return false;                                                  // multicast
  if ((a[0] & 0xFE) == 0xFC) return false;                                         // unique local
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return false;                         // link-local
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0D && a[3] == 0xB8) return false;  // documentation
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xFF && a[3] == 0x9B)
    return publicV4(a + 12);  // NAT64
  return true;
}

// A DNS name of labels of a-z, 0-9 and "-" (not at either end of a label).
bool dnsName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = host.find('.', start);
    std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (char c : label) {
      if (!((c >= 'a' && c <= 'z') || isDigit(c) || c == '-')) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// The host part of an authority, judged and lower-cased; the scheme decides
// only later whether an onion host is needed.
std::optional<std::string> hostOf(std::string_view text, bool& onion) {
  onion = false;
  std::string host;
  host.reserve(text.size());
  for (char c : text) host.push_back(lower(c));
  std::array<std::uint8_t, 16> raw{};
  if (host.find(':') != std::string::npos) {
    if (::inet_pton(AF_INET6, host.c_str(), raw.data()) != 1 || !publicV6(raw.data()))
      return std::nullopt;
    return host;
  }
  if (!dnsName(host)) return std::nullopt;
  // A last label of digits only is an IPv4 address or nothing (no "2130706433").
  std::string_view last =
      std::string_view(host).substr(host.rfind('.') == std::string::npos ? 0 : host.rfind('.') + 1);
  bool numeric = true;
  for (char c : last) numeric = numeric && isDigit(c);
  if (numeric) {
    if (::inet_pton(AF_INET, host.c_str(), raw.data()) != 1 || !publicV4(raw.data()))
      return std::nullopt;
    return host;
  }
  if (host == "localhost" || endsWith(host, ".localhost") || endsWith(host, ".exit") ||
      host == "exit" || endsWith(host, ".noconnect") || host == "noconnect")
    return std::nullopt;
  if (host == "onion") return std::nullopt;
  if (endsWith(host, ".onion")) {
    // A version 3 onion address, with any names in front of it.
    std::string_view service = host;
    std::string_view name = service.substr(0, service.size() - 6);
    if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
      service = service.substr(dot + 1);
    if (!vesk::tor::onionAddressOk(service)) return std::nullopt;
    onion = true;
  }
  return host;
}

// The path and query as sent: letters outside ASCII percent-encoded, a few
// ASCII marks that URIs do not allow too; a "%" must start an escape.
std::optional<std::string> targetOf(std::string_view rest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string target;
  if (rest.empty() || rest.front() == '?') target = "/";
  target.reserve(rest.size() + 1);
  for (std::size_t i = 0; i < rest.size(); ++i) {
    auto byte = static_cast<unsigned char>(rest[i]);
    if (byte == '%') {
      if (i + 2 >= rest.size() || !isHexDigit(rest[i + 1]) || !isHexDigit(rest[i + 2]))
        return std::nullopt;
      target.push_back('%');
      continue;
    }
    if (byte >= 0x80 || byte == '"' || byte == '<' || byte == '>' || byte == '`' || byte == '{' ||
        byte == '}' || byte == '|' || byte == '^') {
      target.push_back('%');
      target.push_back(kHex[byte >> 4]);
      target.push_back(kHex[byte & 0x0F]);
      continue;
    }
    target.push_back(static_cast<char>(byte));
  }
  if (target.size() > kMaxAddressBytes) return std::nullopt;
  return target;
}

}  // namespace

std::string WebAddress::hostHeader() const {
  std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != (tls ? 443 : 80)) out += ":" + std::to_string(port);
  return out;
}

std::string WebAddress::text() const {
  return std::string(tls ? "https://" : "http://") + hostHeader() + target;
}

std::optional<WebAddress> parseWebAddress(std::string_view address) {
  if (address.empty() || address.size() > kMaxAddressBytes || !validUtf8(address))
    return std::nullopt;
  for (char c : address) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '\\') return std::nullopt;
  }
  WebAddress at;
  std::size_t colon = address.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  std::string scheme;
  for (char c : address.substr(0, colon)) scheme.push_back(lower(c));
  if (scheme == "https") {
    at.tls = true;
    at.port = 443;
  } else if (scheme == "http") {
    at.tls = false;
    at.port = 80;
  } else {
    return std::nullopt;
  }
  std::string_view rest = address.substr(colon + 3);
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos)
    rest = rest.substr(0, hash);
  std::size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (authority.empty() || authority.find_first_of("@%") != std::string_view::npos)
    return std::nullopt;

  std::string_view hostText, portText;
  bool portGiven = false;
  if (authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    hostText = authority.substr(1, close - 1);
    if (hostText.find(':') == std::string_view::npos) return std::nullopt;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
      portGiven = true;
    }
  } else {
    std::size_t split = authority.find(':');
    hostText = authority.substr(0, split);
    if (split != std::string_view::npos) {
      portText = authority.substr(split + 1);
      portGiven = true;
    }
    if (hostText.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  }
  if (portGiven) {
    if (portText.empty() || portText.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : portText) {
      if (!isDigit(c)) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    at.port = static_cast<std::uint16_t>(value);
  }
  auto host = hostOf(hostText, at.onion);
  if (!host) return std::nullopt;
  at.host = std::move(*host);
  // Plain http only where tor carries it end to end.
  if (!at.tls && !at.onion) return std::nullopt;
  auto target = targetOf(rest);
  if (!target) return std::nullopt;
  at.target = std::move(*target);
  return at;
}

std::optional<WebAddress> redirectTarget(const WebAddress& from, std::string_view location) {
  if (location.empty() || location.size() > kMaxAddressBytes) return std::nullopt;
  std::optional<WebAddress> to;
  const std::string scheme = from.tls ? "https:" : "http:";
  if (location.find("://") != std::string_view::npos &&
      location.find("://") < location.find_first_of("/?#")) {
    to = parseWebAddress(location);
  } else if (location.substr(0, 2) == "//") {
    to = parseWebAddress(scheme + std::string(location));
  } else if (location.front() == '/') {
    to = parseWebAddress(scheme + "//" + from.hostHeader() + std::string(location));
  } else {
    // Relative to the folder of the current path (its query left out).
    std::string path = from.target.substr(0, from.target.find('?'));
    path = path.substr(0, path.rfind('/') + 1);
    to = parseWebAddress(scheme + "//" + from.hostHeader() + path + std::string(location));
  }
  if (!to || (from.tls && !to->tls)) return std::nullopt;
  return to;
}

}  // namespace vesk::web
