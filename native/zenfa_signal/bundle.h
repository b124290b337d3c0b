// Prekey bundles in the library's own tagged form.
#pragma once

#include <optional>

#include "bytes.h"

namespace zs {

struct Bundle {
  std::uint32_t registrationId = 0;
  std::uint32_t deviceId = 0;
  std::optional<std::uint32_t> preKeyId;
  Bytes preKeyPublic;  // empty without a one-time prekey
  std::uint32_t signedPreKeyId = 0;
  Bytes signedPreKeyPublic;
  Bytes signedPreKeySignature;
  std::optional<std::uint32_t> kyberPreKeyId;
  Bytes kyberPreKeyPublic;
  Bytes kyberPreKeySignature;
  Bytes identityKey;
};

// Checks every width and both prekey signatures under the identity key:
// kNoKyber without a Kyber prekey, kBadSignature for a signature that does
// not verify, kInvalid for anything else malformed.
void checkBundle(const Bundle& bundle);
Bytes encodeBundle(const Bundle& bundle);
Bundle decodeBundle(View bytes);  // then checkBundle

}  // namespace zs
