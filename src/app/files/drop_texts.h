// File drops: the texts exchanged with the engine's files service (send,
// take-back and values jobs, the send answer), the day budget text, the
// result words that decide whether a send falls back to slices, the retry
// delay of a fetch and the folders fetched and held files live in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "core/wire/side_frames.h"

namespace zenfa {

inline constexpr std::int64_t kSliceBytes = 12'288;              // one message slice
inline constexpr std::int64_t kSlicedFileMost = 15'728'640;      // 15 MiB without drops
inline constexpr std::int64_t kDropFileMost = 52'428'800;        // 50 MiB with drops
inline constexpr std::int64_t kDropDayBytes = 1'073'741'824;     // 1 GiB per container and UTC day
inline constexpr std::int64_t kDropDayCount = 300;               // drops per container and UTC day
inline constexpr std::int64_t kDropAgeMost = 604'800'000;        // a fetch row ends after 7 days
inline constexpr std::int64_t kSeenKeptMs = 691'200'000;         // seen drop ids are kept 8 days
inline constexpr std::int64_t kOpenFetchesMost = 5'000;

// What the engine answered to an offer: the frame without a token, the
// fetch token of each recipient, and whether the day budget counts it.
struct DropSent {
    wire::DropFrame frame;
    std::map<std::string, std::string> tokens;
    bool sent = true;
    // The frame with that member's token; none when the member has none.
    std::optional<wire::DropFrame> frameFor(const std::string& member) const;
};

// {"path", "uid", "members", "host": "f1"}, keys in this order.
std::string dropSendJob(const std::vector<std::string>& members, const std::string& path, const std::string& uid);
// The take-back of a drop by the engine's values answer: {"host": "f1", "id", "own"}.
std::string dropTakeBackOf(const Json& values);
// The send answer; none for a refusal or an answer that is no valid drop.
std::optional<DropSent> dropSentOf(const std::string& answer);

// One container's tally of a UTC day: "<yyyy-mm-dd> <bytes> <count>".
struct DropDay {
    std::int64_t bytes = 0;
    std::string day;
    std::int64_t count = 0;
    bool operator==(const DropDay&) const = default;
};
std::string utcDayOf(std::int64_t nowMs);
// Today's tally from a kept text; another day's text, or one not of exactly
// three parts, counts as nothing (unreadable numbers as 0).
DropDay dropDayOf(const std::optional<std::string>& text, std::int64_t nowMs);
std::string dropDayText(const DropDay& day);
// Whether one more drop of `length` bytes stays inside the day's budget.
bool dropDayAllows(const DropDay& day, std::int64_t length);

// "error: full", "busy", "limit", "net", "tor": the send goes on as slices.
bool dropFallsBack(const std::string& result);
// "error: drop full" / "error: drop busy": the service asks to try later.
bool dropTryLater(const std::string& result);
// "error: drop limit": the day budget is used up.
bool dropDayDone(const std::string& result);

// The wait before the next attempt after `tries` failed ones:
// 30 s × 2^min(tries, 7), at most one hour.
std::int64_t fetchRetryDelay(std::int64_t tries);

// Folders of the container's media folder. Every name here is made by the
// program; nothing a sender sends reaches a path.
std::string fetchPathIn(const std::string& mediaDir);  // "<media>/fetch/<32 hex>", folder made
// "<media>/held/<32 hex>": named by the SHA-256 of "zenfa-held:" and the drop's fetch token.
std::string heldPathIn(const std::string& mediaDir, const std::string& token);
std::string gotPathFor(const std::string& path);  // the same leaf in "got" beside the file's folder
bool inFetchFolder(const std::string& path);
// Adopts the held partial download of a token as `path`'s ".part"; true when
// it did (never without a token, nor over a ".part" that is there already).
bool takeHeld(const std::string& mediaDir, const std::string& token, const std::string& path);

// The kind of a received drop, which picks its automatic download.
enum class DropKind { none, photo, video, file };
DropKind dropKindOf(const std::optional<std::string>& fileName, bool albumOfFiles = false);
// Whether the links now (the connection kinds joined by ",": "wifi",
// "ethernet", "vpn", "other", "mobile", "none") cost nothing per byte: on the
// computer any link counts as unmetered unless a mobile one is among them.
bool unmeteredKinds(const std::string& kinds);
// Whether a kind is fetched without asking, given the container's choice of
// the kind ("always", "wifi", "never") and whether the network is unmetered.
bool fetchedByChoice(DropKind kind, const std::string& choice, bool unmetered);

}  // namespace zenfa
