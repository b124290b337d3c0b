// The few primitives that the key derivations and seals are built from:
// SHA-256 and SHA3-256 (OpenSSL), HKDF-SHA-256 (OpenSSL), X25519 and random
// bytes (libsodium).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vesk {

using Key32 = std::array<std::uint8_t, 32>;

// Initialises libsodium once per process; safe from any thread.
void ensureSodium();

Key32 sha256(std::span<const std::uint8_t> data);
Key32 sha3_256(std::span<const std::uint8_t> data);

// HKDF-SHA-256 (RFC 5869) into out; false only if OpenSSL fails.
bool hkdfSha256(std::span<const std::uint8_t> ikm, std::string_view salt,
                std::span<const std::uint8_t> info, std::span<std::uint8_t> out);

// The X25519 public key of a 32-byte secret (libsodium clamps it).
bool x25519Public(std::span<const std::uint8_t, 32> secret, std::span<std::uint8_t, 32> pub);

void randomBytes(std::span<std::uint8_t> out);

inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace vesk
