// Identity key pairs and prekey records in the library's stored forms.
#pragma once

#include <optional>

#include "crypto.h"

namespace zs {

inline constexpr std::uint8_t kKyberType = 0x08;
inline constexpr std::size_t kKyberPublicKeyBytes = 1569;  // type byte and the key

struct Identity {
  Secret privateKey;
  Bytes publicKey;
};
Bytes storeIdentity(const Identity& identity);
// Takes the stored key pair (or a bare 32-byte private key); kInvalid otherwise.
Identity loadIdentity(View stored);

enum class PreKeyKind : std::uint32_t { oneTime = 0, signedKey = 1, kyber = 2 };

struct PreKey {
  PreKeyKind kind = PreKeyKind::oneTime;
  std::uint32_t id = 0;
  std::uint64_t createdMs = 0;
  Secret privateKey;  // X25519 key, or the ML-KEM decapsulation key
  Bytes publicKey;    // 33 bytes, or 1569 for Kyber
  Bytes signature;    // empty for one-time prekeys
};
Bytes storePreKey(const PreKey& key);
// kInvalid when the record is not a prekey of that kind.
PreKey loadPreKey(View record, PreKeyKind kind, Status onBad = kInvalid);

PreKey makeOneTimePreKey(std::uint32_t id);
PreKey makeSignedPreKey(const Identity& identity, std::uint32_t id, std::uint64_t nowMs);
PreKey makeKyberPreKey(const Identity& identity, std::uint32_t id, std::uint64_t nowMs);

// ML-KEM-1024 with the 1569-byte typed public key.
struct KemPair {
  Secret secretKey;
  Bytes publicKey;
};
KemPair kemGenerate();
struct KemSent {
  Bytes ciphertext;
  Secret shared;
};
KemSent kemEncapsulate(View typedPublicKey, Status onBad);
Secret kemDecapsulate(View secretKey, View ciphertext, Status onBad);

}  // namespace zs
