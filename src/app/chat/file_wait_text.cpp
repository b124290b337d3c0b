#include "app/chat/file_wait_text.h"

#include <algorithm>
#include <cmath>

#include "l10n/l10n.h"
#include "l10n/numbers.h"

namespace zenfa {

std::string humanFileSize(std::int64_t bytes) {
    bytes = std::max<std::int64_t>(0, bytes);
    if (bytes < 1024) return l10n().mediaBubblesB(whole(bytes));
    if (bytes >= 1'048'576) return l10n().mediaBubblesMb(decimal(1, static_cast<double>(bytes) / 1'048'576.0));
    return l10n().mediaBubblesKb(whole(std::llround(static_cast<double>(bytes) / 1024.0)));
}

std::string doneOfText(std::int64_t size, double share) {
    const auto done = static_cast<std::int64_t>(std::llround(static_cast<double>(size) * std::clamp(share, 0.0, 1.0)));
    return l10n().transferSizeOf(humanFileSize(done), humanFileSize(size));
}

std::string leftText(std::int64_t seconds) {
    if (seconds < 60) return std::string(l10n().transferLeftSoon());
    const std::int64_t minutes = (seconds + 59) / 60;
    if (minutes <= 90) return l10n().transferLeftMinutes(whole(minutes));
    return l10n().transferLeftHours(whole(std::llround(static_cast<double>(minutes) / 60.0)));
}

std::string fileWaitLine(const FileWait& wait, std::optional<std::int64_t> secondsLeft, bool unmetered) {
    switch (wait.state) {
    case WaitState::paused: return l10n().transferPausedAt(doneOfText(wait.size, wait.share));
    case WaitState::coming: {
        std::string progress = doneOfText(wait.size, wait.share);
        if (secondsLeft) progress = l10n().transferSizeLine(progress, leftText(*secondsLeft));
        return l10n().transferReceiving(progress);
    }
    case WaitState::asks: break;
    }
    const std::string_view action =
        wait.autoGet == "wifi" && !unmetered ? l10n().transferOnWifi() : l10n().transferTapToDownload();
    return l10n().transferSizeLine(humanFileSize(wait.size), action);
}

}  // namespace zenfa
