// Standard Nostr events: the canonical serialisation, the id (SHA-256 of it),
// BIP-340 Schnorr signatures over secp256k1, and the event's JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_relay/relay_codec.h"

namespace vesk::relay {

using Tags = std::vector<std::vector<std::string>>;

struct Event {
    std::string id;      // 64 lower-case hex digits
    std::string pubkey;  // x-only public key, 64 lower-case hex digits
    std::int64_t createdAt = 0;
    int kind = 0;
    Tags tags;
    std::string content;
    std::string sig;  // 128 lower-case hex digits
};

// [0,pubkey,created_at,kind,tags,content] without white space.
std::string canonicalForm(const Event& event);
// Lower-case hex SHA-256 of the canonical form.
std::string computeEventId(const Event& event);

// Signs `event` (id and sig are filled in) with the given secp256k1 secret.
// Throws std::runtime_error for a secret that is no valid key.
void signEvent(Event& event, const Secret32& secret);
// Fills pubkey, id and sig with a signing key made for this one event.
void signWithFreshKey(Event& event);

// True when the id is the hash of the event and the signature is valid.
bool verifyEvent(const Event& event);

std::string eventToJson(const Event& event);
// The event of a JSON object text, with every field's form checked (hex
// widths, integer ranges, tags as lists of texts); nothing on any fault. The
// id and signature are not checked here.
std::optional<Event> parseEvent(std::string_view json);

}  // namespace vesk::relay
