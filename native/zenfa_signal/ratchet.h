// PQXDH session set-up and the double ratchet with its post-quantum step.
#pragma once

#include "bundle.h"
#include "keys.h"
#include "session.h"
#include "wire.h"

namespace zs {

// Alice's side: a new state from a checked bundle.
State initiateSession(const Identity& identity, std::uint32_t registrationId,
                      const Bundle& bundle, std::uint64_t nowMs);

// Bob's side: a new state from a pre-key message and his prekeys.
State respondSession(const Identity& identity, std::uint32_t registrationId,
                     const PreKeyMessage& message, const PreKey& signedPreKey,
                     const PreKey& kyberPreKey, const PreKey* oneTimePreKey);

struct Sealed {
  std::uint32_t type;  // 3 pre-key message, 2 ordinary message
  Bytes ciphertext;
};
// Advances `state` (the caller keeps it only on success).
Sealed encryptWith(State& state, View plaintext);

// Reads an ordinary message with `state`, advancing it on success; fails with
// kUnreadable, or kDuplicate for a message whose key was used before.
Secret decryptWith(State& state, View messageBytes);

}  // namespace zs
