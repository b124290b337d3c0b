// Fuzz target for the reader of web request addresses and redirect
// locations, which come from outside (pasted links, a host's answers). Any
// refusal is fine; a crash is not, and neither is an accepted address that
// could smuggle anything into a request line or a Host header, that reads
// differently when written out again, or that goes to the open web over
// plain http.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/web_address.h"

namespace {

using vesk::web::WebAddress;

void check(const WebAddress& at) {
  if (at.host.empty() || at.target.empty() || at.target.front() != '/' || at.port == 0)
    std::abort();
  if (!at.tls && !at.onion) std::abort();
  for (char c : at.host) {
    bool fine =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
    if (!fine) std::abort();
  }
  for (char c : at.target) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '#' || c == '\\') std::abort();
  }
  auto again = vesk::web::parseWebAddress(at.text());
  if (!again || again->host != at.host || again->port != at.port || again->target != at.target ||
      again->tls != at.tls || again->onion != at.onion)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto at = vesk::web::parseWebAddress(text)) check(*at);
  static const WebAddress from = *vesk::web::parseWebAddress("https://example.com/dir/page?q=1");
  if (auto to = vesk::web::redirectTarget(from, text)) {
    check(*to);
    if (!to->tls) std::abort();
  }
  return 0;
}
