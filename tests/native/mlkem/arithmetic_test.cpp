// The arithmetic under ML-KEM over whole input ranges: reduction, rounding,
// the transform against schoolbook multiplication, the encodings and the
// noise sampler, plus the constant-time helpers.
#include <gtest/gtest.h>
#include <sodium.h>

#include "mlkem/field.h"
#include "mlkem/poly.h"
#include "mlkem/secure.h"

namespace zs::mlkem::detail {
namespace {

Poly randomPoly() {
    Poly f;
    for (auto& x : f.c) x = static_cast<std::uint16_t>(randombytes_uniform(kQ));
    return f;
}

// f * g in Z_q[X]/(X^256 + 1) the long way.
Poly schoolbookProduct(const Poly& f, const Poly& g) {
    std::array<std::int64_t, kN> acc{};
    for (int i = 0; i < kN; ++i) {
        for (int j = 0; j < kN; ++j) {
            const std::int64_t p = std::int64_t{f.c[i]} * g.c[j];
            if (i + j < kN) acc[i + j] += p; else acc[i + j - kN] -= p;
        }
    }
    Poly out;
    for (int i = 0; i < kN; ++i) out.c[i] = static_cast<std::uint16_t>(((acc[i] % kQ) + kQ) % kQ);
    return out;
}

TEST(MlKemArithmetic, ReductionIsExactOverItsWholeRange) {
    for (std::uint32_t x = 0; x < kReduceLimit; ++x) {
        if (modq(x) != x % kQ) FAIL() << "modq(" << x << ")";
    }
    for (std::uint32_t x = 0; x < 2 * kQ; ++x) ASSERT_EQ(subtractQIfAbove(x), x % kQ);
}

TEST(MlKemArithmetic, CompressionRoundsToNearest) {
    for (int d : {1, 5, 11}) {
        SCOPED_TRACE(d);
        // Decompress then compress is the identity on d-bit values.
        for (std::uint16_t y = 0; y < (1u << d); ++y) ASSERT_EQ(compress(decompress(y, d), d), y);
        // Compress then decompress moves a value by at most round(q / 2^(d+1)).
        const int bound = static_cast<int>((kQ + (1u << d)) >> (d + 1));
        for (std::uint16_t x = 0; x < kQ; ++x) {
            const std::uint16_t back = decompress(compress(x, d), d);
            ASSERT_LT(back, kQ);
            int distance = std::abs(int{back} - int{x});
            distance = std::min(distance, static_cast<int>(kQ) - distance);
            ASSERT_LE(distance, bound) << x;
        }
    }
    // Values just below q round up to 2^d, which wraps to 0.
    EXPECT_EQ(compress(kQ - 1, 1), 0);
    EXPECT_EQ(compress(kQ / 2, 1), 1);
}

TEST(MlKemArithmetic, TransformMultipliesInTheRing) {
    for (int round = 0; round < 3; ++round) {
        const Poly f = randomPoly(), g = randomPoly();
        Poly fHat = f, gHat = g, product;
        ntt(fHat);
        ntt(gHat);
        multiplyAccumulate(product, fHat, gHat);
        inverseNtt(product);
        EXPECT_EQ(product.c, schoolbookProduct(f, g).c);
        inverseNtt(fHat);
        EXPECT_EQ(fHat.c, f.c);
    }
}

TEST(MlKemArithmetic, EncodingsRoundTripAndTwelveBitDecodingReduces) {
    for (int d : {1, 5, 11, 12}) {
        SCOPED_TRACE(d);
        Poly f;
        for (auto& x : f.c) x = static_cast<std::uint16_t>(randombytes_uniform(d == 12 ? kQ : 1u << d));
        std::vector<std::uint8_t> bytes(32 * d);
        byteEncode(bytes, f, d);
        Poly back;
        byteDecode(back, bytes, d);
        EXPECT_EQ(back.c, f.c);
    }
    // Little-endian, least significant bit first: 0x001 then 0xFFF in 3 bytes.
    std::array<std::uint8_t, kPolyBytes> bytes{};
    bytes[0] = 0x01;
    bytes[1] = 0xF0;
    bytes[2] = 0xFF;
    Poly f;
    byteDecode(f, bytes, 12);
    EXPECT_EQ(f.c[0], 1);
    EXPECT_EQ(f.c[1], 4095 - kQ);
    EXPECT_FALSE(allBelowQ(bytes));
    bytes[2] = 0xCF;  // 0xCFF = 3327
    EXPECT_TRUE(allBelowQ(bytes));
}

TEST(MlKemArithmetic, BinomialNoiseTakesFourBitsPerCoefficient) {
    std::array<std::uint8_t, 128> bytes{};
    bytes[0] = 0x03;  // coefficient 0: x = 2, y = 0
    bytes[1] = 0xC0;  // coefficient 3: x = 0, y = 2
    bytes[2] = 0x16;  // coefficient 4: x = 1, y = 1; coefficient 5: x = 1, y = 0
    bytes[127] = 0x40;  // coefficient 255: x = 0, y = 1
    Poly f;
    sampleCbd2(f, bytes);
    EXPECT_EQ(f.c[0], 2);
    EXPECT_EQ(f.c[3], kQ - 2);
    EXPECT_EQ(f.c[4], 0);
    EXPECT_EQ(f.c[5], 1);
    EXPECT_EQ(f.c[255], kQ - 1);
    int nonZero = 0;
    for (auto x : f.c) nonZero += x != 0;
    EXPECT_EQ(nonZero, 4);
}

TEST(MlKemArithmetic, UniformSamplingSkipsCandidatesOfQOrMore) {
    // Candidates 3329 (skipped), 5, then 4095 (skipped), 3328.
    const std::uint8_t stream[] = {0x01, 0x5D, 0x00, 0xFF, 0x0F, 0xD0, 0xCF};
    Poly f;
    EXPECT_EQ(sampleUniform(f, 0, std::span(stream, 6)), 2);
    EXPECT_EQ(f.c[0], 5);
    EXPECT_EQ(f.c[1], 3328);
    // A trailing partial group is left alone.
    EXPECT_EQ(sampleUniform(f, 0, std::span(stream, 7)), 2);
}

TEST(MlKemArithmetic, ConstantTimeCompareAndSelect) {
    std::array<std::uint8_t, 40> a{}, b{};
    a.fill(0x5A);
    b = a;
    EXPECT_EQ(equalMask(a, b), 0xFF);
    for (std::size_t at : {std::size_t{0}, std::size_t{39}}) {
        b = a;
        b[at] ^= 0x01;
        EXPECT_EQ(equalMask(a, b), 0x00);
    }
    std::array<std::uint8_t, 40> out{};
    select(out, a, b, 0xFF);
    EXPECT_EQ(out, a);
    select(out, a, b, 0x00);
    EXPECT_EQ(out, b);
}

}  // namespace
}  // namespace zs::mlkem::detail
