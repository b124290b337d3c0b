// Exports of public handles (not built yet) and, when the relay side is left
// out of the library, of pairing codes, which then say they are not built.
#include <cstdint>

#include "export.h"
#include "result_text.h"

#ifndef VESK_HANDLES_IN_RELAY
namespace {
char* handlesNotBuilt() { return vesk::notBuiltText("handles"); }
}  // namespace
#endif

#ifndef VESK_PAIRING_IN_RELAY
namespace {
char* pairingNotBuilt() { return vesk::notBuiltText("pairing"); }
}  // namespace

VESK_EXPORT char* VeskPairShare(const char*) {
  return vesk::guarded([&]() -> char* {
    return pairingNotBuilt();
  });
}
VESK_EXPORT char* VeskPairJoin(const char*, const char*) {
  return vesk::guarded([&]() -> char* {
    return pairingNotBuilt();
  });
}
VESK_EXPORT char* VeskPairStep(std::int64_t) {
  return vesk::guarded([&]() -> char* {
    return pairingNotBuilt();
  });
}
VESK_EXPORT char* VeskPairCancel(std::int64_t) {
  return vesk::guarded([&]() -> char* {
    return pairingNotBuilt();
  });
}
VESK_EXPORT char* VeskPairSeed(std::int32_t, const char*, const char*) {
  return vesk::guarded([&]() -> char* {
    return pairingNotBuilt();
  });
}
VESK_EXPORT char* VeskDecoyPairLook(const char*) {
  return vesk::guarded([&]() -> char* {
    return pairingNotBuilt();
  });
}
#endif

#ifndef VESK_HANDLES_IN_RELAY
VESK_EXPORT char* VeskHandleClaim(const char*, const char*, const char*) {
  return vesk::guarded([&]() -> char* {
    return handlesNotBuilt();
  });
}
VESK_EXPORT char* VeskHandleRelease(const char*) {
  return vesk::guarded([&]() -> char* {
    return handlesNotBuilt();
  });
}
VESK_EXPORT char* VeskHandleCheck(const char*) {
  return vesk::guarded([&]() -> char* {
    return handlesNotBuilt();
  });
}
VESK_EXPORT char* VeskDecoyHandleCheck(const char*) {
  return vesk::guarded([&]() -> char* {
    return handlesNotBuilt();
  });
}
VESK_EXPORT char* VeskHandleListing(const char*, const char*, const char*) {
  return vesk::guarded([&]() -> char* {
    return handlesNotBuilt();
  });
}
#endif
