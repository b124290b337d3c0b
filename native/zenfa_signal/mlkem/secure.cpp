// Wiping and constant-time comparison and selection.
#include "mlkem/secure.h"

#include <sodium.h>

namespace zs::mlkem::detail {

namespace {
// Hides a value from the optimiser so that mask arithmetic is not turned back
// into a branch.
inline std::uint32_t opaque(std::uint32_t v) {
    __asm__ volatile("" : "+r"(v));
    return v;
}
}  // namespace

void wipe(void* data, std::size_t size) noexcept {
    if (size != 0) sodium_memzero(data, size);
}

std::uint8_t equalMask(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    if (a.size() != b.size()) return 0;  // sizes are public
    std::uint32_t diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= std::uint32_t{a[i]} ^ b[i];
    diff = opaque(diff);
    // diff is in [0, 255]: diff - 1 has its top bit set only when diff == 0.
    return static_cast<std::uint8_t>(0u - ((diff - 1) >> 31));
}

void select(std::span<std::uint8_t> out, std::span<const std::uint8_t> whenSet,
            std::span<const std::uint8_t> whenClear, std::uint8_t mask) noexcept {
    const std::uint8_t m = static_cast<std::uint8_t>(opaque(mask));
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(whenClear[i] ^ (m & (whenSet[i] ^ whenClear[i])));
    }
}

}  // namespace zs::mlkem::detail
