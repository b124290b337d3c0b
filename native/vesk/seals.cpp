// Sealed boxes and authenticated boxes over libsodium.
#include "seals.h"

#include <sodium.h>

#include "crypto.h"

namespace vesk {

std::optional<std::vector<std::uint8_t>> sealTo(std::span<const std::uint8_t, 32> pub,
                                                std::span<const std::uint8_t> plain) {
  ensureSodium();
  std::vector<std::uint8_t> sealed(plain.size() + crypto_box_SEALBYTES);
  if (crypto_box_seal(sealed.data(), plain.data(), plain.size(), pub.data()) != 0) {
    return std::nullopt;
  }
  return sealed;
}

std::optional<SecretBytes> openSealed(std::span<const std::uint8_t, 32> secret,
                                      std::span<const std::uint8_t> sealed) {
  ensureSodium();
  if (sealed.size() < crypto_box_SEALBYTES) return std::nullopt;
  Key32 pub{};
  if (!x25519Public(secret, pub)) return std::nullopt;
  SecretBytes plain(sealed.size() - crypto_box_SEALBYTES);
  if (crypto_box_seal_open(plain.data(), sealed.data(), sealed.size(), pub.data(), secret.data()) !=
      0) {
    return std::nullopt;
  }
  return plain;
}

std::optional<std::vector<std::uint8_t>> boxFor(std::span<const std::uint8_t, 32> ownSecret,
                                                std::span<const std::uint8_t, 32> peerPub,
                                                std::span<const std::uint8_t> plain) {
  ensureSodium();
  std::vector<std::uint8_t> boxed(crypto_box_NONCEBYTES + crypto_box_MACBYTES + plain.size());
  randomBytes(std::span(boxed.data(), crypto_box_NONCEBYTES));
  if (crypto_box_easy(boxed.data() + crypto_box_NONCEBYTES, plain.data(), plain.size(),
                      boxed.data(), peerPub.data(), ownSecret.data()) != 0) {
    return std::nullopt;
  }
  return boxed;
}

std::optional<SecretBytes> openBox(std::span<const std::uint8_t, 32> ownSecret,
                                   std::span<const std::uint8_t, 32> peerPub,
                                   std::span<const std::uint8_t> boxed) {
  ensureSodium();
  if (boxed.size() < crypto_box_NONCEBYTES + crypto_box_MACBYTES) return std::nullopt;
  SecretBytes plain(boxed.size() - crypto_box_NONCEBYTES - crypto_box_MACBYTES);
  if (crypto_box_open_easy(plain.data(), boxed.data() + crypto_box_NONCEBYTES,
                           boxed.size() - crypto_box_NONCEBYTES, boxed.data(), peerPub.data(),
                           ownSecret.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace vesk
