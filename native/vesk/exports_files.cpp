// Exports of file drops: thin C wrappers around the drop client in files/.
// The hosts come from VeskFileInit, as the relays come from VeskNostrInit;
// the route follows the engine's send mode and its tor.
#include <string>
#include <string_view>

#include "drop_client.h"
#include "export.h"
#include "result_text.h"
#include "tor/tor_route.h"

extern "C" char* VeskTransportMode();

namespace {

std::string_view text(const char* value) { return value ? std::string_view(value) : std::string_view(); }

// Only "balanced" and "fast" go straight; "private", and a mode that cannot
// be read, go through tor.
vesk::files::Route currentRoute() {
  std::string mode;
  if (char* answer = VeskTransportMode()) {
    mode = answer;
    vesk::releaseResult(answer);
  }
  return {mode != "balanced" && mode != "fast", vesk::tor::routeSocksPort()};
}

void routed() {
  static const bool once = [] {
    vesk::files::routeFrom(currentRoute);
    return true;
  }();
  (void)once;
}

char* answer(const std::string& value) { return vesk::resultText(value); }

}  // namespace

VESK_EXPORT char* VeskFileInit(const char* hosts) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::files::setHosts(text(hosts)));
  });
}
VESK_EXPORT char* VeskFileSend(const char* job) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::files::send(text(job)));
  });
}
VESK_EXPORT char* VeskFileFetch(const char* job) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::files::fetch(text(job)));
  });
}
VESK_EXPORT char* VeskFileGot(const char* host, const char* id, const char* token) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::files::got(text(host), text(id), text(token)));
  });
}
VESK_EXPORT char* VeskFileDrop(const char* job) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::files::takeBack(text(job)));
  });
}
VESK_EXPORT char* VeskFileValues(const char* job) {
  return vesk::guarded([&]() -> char* {
    return answer(vesk::files::values(text(job)));
  });
}
VESK_EXPORT char* VeskFileProgress(const char* key) {
  return vesk::guarded([&]() -> char* {
    return answer(vesk::files::progress(text(key)));
  });
}
VESK_EXPORT char* VeskFileCancel(const char* key) {
  return vesk::guarded([&]() -> char* {
    vesk::files::cancel(text(key));
    return answer("ok");
  });
}
