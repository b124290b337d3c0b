// ML-KEM-1024 key generation, encapsulation and decapsulation with input
// checks and implicit rejection, on top of the inner public-key scheme.
#include "mlkem/ml_kem.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "mlkem/k_pke.h"
#include "mlkem/poly.h"
#include "mlkem/secure.h"
#include "mlkem/symmetric.h"

namespace zs::mlkem {

using namespace detail;

static_assert(kPublicKeyBytes == kEkBytes && kSecretKeyBytes == kDkBytes && kCiphertextBytes == kCtBytes);
static_assert(kSharedSecretBytes == kSymBytes && kKeyGenSeedBytes == 2 * kSymBytes &&
              kEncapsMessageBytes == kSymBytes);

namespace {

void clear(std::span<std::uint8_t> out) noexcept { wipe(out.data(), out.size()); }

// Zero-fills every output when the status is not Ok.
Status finish(Status status, std::initializer_list<std::span<std::uint8_t>> outputs) noexcept {
    if (status != Status::Ok) {
        for (auto out : outputs) clear(out);
    }
    return status;
}

bool randomBytes(std::span<std::uint8_t> out) noexcept {
    if (sodium_init() < 0) return false;
    randombytes_buf(out.data(), out.size());
    return true;
}

// The modulus check: every encoded coefficient of t is below q, which is the
// same as re-encoding the decoded key giving the same bytes.
bool publicKeyWellFormed(std::span<const std::uint8_t, kEkBytes> ek) noexcept {
    for (std::size_t i = 0; i < kK; ++i) {
        if (!allBelowQ(ek.subspan(i * kPolyBytes).first<kPolyBytes>())) return false;
    }
    return true;
}

Status keyGenChecked(std::span<const std::uint8_t, kKeyGenSeedBytes> seed,
                     std::span<std::uint8_t, kEkBytes> ek, std::span<std::uint8_t, kDkBytes> dk) noexcept {
    Symmetric sym;
    std::array<std::uint8_t, kEkBytes> publicKey;
    Scrubbed<std::array<std::uint8_t, kDkBytes>> secretKey;
    auto& sk = secretKey.value;

    pkeKeyGen(sym, seed.first<kSymBytes>(), publicKey, std::span(sk).first<kPkeDkBytes>());
    // dk = dk_pke || ek || H(ek) || z
    std::copy(publicKey.begin(), publicKey.end(), sk.begin() + kDkEkOffset);
    sym.h({publicKey}, std::span(sk).subspan<kDkHashOffset, kSymBytes>());
    std::copy(seed.begin() + kSymBytes, seed.end(), sk.begin() + kDkZOffset);
    if (!sym.ok()) return Status::HashFailure;

    std::copy(publicKey.begin(), publicKey.end(), ek.begin());
    std::copy(sk.begin(), sk.end(), dk.begin());
    return Status::Ok;
}

Status encapsChecked(std::span<const std::uint8_t, kEkBytes> ek, std::span<const std::uint8_t, kSymBytes> m,
                     std::span<std::uint8_t, kCtBytes> ct, std::span<std::uint8_t, kSymBytes> ss) noexcept {
    if (!publicKeyWellFormed(ek)) return Status::InvalidPublicKey;
    Symmetric sym;
    std::array<std::uint8_t, kSymBytes> ekHash;
    sym.h({ek}, ekHash);
    // (K, r) = G(m || H(ek))
    Scrubbed<std::array<std::uint8_t, 2 * kSymBytes>> kr;
    sym.g({m, ekHash}, kr.value);
    std::array<std::uint8_t, kCtBytes> ciphertext;
    pkeEncrypt(sym, ek, m, std::span(kr.value).last<kSymBytes>(), ciphertext);
    if (!sym.ok()) return Status::HashFailure;

    std::copy(ciphertext.begin(), ciphertext.end(), ct.begin());
    std::copy(kr.value.begin(), kr.value.begin() + kSymBytes, ss.begin());
    return Status::Ok;
}

Status decapsChecked(std::span<const std::uint8_t, kDkBytes> dk, std::span<const std::uint8_t, kCtBytes> ct,
                     std::span<std::uint8_t, kSymBytes> ss) noexcept {
    const auto dkPke = dk.first<kPkeDkBytes>();
    const auto ek = dk.subspan<kDkEkOffset, kEkBytes>();
    const auto storedHash = dk.subspan<kDkHashOffset, kSymBytes>();
    const auto z = dk.subspan<kDkZOffset, kSymBytes>();

    Symmetric sym;
    // The hash check: the key's halves belong together. Both sides are
    // public-key material, so an early return leaks nothing secret.
    std::array<std::uint8_t, kSymBytes> ekHash;
    sym.h({ek}, ekHash);
    if (!sym.ok()) return Status::HashFailure;
    if (equalMask(ekHash, storedHash) == 0) return Status::InvalidSecretKey;

    // The ciphertext is copied first so that an output overlapping it cannot
    // change what is compared.
    std::array<std::uint8_t, kCtBytes> c;
    std::copy(ct.begin(), ct.end(), c.begin());

    Scrubbed<std::array<std::uint8_t, kSymBytes>> mPrime;
    pkeDecrypt(dkPke, c, mPrime.value);
    // (K', r') = G(m' || h)
    Scrubbed<std::array<std::uint8_t, 2 * kSymBytes>> kr;
    sym.g({mPrime.value, storedHash}, kr.value);
    // K-bar = J(z || c), the answer when c was not made for this key.
    Scrubbed<std::array<std::uint8_t, kSymBytes>> rejection;
    sym.j({z, c}, rejection.value);
    Scrubbed<std::array<std::uint8_t, kCtBytes>> reencrypted;
    pkeEncrypt(sym, ek, mPrime.value, std::span(kr.value).last<kSymBytes>(), reencrypted.value);
    if (!sym.ok()) return Status::HashFailure;

    const std::uint8_t same = equalMask(c, reencrypted.value);
    Scrubbed<std::array<std::uint8_t, kSymBytes>> key;
    select(key.value, std::span(kr.value).first<kSymBytes>(), rejection.value, same);
    std::copy(key.value.begin(), key.value.end(), ss.begin());
    return Status::Ok;
}

}  // namespace

const char* statusText(Status status) noexcept {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::InvalidLength: return "invalid length";
        case Status::InvalidPublicKey: return "invalid public key";
        case Status::InvalidSecretKey: return "invalid secret key";
        case Status::RandomFailure: return "random source failed";
        case Status::HashFailure: return "hash function failed";
    }
    return "unknown status";
}

Status keyGenFromSeed(std::span<const std::uint8_t> seed, std::span<std::uint8_t> publicKey,
                      std::span<std::uint8_t> secretKey) noexcept {
    if (seed.size() != kKeyGenSeedBytes || publicKey.size() != kPublicKeyBytes ||
        secretKey.size() != kSecretKeyBytes) {
        return finish(Status::InvalidLength, {publicKey, secretKey});
    }
    return finish(keyGenChecked(seed.first<kKeyGenSeedBytes>(), publicKey.first<kEkBytes>(),
                                secretKey.first<kDkBytes>()),
                  {publicKey, secretKey});
}

Status keyGen(std::span<std::uint8_t> publicKey, std::span<std::uint8_t> secretKey) noexcept {
    Scrubbed<std::array<std::uint8_t, kKeyGenSeedBytes>> seed;
    if (publicKey.size() != kPublicKeyBytes || secretKey.size() != kSecretKeyBytes) {
        return finish(Status::InvalidLength, {publicKey, secretKey});
    }
    if (!randomBytes(seed.value)) return finish(Status::RandomFailure, {publicKey, secretKey});
    return keyGenFromSeed(seed.value, publicKey, secretKey);
}

Status encapsWithMessage(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                         std::span<std::uint8_t> ciphertext, std::span<std::uint8_t> sharedSecret) noexcept {
    if (publicKey.size() != kPublicKeyBytes || message.size() != kEncapsMessageBytes ||
        ciphertext.size() != kCiphertextBytes || sharedSecret.size() != kSharedSecretBytes) {
        return finish(Status::InvalidLength, {ciphertext, sharedSecret});
    }
    return finish(encapsChecked(publicKey.first<kEkBytes>(), message.first<kSymBytes>(),
                                ciphertext.first<kCtBytes>(), sharedSecret.first<kSymBytes>()),
                  {ciphertext, sharedSecret});
}

Status encaps(std::span<const std::uint8_t> publicKey, std::span<std::uint8_t> ciphertext,
              std::span<std::uint8_t> sharedSecret) noexcept {
    Scrubbed<std::array<std::uint8_t, kEncapsMessageBytes>> m;
    if (!randomBytes(m.value)) return finish(Status::RandomFailure, {ciphertext, sharedSecret});
    return encapsWithMessage(publicKey, m.value, ciphertext, sharedSecret);
}

Status decaps(std::span<const std::uint8_t> secretKey, std::span<const std::uint8_t> ciphertext,
              std::span<std::uint8_t> sharedSecret) noexcept {
    if (secretKey.size() != kSecretKeyBytes || ciphertext.size() != kCiphertextBytes ||
        sharedSecret.size() != kSharedSecretBytes) {
        return finish(Status::InvalidLength, {sharedSecret});
    }
    return finish(decapsChecked(secretKey.first<kDkBytes>(), ciphertext.first<kCtBytes>(),
                                sharedSecret.first<kSymBytes>()),
                  {sharedSecret});
}

}  // namespace zs::mlkem
