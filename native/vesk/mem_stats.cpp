// Memory figures from the allocator's own statistics.
//
// Under AddressSanitizer the C library's allocator is not the one in use
// (and mallinfo2 then walks arenas that were never set up), so the
// sanitizer's allocator is asked instead.
#include "mem_stats.h"

#include <cstddef>

#include "chunk_keys.h"
#include "identity_store.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator figures (its header is not always there).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" std::size_t __sanitizer_get_heap_size();
#else
#include <malloc.h>
#endif

namespace vesk {
namespace {

struct HeapFigures {
  std::size_t inUse = 0;
  std::size_t fromSystem = 0;
};

HeapFigures heapFigures() {
#if defined(__SANITIZE_ADDRESS__)
  return {__sanitizer_get_current_allocated_bytes(), __sanitizer_get_heap_size()};
#else
  struct mallinfo2 info = mallinfo2();
  return {info.uordblks + info.hblkhd, info.arena + info.hblkhd};
#endif
}

}  // namespace

std::string memStatsJson() {
  HeapFigures heap = heapFigures();
  return "{\"heapAlloc\":" + std::to_string(heap.inUse) +
         ",\"heapSys\":" + std::to_string(heap.fromSystem) +
         ",\"identities\":" + std::to_string(identityCount()) +
         ",\"chunkKeys\":" + std::to_string(chunkKeyCount()) + "}";
}

}  // namespace vesk
