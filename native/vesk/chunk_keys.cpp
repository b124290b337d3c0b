// The chunk key table: handles to wiped-on-drop keys under one lock.
#include "chunk_keys.h"

#include <sodium.h>

#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "crypto.h"
#include "secret_bytes.h"

namespace vesk {
namespace {

struct Table {
  std::shared_mutex lock;
  std::unordered_map<std::int64_t, SecretBytes> keys;
  std::atomic<std::int64_t> next{1};
};

Table& table() {
  static Table instance;
  return instance;
}

std::optional<SecretBytes> keyOf(std::int64_t handle) {
  std::shared_lock guard(table().lock);
  auto found = table().keys.find(handle);
  if (found == table().keys.end()) return std::nullopt;
  return found->second;
}

std::array<std::uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonceOf(
    std::uint64_t counter, std::uint8_t kind) {
  std::array<std::uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce{};
  for (int i = 0; i < 8; ++i) nonce[i] = static_cast<std::uint8_t>(counter >> (8 * i));
  nonce[8] = kind;
  return nonce;
}

}  // namespace

std::int64_t openChunkKey(const std::uint8_t* key, std::int32_t length) {
  if (key == nullptr || length != kChunkKeyBytes) return 0;
  ensureSodium();
  SecretBytes copy(key, static_cast<std::size_t>(length));
  std::int64_t handle = table().next.fetch_add(1);
  std::unique_lock guard(table().lock);
  table().keys.emplace(handle, std::move(copy));
  return handle;
}

void dropChunkKey(std::int64_t handle) {
  std::unique_lock guard(table().lock);
  table().keys.erase(handle);  // SecretBytes wipes itself
}

std::int32_t sealChunk(std::int64_t handle, std::uint64_t counter, std::uint8_t kind,
                       const std::uint8_t* in, std::int32_t length, std::uint8_t* out) {
  if (length < 0 || length > std::numeric_limits<std::int32_t>::max() - kChunkTagBytes ||
      out == nullptr || (in == nullptr && length > 0)) {
    return -1;
  }
  auto key = keyOf(handle);
  if (!key) return -1;
  auto nonce = nonceOf(counter, kind);
  static const std::uint8_t kEmpty = 0;
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out, &written, in != nullptr ? in : &kEmpty,
                                                 static_cast<unsigned long long>(length), nullptr,
                                                 0, nullptr, nonce.data(), key->data()) != 0) {
    return -1;
  }
  return static_cast<std::int32_t>(written);
}

std::int32_t openChunk(std::int64_t handle, std::uint64_t counter, std::uint8_t kind,
                       const std::uint8_t* in, std::int32_t length, std::uint8_t* out) {
  if (length < kChunkTagBytes || in == nullptr || (out == nullptr && length > kChunkTagBytes)) {
    return -1;
  }
  auto key = keyOf(handle);
  if (!key) return -1;
  auto nonce = nonceOf(counter, kind);
  std::uint8_t none = 0;  // an empty chunk may come with no output buffer
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(out != nullptr ? out : &none, &written, nullptr,
                                                 in, static_cast<unsigned long long>(length),
                                                 nullptr, 0, nonce.data(), key->data()) != 0) {
    return -1;
  }
  return static_cast<std::int32_t>(written);
}

std::size_t chunkKeyCount() {
  std::shared_lock guard(table().lock);
  return table().keys.size();
}

}  // namespace vesk
