// Wire forms of ordinary and pre-key messages: one version byte, then
// protocol-buffer fields with minimal varints; an ordinary message ends in an
// 8-byte authentication code. Readers are strict: a repeated or unknown
// field, a wrong wire type, a non-minimal varint or a short value fails with
// kUnreadable.
#pragma once

#include <optional>

#include "bytes.h"

namespace zs {

inline constexpr std::uint8_t kMessageVersion = 4;
inline constexpr std::uint8_t kVersionByte = (kMessageVersion << 4) | kMessageVersion;
inline constexpr std::size_t kMacBytes = 8;

struct SignalMessage {
  Bytes ratchetKey;
  std::uint32_t counter = 0;
  std::uint32_t previousCounter = 0;
  Bytes ciphertext;
  // The post-quantum ratchet step: the sender's fresh ML-KEM key and/or a
  // ciphertext answering the receiver's key, each with the key's number.
  Bytes pqKey;
  std::uint32_t pqKeyId = 0;
  Bytes pqCiphertext;
  std::uint32_t pqCiphertextKeyId = 0;
};

// The message bytes without the authentication code.
Bytes encodeSignalBody(const SignalMessage& message);
struct ParsedSignal {
  SignalMessage message;
  View body;  // everything before the code
  View mac;
};
ParsedSignal decodeSignal(View bytes);

struct PreKeyMessage {
  std::optional<std::uint32_t> preKeyId;
  Bytes baseKey;
  Bytes identityKey;
  Bytes message;  // the inner ordinary message
  std::uint32_t registrationId = 0;
  std::uint32_t signedPreKeyId = 0;
  std::optional<std::uint32_t> kyberPreKeyId;
  Bytes kyberCiphertext;
  std::uint8_t version = kMessageVersion;
};
Bytes encodePreKey(const PreKeyMessage& message);
PreKeyMessage decodePreKey(View bytes);

}  // namespace zs
