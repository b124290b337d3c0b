// The link-status pill keeps its ready state for 20 s after the link drops,
// so a short drop does not flicker the pill.
#pragma once

#include <cstdint>
#include <optional>

namespace zenfa {

inline constexpr std::int64_t kPillGraceMs = 20'000;

// Online, Tor not off, and the last ready moment less than 20 s ago (not in the future).
inline bool pillHoldsReady(std::int64_t nowMs, bool online, bool torOn, std::optional<std::int64_t> lastReadyAt) {
    if (!online || !torOn || !lastReadyAt) return false;
    const std::int64_t since = nowMs - *lastReadyAt;
    return since >= 0 && since < kPillGraceMs;
}

// When the held ready state ends, or nothing when it is not held.
inline std::optional<std::int64_t> pillGraceEnds(std::int64_t nowMs, bool online, bool torOn,
                                                 std::optional<std::int64_t> lastReadyAt) {
    if (!lastReadyAt || !pillHoldsReady(nowMs, online, torOn, lastReadyAt)) return std::nullopt;
    return *lastReadyAt + kPillGraceMs;
}

}  // namespace zenfa
