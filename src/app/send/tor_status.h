// The engine's status line: fields separated by "|": state word, bootstrap
// percent, (unused), route usable, route generation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zenfa {

enum class TorState { off, starting, bootstrapped, publishing, reachable };

struct TorLine {
    TorState status = TorState::off;
    std::int64_t percent = 0;
    bool usable = false;
    std::int64_t generation = 0;
    bool operator==(const TorLine&) const = default;
};

// A line too short to carry the usable field, or one whose field is not
// "1", reads as not usable: a route that cannot be read is never used.
TorLine parseTorLine(std::string_view line);
// Bootstrapped, publishing or reachable.
inline bool torUp(TorState s) { return s == TorState::bootstrapped || s == TorState::publishing || s == TorState::reachable; }
std::string torStateWord(TorState s);

}  // namespace zenfa
