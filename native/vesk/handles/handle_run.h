// Public handles over the relays of the engine's list: claims, releases and
// listing changes are signed records kept by the relays, and every engine
// folds a handle's records the same way, so that the first claim holds the
// handle until its owner releases it. The protocol is in docs/handles.md.
// Every call waits a bounded time for the relays and answers a text.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_relay/relay_event.h"

namespace vesk::relay {

inline constexpr int kHandleKind = 1061;

struct HandleTimes {
    std::chrono::milliseconds relayWait{20'000};  // longest wait for one round with the relays
    std::chrono::seconds ahead{600};              // records dated further ahead than this are ignored
};

// The account's Ed25519 key: its public half, and signing with it.
struct HandleSigner {
    std::function<std::optional<std::array<std::uint8_t, 32>>()> publicKey;
    std::function<bool(std::span<const std::uint8_t> message, std::span<std::uint8_t, 64> signature)> sign;
};

// How the calls reach the relays: straight, or through tor's SOCKS port. A
// port of 0 while tor is wanted means tor is not up: the call answers
// "error: no tor" and nothing leaves.
struct HandleRoute {
    bool throughTor = false;
    int socksPort = 0;
};

void handleRelays(std::string_view list);
void handleTimes(const HandleTimes& times);
void handleRoute(std::function<HandleRoute()> route);
void handleSigner(HandleSigner signer);

// 3 to 20 of a-z, 0-9 and "_".
bool handleShaped(std::string_view handle);
// The relays' tag of a handle: hex SHA-256 of "zenfa handle v1\n" and the handle.
std::string handleTag(std::string_view handle);

// One signed record as it stands in an event's content.
struct HandleRecord {
    std::string op;  // "claim", "release", "listing"
    std::string handle;
    std::string key;  // Ed25519 public key, 64 lower-case hex digits
    std::int64_t at = 0;  // seconds since the epoch
    std::string invite, bio;
    bool listed = false;
    std::string name;
    std::string sig;  // 128 lower-case hex digits
};

// The bytes a record's signature covers.
std::vector<std::uint8_t> handleSignedBytes(const HandleRecord& record);
std::string handleContent(const HandleRecord& record);
// The record of an event for `handle`, or nothing when anything is off:
// event id or signature, kind, tag, content form, field sizes, key signature.
std::optional<HandleRecord> readHandleEvent(const Event& event, std::string_view handle);

// What a handle's records say.
struct HandleState {
    std::string owner;  // empty: nobody holds the handle
    std::int64_t at = 0;  // the owner's latest record
    std::string invite, bio, name;
    bool listed = false;
};
// Records are taken in the order of (at, key, event id); a claim on a free
// handle takes it, the owner's later claims and listing changes update it, its
// release frees it; records of others are ignored. Records dated more than
// `ahead` after `now` are left out.
HandleState foldHandle(std::vector<std::pair<std::string, HandleRecord>> recordsById, std::int64_t now,
                       std::chrono::seconds ahead);

// The calls of the engine's exports.
std::string handleClaim(std::string_view handle, std::string_view invite, std::string_view bio);
std::string handleRelease(std::string_view handle);
std::string handleCheck(std::string_view handle);
std::string decoyHandleCheck(std::string_view handle);
std::string handleListing(std::string_view handle, std::string_view listed, std::string_view name);
// The record of the handle named by "name=" in the address's query, as JSON
// {"names": {handle: key}, "invite": link, "bio": text}; "error: status 404"
// when nobody holds it.
std::string handleRecordJson(std::string_view address);
// The relays' tag that listing changes carry besides their handle's.
std::string handleListingTag();
// People search: the JSON body {"q": text}; answers {"results": [{"handle",
// "name", "bio", "verified", "fp"}]} for at most 20 listed handles whose
// handle or name holds the query (letter case ignored).
std::string handleSearch(std::string_view body);

}  // namespace vesk::relay
