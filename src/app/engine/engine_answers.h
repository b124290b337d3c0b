// Pure readers and writers of engine texts: the relay poll answer, the
// acknowledgement body, the catch-up state, file progress and the onion
// listener's start answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zenfa {

// What one relay poll took out of the engine. The lists run side by side,
// one entry per frame that counts.
struct RelayPoll {
    std::vector<std::pair<std::string, std::string>> msgs;  // (cipher, peer)
    std::vector<int> places;                                  // index in the answer's "m"
    std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>> reached;  // (from, until)
    std::string token;
    std::vector<std::optional<std::int64_t>> written;  // ms
};

// Empty lists and an empty token for anything unreadable.
RelayPoll parseRelayPoll(const std::string& text);

// A JSON array of the failed places when nothing is held; else an object of
// "f" (failed), "h" (held) and "g" (the held frames' media ids).
std::string ackBody(const std::vector<int>& failed, const std::vector<std::string>& mediaIds,
                    const std::vector<int>& held);

// "<catching up> <finished catch-ups>"; (0, 0) when unreadable.
std::pair<std::int64_t, std::int64_t> parseCatchupState(const std::string& text);

struct FileProgress {
    std::int64_t done = 0;
    bool preparing = false;
    std::int64_t total = 0;
    bool operator==(const FileProgress&) const = default;
};
// "<done> <total> [1]"; nothing unless both numbers read and the total is above 0.
std::optional<FileProgress> parseFileProgress(const std::string& text);

// The onion address in the listener's start answer: "" for "client".
std::string onionOfStart(const std::string& answer);

// Cuts at "\n"; the empty text gives no parts.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace zenfa
