// Polynomials of R_q = Z_q[X]/(X^256 + 1): the number-theoretic transform,
// multiplication in the transformed domain, noise and uniform sampling,
// compression and the bit-packed byte encodings. Coefficients are always kept
// fully reduced, in [0, q).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "mlkem/params.h"

namespace zs::mlkem::detail {

struct Poly {
    std::array<std::uint16_t, kN> c{};
};

struct PolyVec {
    std::array<Poly, kK> p{};
};

// zeta^BitRev7(i) and zeta^(2 BitRev7(i) + 1) for i < 128, zeta = 17.
extern const std::array<std::uint16_t, 128> kZetas;
extern const std::array<std::uint16_t, 128> kGammas;

void ntt(Poly& f) noexcept;
void inverseNtt(Poly& f) noexcept;

// out += f * g, both in the transformed domain.
void multiplyAccumulate(Poly& out, const Poly& f, const Poly& g) noexcept;

void add(Poly& out, const Poly& f) noexcept;       // out += f
void subtract(Poly& out, const Poly& f) noexcept;  // out -= f

// Centred binomial noise with eta = 2 from 128 uniform bytes.
void sampleCbd2(Poly& f, std::span<const std::uint8_t, 128> bytes) noexcept;

// Rejection sampling of 12-bit candidates from a byte stream. Returns how
// many coefficients are filled so far (starting from `filled`); the stream is
// public, so the loop may depend on it.
int sampleUniform(Poly& f, int filled, std::span<const std::uint8_t> stream) noexcept;

// Compress_d / Decompress_d on one coefficient, 1 <= d <= 11.
std::uint16_t compress(std::uint16_t x, int d) noexcept;
std::uint16_t decompress(std::uint16_t y, int d) noexcept;
void compress(Poly& f, int d) noexcept;
void decompress(Poly& f, int d) noexcept;

// ByteEncode_d / ByteDecode_d: 32 * d bytes per polynomial, values packed
// little-endian, least significant bit first. Decoding with d = 12 reduces
// each value modulo q.
void byteEncode(std::span<std::uint8_t> out, const Poly& f, int d) noexcept;
void byteDecode(Poly& f, std::span<const std::uint8_t> in, int d) noexcept;

// True when every 12-bit value of an encoded polynomial is below q.
bool allBelowQ(std::span<const std::uint8_t, kPolyBytes> encoded) noexcept;

}  // namespace zs::mlkem::detail
