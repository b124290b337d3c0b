// Seals to a public key (anonymous sender) and boxes between two identities.
//
// sealTo/openSealed: libsodium crypto_box_seal (X25519, XSalsa20-Poly1305,
// an ephemeral sender key); used for vault items and push tokens.
// boxFor/openBox: libsodium crypto_box_easy with a random 24-byte nonce put
// before the box; used between an own identity and a peer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "secret_bytes.h"

namespace vesk {

std::optional<std::vector<std::uint8_t>> sealTo(std::span<const std::uint8_t, 32> pub,
                                                std::span<const std::uint8_t> plain);

// Nothing when the seal does not open with that secret.
std::optional<SecretBytes> openSealed(std::span<const std::uint8_t, 32> secret,
                                      std::span<const std::uint8_t> sealed);

std::optional<std::vector<std::uint8_t>> boxFor(std::span<const std::uint8_t, 32> ownSecret,
                                                std::span<const std::uint8_t, 32> peerPub,
                                                std::span<const std::uint8_t> plain);

std::optional<SecretBytes> openBox(std::span<const std::uint8_t, 32> ownSecret,
                                   std::span<const std::uint8_t, 32> peerPub,
                                   std::span<const std::uint8_t> boxed);

}  // namespace vesk
