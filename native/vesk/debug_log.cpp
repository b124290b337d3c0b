// One short line per note; a lock keeps lines from interleaving.
#include "debug_log.h"

#include <cstdio>
#include <mutex>

#include "engine_flags.h"

namespace vesk {

void debugNote(std::string_view area, std::string_view text) {
  if (!debugLogging()) return;
  static std::mutex lock;
  std::lock_guard guard(lock);
  std::fprintf(stderr, "vesk: %.*s: %.*s\n", static_cast<int>(area.size()), area.data(),
               static_cast<int>(text.size()), text.data());
}

}  // namespace vesk
