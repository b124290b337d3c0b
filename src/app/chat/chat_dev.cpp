// The developer chat on the conversation page: its opening kept in step
// with the stored chat and its line, the start every send waits for, the
// lines that stop the composer, and the welcome row over the thread.
#include "app/chat/chat_state.h"

#include <algorithm>

#include "core/runtime/clock.h"
#include "l10n/l10n.h"

namespace zenfa {

std::optional<DevRow> ChatState::devShown() const {
    std::optional<DevRow> row = hooks_->devShown();
    if (!row || row->chatId != open_.peerId) return std::nullopt;
    return row;
}

bool ChatState::devNameless() const {
    if (const auto shown = devShown(); shown && shown->nameless) return true;
    return devRow_ && devRow_->state == DevState::anon && devRow_->anonXPriv.empty();
}

bool ChatState::devRetired() const {
    const auto shown = devShown();
    return shown && shown->keyStatus == DevKeyStatus::retired;
}

bool ChatState::devNewKeyShown() const {
    const auto shown = devShown();
    return shown && shown->keyStatus == DevKeyStatus::previous;
}

std::optional<std::string> ChatState::devStop() const {
    if (!isDev()) return std::nullopt;
    if (devRetired()) return std::string(l10n().devKeyRetired());
    if (devNameless())
        return std::string(hooks_->desktop ? l10n().devNamelessLineDesk() : l10n().devNamelessLine());
    return std::nullopt;
}

std::optional<bool> ChatState::chooseDevName(bool anon) {
    if (!devOpening_) return std::nullopt;
    return devOpening_->choose(anon);
}

void ChatState::syncDev() {
    if (!devOpening_) return;
    if (devRow_ && (devRow_->state == DevState::everyday || devRow_->state == DevState::anon))
        devOpening_->sync(devRow_->state == DevState::anon);
    if (const auto shown = devShown(); shown && shown->started) devOpening_->sync(shown->anon);
}

QCoro::Task<bool> ChatState::ensureDevStarted() {
    if (!devOpening_) co_return true;
    auto alive = alive_;
    // The next attempt hides what the last one left above the composer.
    if (!devOpening_->started() && (devKeyFailed_ || devStartFailed_)) {
        devKeyFailed_ = devStartFailed_ = false;
        rebuild();
    }
    auto starting = devOpening_->ensure();
    const DevStart outcome = co_await std::move(starting);
    if (!*alive) co_return false;
    switch (outcome) {
    case DevStart::ok: co_return true;
    case DevStart::keyFailed:
        hooks_->devTap(true);
        devKeyFailed_ = true;
        rebuild();
        co_return false;
    case DevStart::needsUpdate:
        hooks_->devTap(false);
        devStartFailed_ = true;
        rebuild();
        co_return false;
    case DevStart::none: co_return false;
    }
    co_return false;
}

MsgRef ChatState::welcomeBefore(const std::vector<MsgRef>& rows) const {
    if (!isDev()) return nullptr;
    std::int64_t at = devRow_ && devRow_->createdAt > 0 ? devRow_->createdAt : Clock::current().nowMs();
    const auto first = std::find_if(rows.begin(), rows.end(), [](const MsgRef& r) { return !r->welcome; });
    if (first != rows.end() && at >= (*first)->time) at = (*first)->time - 1;
    auto row = std::make_shared<ChatMsg>();
    row->direction = "in";
    row->plaintext = std::string(l10n().devWelcome());
    row->time = at;
    row->welcome = true;
    return row;
}

}  // namespace zenfa
