// Key generation, encryption and decryption of the inner public-key scheme.
#include "mlkem/k_pke.h"

#include <array>

#include "mlkem/poly.h"
#include "mlkem/secure.h"

namespace zs::mlkem::detail {

namespace {

using Matrix = std::array<PolyVec, kK>;  // a[row].p[col]

constexpr std::size_t kXofBlock = 168;             // SHAKE128 rate
constexpr std::size_t kXofFirst = 4 * kXofBlock;   // 448 candidates: fewer than 256 pass with chance < 2^-90
constexpr std::size_t kXofMore = 4 * kXofFirst;
static_assert(kXofFirst % 3 == 0, "the longer squeeze resumes on a 3-byte group");
constexpr std::size_t kNoiseBytes = 64 * kEta1;    // eta1 == eta2 == 2
static_assert(kEta1 == 2 && kEta2 == 2);

// Entry (row, col) of the matrix in the transformed domain, from
// SHAKE128(rho || col || row). The output stream is public.
void sampleEntry(Symmetric& sym, std::span<const std::uint8_t, kSymBytes> rho, int row, int col,
                 Poly& out) {
    std::array<std::uint8_t, kXofFirst> stream;
    sym.xof(rho, static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row), stream);
    int filled = sampleUniform(out, 0, stream);
    if (filled == kN) return;
    // A longer squeeze repeats the first bytes; continue after them. Running
    // out here as well has a chance far below 2^-1000: report a failure.
    std::array<std::uint8_t, kXofMore> longer;
    sym.xof(rho, static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row), longer);
    filled = sampleUniform(out, filled, std::span(longer).subspan(kXofFirst));
    if (filled != kN) sym.markFailed();
}

void sampleMatrix(Symmetric& sym, std::span<const std::uint8_t, kSymBytes> rho, Matrix& a) {
    for (int row = 0; row < kK; ++row) {
        for (int col = 0; col < kK; ++col) sampleEntry(sym, rho, row, col, a[row].p[col]);
    }
}

void sampleNoise(Symmetric& sym, std::span<const std::uint8_t, kSymBytes> seed, std::uint8_t nonce, Poly& out) {
    Scrubbed<std::array<std::uint8_t, kNoiseBytes>> bytes;
    sym.prf(seed, nonce, bytes.value);
    sampleCbd2(out, bytes.value);
}

void encodeVector(std::span<std::uint8_t> out, const PolyVec& v) {
    for (int i = 0; i < kK; ++i) byteEncode(out.subspan(i * kPolyBytes, kPolyBytes), v.p[i], 12);
}

void decodeVector(PolyVec& v, std::span<const std::uint8_t> in) {
    for (int i = 0; i < kK; ++i) byteDecode(v.p[i], in.subspan(i * kPolyBytes, kPolyBytes), 12);
}

}  // namespace

void pkeKeyGen(Symmetric& sym, std::span<const std::uint8_t, kSymBytes> d,
               std::span<std::uint8_t, kEkBytes> ek, std::span<std::uint8_t, kPkeDkBytes> dk) noexcept {
    // (rho, sigma) = G(d || k): the rank byte separates the parameter sets.
    const std::uint8_t rank[1] = {kK};
    Scrubbed<std::array<std::uint8_t, 2 * kSymBytes>> rhoSigma;
    sym.g({d, rank}, rhoSigma.value);
    const auto rho = std::span(rhoSigma.value).first<kSymBytes>();
    const auto sigma = std::span(rhoSigma.value).last<kSymBytes>();

    Matrix a;
    sampleMatrix(sym, rho, a);

    Scrubbed<PolyVec> s, e;
    std::uint8_t nonce = 0;
    for (auto& p : s.value.p) sampleNoise(sym, sigma, nonce++, p);
    for (auto& p : e.value.p) sampleNoise(sym, sigma, nonce++, p);
    for (auto& p : s.value.p) ntt(p);
    for (auto& p : e.value.p) ntt(p);

    // t = A s + e, in the transformed domain.
    PolyVec t;
    for (int row = 0; row < kK; ++row) {
        t.p[row] = e.value.p[row];
        for (int col = 0; col < kK; ++col) multiplyAccumulate(t.p[row], a[row].p[col], s.value.p[col]);
    }
    encodeVector(ek.first<kPolyVecBytes>(), t);
    std::copy(rho.begin(), rho.end(), ek.begin() + kPolyVecBytes);
    encodeVector(dk, s.value);
}

void pkeEncrypt(Symmetric& sym, std::span<const std::uint8_t, kEkBytes> ek,
                std::span<const std::uint8_t, kSymBytes> m, std::span<const std::uint8_t, kSymBytes> r,
                std::span<std::uint8_t, kCtBytes> c) noexcept {
    PolyVec t;
    decodeVector(t, ek.first<kPolyVecBytes>());
    Matrix a;
    sampleMatrix(sym, ek.last<kSymBytes>(), a);

    Scrubbed<PolyVec> y, e1, u;
    Scrubbed<Poly> e2, mu, v;
    std::uint8_t nonce = 0;
    for (auto& p : y.value.p) sampleNoise(sym, r, nonce++, p);
    for (auto& p : e1.value.p) sampleNoise(sym, r, nonce++, p);
    sampleNoise(sym, r, nonce, e2.value);
    for (auto& p : y.value.p) ntt(p);

    // u = A^T y + e1
    for (int i = 0; i < kK; ++i) {
        Poly& ui = u.value.p[i];
        for (int j = 0; j < kK; ++j) multiplyAccumulate(ui, a[j].p[i], y.value.p[j]);
        inverseNtt(ui);
        add(ui, e1.value.p[i]);
    }
    // v = t^T y + e2 + Decompress_1(m)
    for (int j = 0; j < kK; ++j) multiplyAccumulate(v.value, t.p[j], y.value.p[j]);
    inverseNtt(v.value);
    add(v.value, e2.value);
    byteDecode(mu.value, m, 1);
    decompress(mu.value, 1);
    add(v.value, mu.value);

    for (int i = 0; i < kK; ++i) {
        compress(u.value.p[i], kDu);
        byteEncode(c.subspan(i * kPolyUBytes, kPolyUBytes), u.value.p[i], kDu);
    }
    compress(v.value, kDv);
    byteEncode(c.subspan(kK * kPolyUBytes, kPolyVBytes), v.value, kDv);
}

void pkeDecrypt(std::span<const std::uint8_t, kPkeDkBytes> dk, std::span<const std::uint8_t, kCtBytes> c,
                std::span<std::uint8_t, kSymBytes> m) noexcept {
    Scrubbed<PolyVec> u, s;
    Scrubbed<Poly> w, v;
    for (int i = 0; i < kK; ++i) {
        byteDecode(u.value.p[i], c.subspan(i * kPolyUBytes, kPolyUBytes), kDu);
        decompress(u.value.p[i], kDu);
        ntt(u.value.p[i]);
    }
    byteDecode(v.value, c.subspan(kK * kPolyUBytes, kPolyVBytes), kDv);
    decompress(v.value, kDv);
    decodeVector(s.value, dk);

    // w = v - NTT^-1(s^T NTT(u))
    for (int i = 0; i < kK; ++i) multiplyAccumulate(w.value, s.value.p[i], u.value.p[i]);
    inverseNtt(w.value);
    Poly& diff = v.value;
    subtract(diff, w.value);
    compress(diff, 1);
    byteEncode(m, diff, 1);
}

}  // namespace zs::mlkem::detail
