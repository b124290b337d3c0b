// The words of a received file that is not here yet: its size, how much of
// it came, and the status line of its card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/files/app_state_files.h"

namespace zenfa {

// Under 1024 bytes whole bytes; from 1 MiB MiB with one decimal; else whole KiB.
std::string humanFileSize(std::int64_t bytes);
// The fetched bytes (the size times the share clamped to 0 to 1, rounded) of the size.
std::string doneOfText(std::int64_t size, double share);
// About how long is left: "less than a minute", whole minutes rounded up to
// 90, then whole hours.
std::string leftText(std::int64_t seconds);
// Paused: how much came; coming: how much came and, when known, the time
// left; offered: the size and what to do to get it.
std::string fileWaitLine(const FileWait& wait, std::optional<std::int64_t> secondsLeft, bool unmetered);

}  // namespace zenfa
