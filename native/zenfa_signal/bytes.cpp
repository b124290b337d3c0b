// Wiping, constant-time comparison and the integer writers.
#include "bytes.h"

#include <sodium.h>

namespace zs {

void wipe(void* data, std::size_t size) noexcept {
  if (data != nullptr && size > 0) sodium_memzero(data, size);
}

bool sameSecret(View a, View b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void putU32Le(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

void putU64Le(Bytes& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

std::uint32_t readU32Be(View view, std::size_t at) {
  return std::uint32_t(view[at]) << 24 | std::uint32_t(view[at + 1]) << 16 |
         std::uint32_t(view[at + 2]) << 8 | std::uint32_t(view[at + 3]);
}

}  // namespace zs
