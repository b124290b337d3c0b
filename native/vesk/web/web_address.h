// Addresses of the engine's web requests. They come from outside (a link
// pasted into a chat, a service's redirect), so they are read strictly and
// only ever become a host name for tor and the target of one HTTP request:
// never a command, a file name or a log line.
//
// Accepted: "https://" for any public host; "http://" only for an onion
// host (tor encrypts the whole way). Refused: userinfo ("@" before the
// host), control characters, blanks and backslashes anywhere, a malformed
// port or escape, hosts that are not plain DNS names or public IP literals
// ("localhost", private, loopback and link-local addresses, tor's ".exit"
// and ".noconnect" names), and anything over 8 KiB. A fragment is dropped;
// non-ASCII letters of the path and query are percent-encoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::web {

inline constexpr std::size_t kMaxAddressBytes = 8 * 1024;

struct WebAddress {
  bool tls = true;
  std::string host;  // lower case; an IPv6 literal without its brackets
  std::uint16_t port = 443;
  std::string target;  // path and query as sent, beginning with "/"
  bool onion = false;

  // The value of the Host header: the host, and the port when it is not the scheme's own.
  std::string hostHeader() const;
  // The address written out again in its normal form.
  std::string text() const;
};

std::optional<WebAddress> parseWebAddress(std::string_view address);

// Where a redirect's Location leads from `from`: an absolute address, one
// without a scheme ("//host/..."), an absolute path or a relative one. The
// result passes the same rules, and an https address never leads to plain
// http.
std::optional<WebAddress> redirectTarget(const WebAddress& from, std::string_view location);

}  // namespace vesk::web
