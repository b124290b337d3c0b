// Chunk keys: 32-byte keys kept behind numeric handles that seal and open
// one chunk at a time with XChaCha20-Poly1305.
//
// The 24-byte nonce is the chunk counter (8 bytes little-endian), the kind
// byte and 15 zero bytes, so a chunk opens only with the handle's key, its
// own counter and its own kind. A sealed chunk is 16 bytes longer than its
// plain chunk. Handles start at 1, are never reused, and stay valid until
// dropped; every function is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

inline constexpr std::int32_t kChunkKeyBytes = 32;
inline constexpr std::int32_t kChunkTagBytes = 16;

// A handle of 1 or more, or 0 when the key is refused (null or not 32 bytes).
std::int64_t openChunkKey(const std::uint8_t* key, std::int32_t length);

// Forgets the handle and wipes its key; unknown handles do nothing.
void dropChunkKey(std::int64_t handle);

// Bytes written to out (length + 16), or -1 on failure (unknown handle,
// negative length, null buffers). out may be in itself (in place).
std::int32_t sealChunk(std::int64_t handle, std::uint64_t counter, std::uint8_t kind,
                       const std::uint8_t* in, std::int32_t length, std::uint8_t* out);

// Bytes written to out (length - 16), or -1 when the chunk does not open
// with that handle, counter and kind (nothing is written then). out may be
// null only for an empty chunk (length 16).
std::int32_t openChunk(std::int64_t handle, std::uint64_t counter, std::uint8_t kind,
                       const std::uint8_t* in, std::int32_t length, std::uint8_t* out);

std::size_t chunkKeyCount();

}  // namespace vesk
