#include "core/native/chunk_keys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "core/util/secure_bytes.h"

namespace zenfa {

ChunkKeys::ChunkKeys(const NativeLibrary& engine)
    : open_(engine.function<KeyOpen>("VeskChunkKeyOpen")),
      drop_(engine.function<KeyDrop>("VeskChunkKeyDrop")),
      sealChunk(engine.function<Chunk>("VeskSealChunk")),
      openChunk(engine.function<Chunk>("VeskOpenChunk")) {}

std::int64_t ChunkKeys::take(std::span<const std::uint8_t> key) const {
    if (key.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::invalid_argument("chunk key too long");
    // At least one byte, so the engine is never handed a null pointer.
    SecureBytes copy(std::max<std::size_t>(key.size(), 1));
    if (!key.empty()) std::memcpy(copy.data(), key.data(), key.size());
    return open_(copy.data(), static_cast<std::int32_t>(key.size()));
}

void ChunkKeys::drop(std::int64_t handle) const {
    if (handle > 0) drop_(handle);
}

}  // namespace zenfa
