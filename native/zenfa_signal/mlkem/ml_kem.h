// ML-KEM-1024 key encapsulation (module-lattice KEM, security category 5).
//
// Byte-oriented interface: every key, ciphertext and secret is a caller-owned
// buffer passed as a span, and every length is checked. Nothing throws; each
// call returns a Status. On any failure all output buffers are zero-filled, so
// a caller that ignores the status never uses a partial key or secret.
// Secret-dependent work runs in constant time and intermediates are wiped.
// Every function may be called from any thread at once (no shared state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zs::mlkem {

inline constexpr std::size_t kPublicKeyBytes = 1568;     // encapsulation key
inline constexpr std::size_t kSecretKeyBytes = 3168;     // decapsulation key
inline constexpr std::size_t kCiphertextBytes = 1568;
inline constexpr std::size_t kSharedSecretBytes = 32;
inline constexpr std::size_t kKeyGenSeedBytes = 64;      // d || z, 32 bytes each
inline constexpr std::size_t kEncapsMessageBytes = 32;   // m

enum class Status {
    Ok = 0,
    InvalidLength,     // a buffer has the wrong size
    InvalidPublicKey,  // an encoded coefficient is not below q
    InvalidSecretKey,  // the stored hash of the public key does not match it
    RandomFailure,     // the system random source failed
    HashFailure,       // SHA3 / SHAKE from the crypto library failed
};

// A short fixed English text for logs ("ok", "invalid length", ...).
const char* statusText(Status status) noexcept;

// Key pair from a 64-byte seed d || z (deterministic; for tests and for keys
// derived from stored seeds).
[[nodiscard]] Status keyGenFromSeed(std::span<const std::uint8_t> seed,
                                    std::span<std::uint8_t> publicKey,
                                    std::span<std::uint8_t> secretKey) noexcept;

// Key pair from 64 fresh random bytes.
[[nodiscard]] Status keyGen(std::span<std::uint8_t> publicKey,
                            std::span<std::uint8_t> secretKey) noexcept;

// Encapsulation with a caller-chosen 32-byte message m (deterministic; for
// tests). The public key is checked first (every coefficient below q).
[[nodiscard]] Status encapsWithMessage(std::span<const std::uint8_t> publicKey,
                                       std::span<const std::uint8_t> message,
                                       std::span<std::uint8_t> ciphertext,
                                       std::span<std::uint8_t> sharedSecret) noexcept;

// Encapsulation with a fresh random m.
[[nodiscard]] Status encaps(std::span<const std::uint8_t> publicKey,
                            std::span<std::uint8_t> ciphertext,
                            std::span<std::uint8_t> sharedSecret) noexcept;

// Decapsulation. The secret key's embedded public-key hash is checked. A
// ciphertext of the right length that was tampered with yields Ok and the
// implicit-rejection secret J(z || c), never an error: the caller finds out
// only when the secrets disagree.
[[nodiscard]] Status decaps(std::span<const std::uint8_t> secretKey,
                            std::span<const std::uint8_t> ciphertext,
                            std::span<std::uint8_t> sharedSecret) noexcept;

}  // namespace zs::mlkem
