// Helpers for secret data: wiping, and comparison and selection whose timing
// and memory access do not depend on the bytes involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zs::mlkem::detail {

// Zero-fills memory in a way the compiler may not drop.
void wipe(void* data, std::size_t size) noexcept;

// 0xFF when a and b hold the same bytes, else 0x00; always reads all of both.
std::uint8_t equalMask(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

// out = mask ? whenSet : whenClear, byte by byte, for mask 0x00 or 0xFF.
void select(std::span<std::uint8_t> out, std::span<const std::uint8_t> whenSet,
            std::span<const std::uint8_t> whenClear, std::uint8_t mask) noexcept;

// A value that is wiped when it goes out of scope, on every path.
template <typename T>
struct Scrubbed {
    T value{};
    Scrubbed() = default;
    Scrubbed(const Scrubbed&) = delete;
    Scrubbed& operator=(const Scrubbed&) = delete;
    ~Scrubbed() { wipe(&value, sizeof value); }
};

}  // namespace zs::mlkem::detail
