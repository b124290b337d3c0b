// Polynomial arithmetic, sampling and encodings for ML-KEM.
#include "mlkem/poly.h"

#include "mlkem/field.h"

namespace zs::mlkem::detail {

namespace {

constexpr std::uint32_t kZeta = 17;       // a primitive 256th root of unity mod q
constexpr std::uint16_t kInverse128 = 3303;  // 128^-1 mod q

constexpr unsigned bitReverse7(unsigned i) {
    unsigned r = 0;
    for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1u) << (6 - b);
    return r;
}

constexpr std::uint16_t power(std::uint32_t base, unsigned exponent) {
    std::uint32_t r = 1;
    for (unsigned e = 0; e < exponent; ++e) r = (r * base) % kQ;
    return static_cast<std::uint16_t>(r);
}

constexpr std::array<std::uint16_t, 128> makeZetas() {
    std::array<std::uint16_t, 128> t{};
    for (unsigned i = 0; i < 128; ++i) t[i] = power(kZeta, bitReverse7(i));
    return t;
}

constexpr std::array<std::uint16_t, 128> makeGammas() {
    std::array<std::uint16_t, 128> t{};
    for (unsigned i = 0; i < 128; ++i) t[i] = power(kZeta, 2 * bitReverse7(i) + 1);
    return t;
}

constexpr auto kZetaTable = makeZetas();
constexpr auto kGammaTable = makeGammas();
static_assert(kZetaTable[0] == 1 && kZetaTable[1] == 1729 && kZetaTable[127] == 2154);
static_assert(kGammaTable[0] == 17 && kGammaTable[1] == kQ - 17);
static_assert(mulq(128, kInverse128) == 1);

}  // namespace

const std::array<std::uint16_t, 128> kZetas = kZetaTable;
const std::array<std::uint16_t, 128> kGammas = kGammaTable;

void ntt(Poly& f) noexcept {
    auto& a = f.c;
    int k = 1;
    for (int len = 128; len >= 2; len /= 2) {
        for (int start = 0; start < kN; start += 2 * len) {
            const std::uint16_t zeta = kZetaTable[k++];
            for (int j = start; j < start + len; ++j) {
                const std::uint16_t t = mulq(zeta, a[j + len]);
                a[j + len] = subq(a[j], t);
                a[j] = addq(a[j], t);
            }
        }
    }
}

void inverseNtt(Poly& f) noexcept {
    auto& a = f.c;
    int k = 127;
    for (int len = 2; len <= 128; len *= 2) {
        for (int start = 0; start < kN; start += 2 * len) {
            const std::uint16_t zeta = kZetaTable[k--];
            for (int j = start; j < start + len; ++j) {
                const std::uint16_t t = a[j];
                a[j] = addq(t, a[j + len]);
                a[j + len] = mulq(zeta, subq(a[j + len], t));
            }
        }
    }
    for (auto& x : a) x = mulq(x, kInverse128);
}

void multiplyAccumulate(Poly& out, const Poly& f, const Poly& g) noexcept {
    for (int i = 0; i < 128; ++i) {
        const std::uint32_t a0 = f.c[2 * i], a1 = f.c[2 * i + 1];
        const std::uint32_t b0 = g.c[2 * i], b1 = g.c[2 * i + 1];
        // Each sum stays below 3 q^2 < 2^26, inside modq's range.
        const std::uint32_t c0 = out.c[2 * i] + a0 * b0 + std::uint32_t{modq(a1 * b1)} * kGammaTable[i];
        const std::uint32_t c1 = out.c[2 * i + 1] + a0 * b1 + a1 * b0;
        out.c[2 * i] = modq(c0);
        out.c[2 * i + 1] = modq(c1);
    }
}

void add(Poly& out, const Poly& f) noexcept {
    for (int i = 0; i < kN; ++i) out.c[i] = addq(out.c[i], f.c[i]);
}

void subtract(Poly& out, const Poly& f) noexcept {
    for (int i = 0; i < kN; ++i) out.c[i] = subq(out.c[i], f.c[i]);
}

void sampleCbd2(Poly& f, std::span<const std::uint8_t, 128> bytes) noexcept {
    // Four bytes give eight coefficients: each takes four bits, x = b0 + b1
    // and y = b2 + b3, and becomes x - y.
    for (int w = 0; w < 32; ++w) {
        const std::uint32_t t = std::uint32_t{bytes[4 * w]} | std::uint32_t{bytes[4 * w + 1]} << 8 |
                                std::uint32_t{bytes[4 * w + 2]} << 16 | std::uint32_t{bytes[4 * w + 3]} << 24;
        const std::uint32_t pairs = (t & 0x55555555u) + ((t >> 1) & 0x55555555u);
        for (int i = 0; i < 8; ++i) {
            const std::uint32_t x = (pairs >> (4 * i)) & 3u;
            const std::uint32_t y = (pairs >> (4 * i + 2)) & 3u;
            f.c[8 * w + i] = subtractQIfAbove(x + kQ - y);
        }
    }
}

int sampleUniform(Poly& f, int filled, std::span<const std::uint8_t> stream) noexcept {
    for (std::size_t pos = 0; filled < kN && pos + 3 <= stream.size(); pos += 3) {
        const std::uint16_t d1 = static_cast<std::uint16_t>(stream[pos] | (stream[pos + 1] & 0x0F) << 8);
        const std::uint16_t d2 = static_cast<std::uint16_t>(stream[pos + 1] >> 4 | stream[pos + 2] << 4);
        if (d1 < kQ) f.c[filled++] = d1;
        if (d2 < kQ && filled < kN) f.c[filled++] = d2;
    }
    return filled;
}

std::uint16_t compress(std::uint16_t x, int d) noexcept {
    // round(2^d x / q) mod 2^d = floor((2^d x + (q - 1) / 2) / q) mod 2^d, q odd.
    const std::uint32_t scaled = (std::uint32_t{x} << d) + (kQ - 1) / 2;
    return static_cast<std::uint16_t>(divq(scaled) & ((1u << d) - 1));
}

std::uint16_t decompress(std::uint16_t y, int d) noexcept {
    return static_cast<std::uint16_t>((std::uint32_t{y} * kQ + (1u << (d - 1))) >> d);
}

void compress(Poly& f, int d) noexcept {
    for (auto& x : f.c) x = compress(x, d);
}

void decompress(Poly& f, int d) noexcept {
    for (auto& x : f.c) x = decompress(x, d);
}

void byteEncode(std::span<std::uint8_t> out, const Poly& f, int d) noexcept {
    std::uint64_t buffer = 0;
    int bits = 0;
    std::size_t pos = 0;
    for (int i = 0; i < kN; ++i) {
        buffer |= std::uint64_t{f.c[i]} << bits;
        bits += d;
        while (bits >= 8) {
            out[pos++] = static_cast<std::uint8_t>(buffer);
            buffer >>= 8;
            bits -= 8;
        }
    }
}

void byteDecode(Poly& f, std::span<const std::uint8_t> in, int d) noexcept {
    const std::uint64_t mask = (std::uint64_t{1} << d) - 1;
    std::uint64_t buffer = 0;
    int bits = 0;
    std::size_t pos = 0;
    for (int i = 0; i < kN; ++i) {
        while (bits < d) {
            buffer |= std::uint64_t{in[pos++]} << bits;
            bits += 8;
        }
        const std::uint16_t value = static_cast<std::uint16_t>(buffer & mask);
        f.c[i] = d == 12 ? subtractQIfAbove(value) : value;  // 4095 - q < q: one step suffices
        buffer >>= d;
        bits -= d;
    }
}

bool allBelowQ(std::span<const std::uint8_t, kPolyBytes> encoded) noexcept {
    std::uint32_t tooLarge = 0;
    for (std::size_t i = 0; i < kPolyBytes; i += 3) {
        const std::uint32_t d1 = encoded[i] | (encoded[i + 1] & 0x0Fu) << 8;
        const std::uint32_t d2 = encoded[i + 1] >> 4 | std::uint32_t{encoded[i + 2]} << 4;
        tooLarge |= ((kQ - 1 - d1) | (kQ - 1 - d2)) >> 31;
    }
    return tooLarge == 0;
}

}  // namespace zs::mlkem::detail
