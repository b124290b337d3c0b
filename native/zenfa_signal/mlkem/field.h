// Arithmetic modulo q = 3329 without branches or secret-dependent memory
// access: reductions are multiply-and-shift, conditional steps are masks.
#pragma once

#include <cstdint>

#include "mlkem/params.h"

namespace zs::mlkem::detail {

// floor(x / q) for every x < 2^26: with m = ceil(2^38 / q) the rounding error
// of m * q - 2^38 is below 2^12, which keeps the quotient exact on that range
// (multiplication by a rounded-up reciprocal). 2^26 covers six products of
// two reduced coefficients.
inline constexpr int kDivShift = 38;
inline constexpr std::uint64_t kDivMultiplier = ((std::uint64_t{1} << kDivShift) + kQ - 1) / kQ;
inline constexpr std::uint32_t kReduceLimit = std::uint32_t{1} << 26;

constexpr std::uint32_t divq(std::uint32_t x) {
    return static_cast<std::uint32_t>((std::uint64_t{x} * kDivMultiplier) >> kDivShift);
}

// x mod q for x < 2^26.
constexpr std::uint16_t modq(std::uint32_t x) {
    return static_cast<std::uint16_t>(x - kQ * divq(x));
}

// x - q when x >= q, for x < 2q.
constexpr std::uint16_t subtractQIfAbove(std::uint32_t x) {
    std::uint32_t r = x - kQ;
    r += (0u - (r >> 31)) & kQ;  // the top bit is set exactly when x < q
    return static_cast<std::uint16_t>(r);
}

constexpr std::uint16_t addq(std::uint16_t a, std::uint16_t b) {
    return subtractQIfAbove(std::uint32_t{a} + b);
}

constexpr std::uint16_t subq(std::uint16_t a, std::uint16_t b) {
    return subtractQIfAbove(std::uint32_t{a} + kQ - b);
}

constexpr std::uint16_t mulq(std::uint16_t a, std::uint16_t b) {
    return modq(std::uint32_t{a} * b);
}

}  // namespace zs::mlkem::detail
