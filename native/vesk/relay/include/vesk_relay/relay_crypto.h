// Keys, addresses and content sealing of relay events.
//
// Two kinds of channel:
// - a pair channel between two X25519 keys (a chat, or two room members): both
//   sides compute the shared secret, and from it the content key and one
//   address for each direction; nobody else can compute either;
// - a drop (a first-contact address, a room's door): anyone who holds the
//   drop's public key can compute its address and seal content to it with an
//   ephemeral key; only the holder of the drop's secret can open it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vesk_relay/relay_codec.h"

namespace vesk::relay {

// The X25519 public key of a secret.
Key32 publicOf(const Secret32& secret);

struct PairKeys {
    Secret32 contentKey;
    std::string addressToMine;    // address of events the other side sends to me
    std::string addressToTheirs;  // address of events I send to the other side
};

// Nothing for a public key of low order (no shared secret). `domain` keeps
// chats and rooms apart; `seed` is the pairing seed when there is one.
std::optional<PairKeys> pairKeys(const Secret32& mine, const Key32& theirs, const std::optional<Key32>& seed,
                                 std::string_view domain);

std::string dropAddress(const Key32& dropPublic);

// Base64 of nonce and cipher text, bound to the address.
std::string sealForPair(const Secret32& contentKey, std::string_view address, std::string_view plain);
std::optional<std::string> openFromPair(const Secret32& contentKey, std::string_view address, std::string_view content);

// Base64 of an ephemeral public key, nonce and cipher text, bound to the address.
std::string sealForDrop(const Key32& dropPublic, std::string_view address, std::string_view plain);
std::optional<std::string> openFromDrop(const Secret32& dropSecret, std::string_view address, std::string_view content);

// The drop secret of an identity's first-contact address at a counter
// (HKDF-SHA-256 of the identity's X25519 secret, salt "vesk first contact v1",
// info the counter as 4 bytes little-endian), and of a room's door (salt
// "vesk room first contact v1", no info). The engine's key exports derive the
// public keys that invites and room links carry in exactly this way.
Secret32 firstContactSecret(const Secret32& identity, std::uint32_t counter);
Secret32 roomDoorSecret(const Secret32& roomSecret);

}  // namespace vesk::relay
