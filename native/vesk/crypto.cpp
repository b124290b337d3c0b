// Hashes, HKDF, X25519 and randomness behind one small interface.
#include "crypto.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <cstdlib>

namespace vesk {
namespace {

Key32 digest(const EVP_MD* md, std::span<const std::uint8_t> data) {
  Key32 out{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1 ||
      length != out.size()) {
    std::abort();  // a failing hash would silently weaken every key
  }
  return out;
}

}  // namespace

void ensureSodium() {
  static const int ready = sodium_init();
  if (ready < 0) std::abort();
}

Key32 sha256(std::span<const std::uint8_t> data) { return digest(EVP_sha256(), data); }
Key32 sha3_256(std::span<const std::uint8_t> data) { return digest(EVP_sha3_256(), data); }

bool hkdfSha256(std::span<const std::uint8_t> ikm, std::string_view salt,
                std::span<const std::uint8_t> info, std::span<std::uint8_t> out) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
  if (ctx == nullptr) return false;
  std::size_t length = out.size();
  bool ok = EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) == 1 &&
            EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char*>(salt.data()),
                                        static_cast<int>(salt.size())) == 1 &&
            EVP_PKEY_CTX_set1_hkdf_key(ctx, ikm.data(), static_cast<int>(ikm.size())) == 1 &&
            EVP_PKEY_CTX_add1_hkdf_info(ctx, info.data(), static_cast<int>(info.size())) == 1 &&
            EVP_PKEY_derive(ctx, out.data(), &length) == 1 && length == out.size();
  EVP_PKEY_CTX_free(ctx);
  if (!ok) sodium_memzero(out.data(), out.size());
  return ok;
}

bool x25519Public(std::span<const std::uint8_t, 32> secret, std::span<std::uint8_t, 32> pub) {
  ensureSodium();
  return crypto_scalarmult_base(pub.data(), secret.data()) == 0;
}

void randomBytes(std::span<std::uint8_t> out) {
  ensureSodium();
  randombytes_buf(out.data(), out.size());
}

}  // namespace vesk
