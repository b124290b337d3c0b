// Memory figures from the C library's allocator statistics.
#include "mem_stats.h"

#include <malloc.h>

#include "chunk_keys.h"
#include "identity_store.h"

namespace vesk {

std::string memStatsJson() {
  struct mallinfo2 info = mallinfo2();
  return "{\"heapAlloc\":" + std::to_string(info.uordblks + info.hblkhd) +
         ",\"heapSys\":" + std::to_string(info.arena + info.hblkhd) +
         ",\"identities\":" + std::to_string(identityCount()) +
         ",\"chunkKeys\":" + std::to_string(chunkKeyCount()) + "}";
}

}  // namespace vesk
