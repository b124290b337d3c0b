// Exports of web requests over tor (JSON records, link preview pages, the
// update file, GIF lists and files, posts to the relay service): thin C
// wrappers around the web client in web/. Every request goes through the
// engine's own tor, whatever the send mode; while tor is not up they answer
// "error: tor client not ready". The handle build brings its own record
// fetch and people search (handles/).
#include <string>
#include <string_view>

#include "export.h"
#include "result_text.h"
#include "tor/tor_route.h"
#include "web/web_client.h"

namespace {

using vesk::web::Lane;

std::string_view text(const char* value) {
  return value ? std::string_view(value) : std::string_view();
}

void routed() {
  static const bool once = [] {
    vesk::web::socksFrom([] { return vesk::tor::routeSocksPort(); });
    return true;
  }();
  (void)once;
}

char* answer(const std::string& value) { return vesk::resultText(value); }

}  // namespace

VESK_EXPORT char* VeskTorGetJSON(const char* address) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::web::getJson(text(address), Lane::everyday));
  });
}
VESK_EXPORT char* VeskDecoyTorGetJSON(const char* address) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::web::getJson(text(address), Lane::quiet));
  });
}
#ifndef VESK_HANDLES_IN_RELAY
VESK_EXPORT char* VeskOwnHandleGetJSON(const char* address) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::web::getJson(text(address), Lane::everyday));
  });
}
#endif
VESK_EXPORT char* VeskTorGetStrict(const char* address) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::web::getStrict(text(address)));
  });
}
VESK_EXPORT char* VeskUpdateGet(const char* address) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::web::getText(text(address)));
  });
}
VESK_EXPORT char* VeskGifPost(const char* address, const char* body) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::web::postJson(text(address), text(body), Lane::everyday));
  });
}
VESK_EXPORT char* VeskGifGet(const char* address) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::web::getJson(text(address), Lane::everyday));
  });
}
VESK_EXPORT char* VeskGifGetFile(const char* address, const char* path) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::web::getFile(text(address), text(path)));
  });
}
#ifndef VESK_HANDLES_IN_RELAY
VESK_EXPORT char* VeskSearchPost(const char* address, const char* body) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::web::postJson(text(address), text(body), Lane::everyday));
  });
}
#endif
VESK_EXPORT char* VeskDecoyTorPost(const char* address, const char* body) {
  return vesk::guarded([&]() -> char* {
    routed();
    return answer(vesk::web::postJson(text(address), text(body), Lane::quiet));
  });
}
