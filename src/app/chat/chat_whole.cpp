// What the chat menu does to the whole conversation: mute, pin to the top
// of the list, archive, the private note, clearing this copy and blocking.
#include "app/chat/chat_state.h"
#include "app/db/rows/row_value.h"
#include "app/session/session.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

QCoro::Task<> ChatState::toggleMute() {
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string peer = open_.peerId;
    const bool on = !muted_;
    if (hooks->muteChat) {
        auto muting = hooks->muteChat(peer, on);
        co_await std::move(muting);
    } else {
        auto writing = v->setMuted(peer, on);
        co_await std::move(writing);
    }
    hooks->refreshContacts();
    if (!*alive) co_return;
    muted_ = on;
    rebuild();
}

QCoro::Task<> ChatState::toggleChatPin() {
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string peer = open_.peerId;
    auto reading = v->getContact(peer);
    const std::optional<RowMap> row = co_await std::move(reading);
    const bool was = row && rowInt(*row, "pinned") == 1;
    auto writing = v->setContactPinned(peer, !was);
    co_await std::move(writing);
    hooks->refreshContacts();
    if (*alive) emit toast(q(was ? l10n().chatUnpinned() : l10n().chatPinnedToTop()));
}

QCoro::Task<> ChatState::archiveChat() {
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string peer = open_.peerId;
    if (hooks->archiveChat) {
        auto archiving = hooks->archiveChat(peer, true);
        co_await std::move(archiving);
    } else {
        auto writing = v->setArchived(peer, true);
        co_await std::move(writing);
    }
    hooks->refreshContacts();
    if (*alive) emit leaveAsked();
}

QCoro::Task<> ChatState::clearChat() {
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string peer = open_.peerId;
    auto clearing = v->clearConversation(peer);
    co_await std::move(clearing);
    hooks->refreshContacts();
    hooks->chatChanged(peer);
    if (!*alive) co_return;
    rows_.clear();
    heldUids_.clear();
    replyTo_.reset();
    find_.clear();
    pinCount_ = 0;
    rebuild();
}

QCoro::Task<> ChatState::blockChat() {
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string peer = open_.peerId;
    if (hooks->blockPeer) {
        auto blocking = hooks->blockPeer(peer);
        co_await std::move(blocking);
    } else {
        auto writing = v->setBlocked(peer, true);
        co_await std::move(writing);
    }
    hooks->refreshContacts();
    if (!*alive) co_return;
    blocked_ = true;
    rebuild();
}

QCoro::Task<std::string> ChatState::readNote() {
    auto v = view();
    if (!v) co_return std::string();
    auto reading = v->getContact(open_.peerId);
    const std::optional<RowMap> row = co_await std::move(reading);
    co_return row ? rowTextOr(*row, "note") : std::string();
}

QCoro::Task<> ChatState::saveNote(std::string text) {
    auto alive = alive_;
    auto v = view();
    if (!v) co_return;
    const auto a = text.find_first_not_of(" \t\r\n");
    text = a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
    auto writing = v->setNote(open_.peerId, text.empty() ? std::nullopt : std::optional<std::string>(text));
    co_await std::move(writing);
    if (*alive) emit toast(q(l10n().chatNoteSaved()));
}

}  // namespace zenfa
