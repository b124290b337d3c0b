// Primitives: randomness, SHA-2, HMAC, HKDF, AES-256-CBC, X25519 and XEdDSA
// signatures made with X25519 keys.
#pragma once

#include "bytes.h"

namespace zs {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kPublicKeyBytes = 33;  // type byte 5 and the key
inline constexpr std::uint8_t kDjbType = 0x05;
inline constexpr std::size_t kSignatureBytes = 64;

void initCrypto();  // safe to call from any thread, any number of times
void randomFill(std::span<std::uint8_t> out);

Bytes sha256(View data);
Bytes hmacSha256(View key, View data);
// HKDF-SHA256 (extract then expand) into a wiped buffer.
Secret hkdf(View salt, View inputKey, View info, std::size_t length);

Bytes aesCbcEncrypt(View key, View iv, View plaintext);
// Fails with kUnreadable on bad padding.
Bytes aesCbcDecrypt(View key, View iv, View ciphertext);

struct KeyPair {
  Secret privateKey;  // 32 bytes, clamped
  Bytes publicKey;    // 33 bytes, type byte first
};
KeyPair generateKeyPair();
KeyPair keyPairFromPrivate(View privateKey);  // kInvalid unless 32 bytes
// The 32-byte key of a 33-byte public key; `onBad` when the form is wrong.
View bareKey(View publicKey, Status onBad);
// X25519; a low-order peer key fails with kUnreadable.
Secret agree(View privateKey, View peerPublicKey);

Bytes xeddsaSign(View privateKey, View message);
bool xeddsaVerify(View publicKey, View message, View signature);

}  // namespace zs
