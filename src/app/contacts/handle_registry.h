// Public handles: a short name ("@" and 3 to 20 of a-z, 0-9 and "_") that a
// user claims at the handle registry so that others find the user's invite by
// name. This file reads the registry's record of a handle into an invite link,
// judges what the record says about one's own handle, turns typed text into a
// handle and searches the listed handles. Nothing here touches the network:
// callers hand in the fetch or post operation (the engine's calls).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoroTask>

namespace zenfa {

// The whole text is 3 to 20 characters of a-z, 0-9 and "_".
bool handleShape(std::string_view text);

inline constexpr std::string_view kHandleRecordPath = "/.well-known/zenfa.json?name=";
inline constexpr std::string_view kPeopleSearchPath = "/handle/search";

// "https://" + host + path: the address the engine's registry calls take.
std::string registryAddress(std::string_view host, std::string_view path);

// A uniform whole number from 0 to bound - 1.
using RandomBelow = std::function<std::uint32_t(std::uint32_t bound)>;
// The secure random source.
std::uint32_t secureBelow(std::uint32_t bound);

// Fetches an address on the relay web host; answers the body or "error: ...".
using RegistryFetch = std::function<QCoro::Task<std::string>(std::string address)>;
// Posts a JSON body to an address on the relay web host.
using RegistryPost = std::function<QCoro::Task<std::string>(std::string address, std::string body)>;
// The account id of an Ed25519 public key in lower-case hex (the engine's).
using IdOfKey = std::function<std::string(const std::string& edPubHex)>;
// The face key (lower-case hex) of a version-4 link, read by the link reader;
// nothing when the link does not read.
using FaceOfLink = std::function<std::optional<std::string>(std::string_view link)>;

// The invite link, or a text beginning "error: ".
QCoro::Task<std::string> resolveHandle(std::string handle, std::string host, RegistryFetch fetch, IdOfKey idOfKey,
                                       FaceOfLink faceOfLink);

// The invite link of a record, or nothing when the record does not hold the
// handle or points it at an invite of another key.
std::optional<std::string> inviteFromRegistryJson(std::string_view record, std::string_view handle,
                                                  const IdOfKey& idOfKey, const FaceOfLink& faceOfLink);

enum class HandleAtRegistry { mine, stale, foreign, missing, unknown };
std::string_view handleAtRegistryName(HandleAtRegistry at);

HandleAtRegistry judgeHandle(std::string_view answer, std::string_view handle, std::string_view currentInvite,
                             std::string_view faceKeyHex);

// The handle of typed or pasted text in lower case ("@name", "@name/",
// "https://<host>/@name"), or nothing.
std::optional<std::string> handleFromInput(std::string_view text, std::string_view host);

struct PublicHandle {
    std::string handle, name, bio;
    bool verified = false;
    std::string fp;
    bool operator==(const PublicHandle&) const = default;
};

enum class PeopleError { none, busy, offline, unreachable };

struct PeopleFound {
    PeopleError error = PeopleError::none;
    std::vector<PublicHandle> people;
};

QCoro::Task<PeopleFound> searchPeople(std::string query, std::string host, RegistryPost post);
// The cleaned query, or nothing when it is not one to send.
std::optional<std::string> peopleQuery(std::string_view text);
// At most 20 entries in the order given; empty on any flaw.
std::vector<PublicHandle> parsePeople(std::string_view answer);
// True when the trimmed text begins with "@".
bool looksLikePerson(std::string_view text);

}  // namespace zenfa
