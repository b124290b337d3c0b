// Received files that are not here yet: the wait of a held row, the card's
// tap, and a redraw whenever a wait moves.
#include "app/chat/chat_state.h"

#include <cmath>

namespace zenfa {

std::optional<FileWait> ChatState::waitOf(const ChatMsg& row) const {
    if (row.out() || !row.msgUid || row.welcome) return std::nullopt;
    return hooks_->fileWaitOf(*row.msgUid);
}

QCoro::Task<> ChatState::tapWait(MsgRef row) {
    const std::optional<FileWait> wait = row ? waitOf(*row) : std::nullopt;
    if (!wait) co_return;
    const std::string uid = *row->msgUid;
    auto step = wait->state == WaitState::coming ? hooks_->pauseDownload : hooks_->downloadNow;
    if (!step) co_return;
    auto stepping = step(uid);
    co_await std::move(stepping);
}

void ChatState::waitsMoved() {
    // A share is drawn to the whole percent; finer moves draw nothing new.
    std::map<std::string, std::pair<WaitState, int>> now;
    for (const MsgRef& r : rows_)
        if (const auto wait = waitOf(*r))
            now[*r->msgUid] = {wait->state, static_cast<int>(std::lround(wait->share * 100))};
    if (now == waitsShown_) return;
    // A row whose wait changed is measured again.
    for (const MsgRef& r : rows_) {
        if (!r->msgUid) continue;
        const auto a = now.find(*r->msgUid), b = waitsShown_.find(*r->msgUid);
        const bool had = b != waitsShown_.end(), has = a != now.end();
        if (had != has || (has && a->second != b->second)) ++r->look;
    }
    waitsShown_ = std::move(now);
    rebuild();
}

}  // namespace zenfa
