// Exports of web requests over Tor (registry records, pages, the update
// file, GIFs, people search); not built yet. Registry records and people
// search come from handles/ when the relay side is built.
#include "export.h"
#include "result_text.h"

namespace {
char* notBuilt() { return vesk::notBuiltText("web"); }
}  // namespace

VESK_EXPORT char* VeskTorGetJSON(const char*) {
  return vesk::guarded([&]() -> char* {
    return notBuilt();
  });
}
VESK_EXPORT char* VeskDecoyTorGetJSON(const char*) {
  return vesk::guarded([&]() -> char* {
    return notBuilt();
  });
}
#ifndef VESK_HANDLES_IN_RELAY
VESK_EXPORT char* VeskOwnHandleGetJSON(const char*) {
  return vesk::guarded([&]() -> char* {
    return notBuilt();
  });
}
#endif
VESK_EXPORT char* VeskTorGetStrict(const char*) {
  return vesk::guarded([&]() -> char* {
    return notBuilt();
  });
}
VESK_EXPORT char* VeskUpdateGet(const char*) {
  return vesk::guarded([&]() -> char* {
    return notBuilt();
  });
}
VESK_EXPORT char* VeskGifPost(const char*, const char*) {
  return vesk::guarded([&]() -> char* {
    return notBuilt();
  });
}
VESK_EXPORT char* VeskGifGet(const char*) {
  return vesk::guarded([&]() -> char* {
    return notBuilt();
  });
}
VESK_EXPORT char* VeskGifGetFile(const char*, const char*) {
  return vesk::guarded([&]() -> char* {
    return notBuilt();
  });
}
#ifndef VESK_HANDLES_IN_RELAY
VESK_EXPORT char* VeskSearchPost(const char*, const char*) {
  return vesk::guarded([&]() -> char* {
    return notBuilt();
  });
}
#endif
VESK_EXPORT char* VeskDecoyTorPost(const char*, const char*) {
  return vesk::guarded([&]() -> char* {
    return notBuilt();
  });
}
