#include "app/receive/block_spans.h"

#include <algorithm>

namespace zenfa {

namespace {

constexpr std::int64_t kStampSlackMs = 600'000;

bool spanHolds(const BlockSpan& span, std::int64_t stamp, std::int64_t slack) {
    return span.to && span.from <= stamp && *span.to > stamp + slack;
}

}  // namespace

bool stampHeld(const std::vector<BlockSpan>& spans, std::int64_t arrival, std::int64_t now,
               std::optional<std::int64_t> wrappedAt, std::optional<std::int64_t> writtenAt) {
    std::optional<std::int64_t> stamp = writtenAt ? writtenAt : wrappedAt;
    if (!stamp || *stamp <= 0) return false;
    if (wrappedAt && *wrappedAt > 0 && *wrappedAt < *stamp) stamp = *wrappedAt;
    if (*stamp > now + kStampSlackMs) stamp = now;
    const std::int64_t slack = !wrappedAt || *wrappedAt < 1 ? kStampSlackMs
                                                            : std::clamp<std::int64_t>(arrival - *wrappedAt, 0, kStampSlackMs);
    return std::any_of(spans.begin(), spans.end(), [&](const BlockSpan& s) { return spanHolds(s, *stamp, slack); });
}

bool heldBySpans(const std::vector<BlockSpan>& spans, std::int64_t arrivedAt, std::int64_t now,
                 const std::optional<wire::Reached>& reached, std::optional<std::int64_t> wrappedAt,
                 std::optional<std::int64_t> writtenAt) {
    std::vector<BlockSpan> closed;
    std::copy_if(spans.begin(), spans.end(), std::back_inserter(closed), [](const BlockSpan& s) { return s.to.has_value(); });
    if (!reached) return stampHeld(closed, arrivedAt, now, wrappedAt, writtenAt);
    for (const auto& span : closed) {
        const std::int64_t to = *span.to;
        if (reached->until <= span.from) continue;
        if (reached->until <= to) return true;
        if (reached->from < to || !wrappedAt) {
            if (stampHeld({span}, reached->until, now, wrappedAt, writtenAt)) return true;
            continue;
        }
        const std::int64_t shift = writtenAt && *writtenAt < *wrappedAt ? *wrappedAt - *writtenAt : 0;
        if (span.from <= reached->until - shift && reached->until - shift < to) return true;
    }
    return false;
}

}  // namespace zenfa
