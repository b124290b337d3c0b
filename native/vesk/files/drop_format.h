// What the engine and a drop host agree on: chunk sizes, the padded chunk
// count, the sealed chunk layout and the shape of ids, tokens and owner
// secrets. Used by the engine's file exports and by the drop host.
//
// A drop is a file cut into chunks of 65,536 bytes, zero-filled up to a
// padded count of chunks (at most four significant binary digits), each
// chunk sealed with XChaCha20-Poly1305 under the drop's own random key. The
// host stores and serves sealed chunks only; it learns the padded count and
// nothing else of the file.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk::files {

inline constexpr std::uint64_t kChunkBytes = 65'536;
inline constexpr std::uint64_t kSealTag = 16;  // Poly1305 tag after each chunk
inline constexpr std::uint64_t kSealedChunkBytes = kChunkBytes + kSealTag;
inline constexpr std::uint64_t kMaxFileBytes = 52'428'800;
inline constexpr std::uint64_t kKeepSeconds = 7 * 24 * 3600;
inline constexpr std::size_t kMaxTokens = 1'024;

// Counts up to 16 stay; a larger count is rounded up to a multiple of
// 2^(bits - 4), so that it keeps at most four significant binary digits.
inline std::uint64_t padChunks(std::uint64_t n) {
  if (n <= 16) return n;
  int bits = 0;
  for (std::uint64_t v = n; v; v >>= 1) ++bits;
  std::uint64_t step = std::uint64_t{1} << (bits - 4);
  return (n + step - 1) / step * step;
}

inline std::uint64_t chunksOfSize(std::uint64_t size) { return (size + kChunkBytes - 1) / kChunkBytes; }

// The largest padded count a host takes (that of a 50 MiB file).
inline std::uint64_t maxChunks() { return padChunks(chunksOfSize(kMaxFileBytes)); }

inline bool isLowerHex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}
// Drop ids are 32 lower-case hex digits; tokens, owner secrets, keys and sums 64.
inline bool isDropId(std::string_view text) { return isLowerHex(text, 32); }
inline bool isHex64(std::string_view text) { return isLowerHex(text, 64); }

}  // namespace vesk::files
