// The engine's memory figures as a JSON object.
#pragma once

#include <string>

namespace vesk {

// {"heapAlloc": bytes in use, "heapSys": bytes taken from the system,
//  "identities": n, "chunkKeys": n}
std::string memStatsJson();

}  // namespace vesk
