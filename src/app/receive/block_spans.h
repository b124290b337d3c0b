// Whether a frame was sent while its sender was blocked: a frame that comes
// after an unblock may have been written during the block (it waited on a
// relay or in an inbox), and is then not filed. The test reads the closed
// block spans (from, to) of the sender against the window in which the frame
// reached the relay, else against the frame's own time stamps. All times are
// milliseconds since the epoch.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/db/rows/block_rows.h"
#include "core/wire/send_order.h"

namespace zenfa {

// By the frame's stamps: its written time (else its wrap time, whichever is
// earlier when both are there, and never more than ten minutes ahead of now)
// lies in a span that ended more than a slack later; the slack is the time
// the frame took from its wrapping to its arrival, at most ten minutes.
bool stampHeld(const std::vector<BlockSpan>& spans, std::int64_t arrival, std::int64_t now,
               std::optional<std::int64_t> wrappedAt, std::optional<std::int64_t> writtenAt);

// By the reach window when there is one, else by the stamps. Open spans
// (no end yet) are not looked at: a blocked sender's frames stop earlier.
bool heldBySpans(const std::vector<BlockSpan>& spans, std::int64_t arrivedAt, std::int64_t now,
                 const std::optional<wire::Reached>& reached, std::optional<std::int64_t> wrappedAt,
                 std::optional<std::int64_t> writtenAt);

}  // namespace zenfa
