// HKDF-based derivations of first-contact, room and hello keys.
#include "key_derivation.h"

#include <array>

namespace vesk {
namespace {

std::array<std::uint8_t, 4> littleEndian32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::optional<X25519Pair> derivedPair(std::span<const std::uint8_t, 32> ikm, std::string_view salt,
                                      std::span<const std::uint8_t> info) {
  X25519Pair pair;
  if (!hkdfSha256(ikm, salt, info, pair.secret.span())) return std::nullopt;
  if (!x25519Public(std::span<const std::uint8_t, 32>(pair.secret.data(), 32), pair.pub)) {
    return std::nullopt;
  }
  return pair;
}

}  // namespace

std::optional<X25519Pair> x25519PairOf(std::span<const std::uint8_t> secret) {
  if (secret.size() != 32) return std::nullopt;
  X25519Pair pair;
  std::copy(secret.begin(), secret.end(), pair.secret.data());
  if (!x25519Public(std::span<const std::uint8_t, 32>(pair.secret.data(), 32), pair.pub)) {
    return std::nullopt;
  }
  return pair;
}

std::optional<X25519Pair> firstContactPair(std::span<const std::uint8_t, 32> xSecret,
                                           std::uint32_t counter) {
  auto info = littleEndian32(counter);
  return derivedPair(xSecret, "vesk first contact v1", info);
}

std::optional<X25519Pair> roomFirstContactPair(std::span<const std::uint8_t, 32> roomSecret) {
  return derivedPair(roomSecret, "vesk room first contact v1", {});
}

std::optional<Key32> helloSealKey(std::span<const std::uint8_t, 32> peerKey,
                                  std::int32_t identity) {
  auto info = littleEndian32(static_cast<std::uint32_t>(identity));
  Key32 key{};
  if (!hkdfSha256(peerKey, "vesk hello seal v1", info, key)) return std::nullopt;
  return key;
}

}  // namespace vesk
