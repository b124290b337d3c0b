// Actions on single messages of an open conversation: reacting, editing and
// taking back. The row changes on screen at once; the database and the
// peer's side frame follow.
#include <algorithm>

#include "app/chat/chat_state.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"

namespace zenfa {

QCoro::Task<> ChatState::react(MsgRef row, std::string emoji) {
    if (!row->msgUid) co_return;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string uid = *row->msgUid, peer = open_.peerId;
    const auto mine = row->reactions.find("");
    const bool takeBack = mine != row->reactions.end() && mine->second == emoji;
    if (takeBack) row->reactions.erase(mine);
    else row->reactions[""] = emoji;
    ++row->look;
    rebuild();
    try {
        if (takeBack) co_await v->removeReaction(uid);
        else co_await v->addReaction(uid, emoji);
        if (hooks->reactFrame) co_await hooks->reactFrame(peer, uid, takeBack ? std::string() : emoji);
    } catch (const std::exception&) {
    }
    hooks->chatChanged(peer);
}

QCoro::Task<> ChatState::editRow(MsgRef row, std::string text) {
    const auto a = text.find_first_not_of(" \t\r\n");
    if (!row->msgUid || !row->out() || a == std::string::npos) co_return;
    text = text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
    if (text == row->plaintext) co_return;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string uid = *row->msgUid, peer = open_.peerId;
    row->plaintext = text;
    row->edited = true;
    ++row->look;
    rebuild();
    try {
        co_await v->editMessage(uid, text);
        if (hooks->editFrame) co_await hooks->editFrame(peer, uid, text);
    } catch (const std::exception&) {
    }
    hooks->chatChanged(peer);
}

QCoro::Task<> ChatState::takeBack(MsgRef row) {
    if (!row->msgUid || !row->out()) co_return;
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string uid = *row->msgUid, peer = open_.peerId;
    row->burnt = true;
    ++row->look;
    if (replyTo_ == row) replyTo_.reset();
    rebuild();
    try {
        co_await v->deleteMessage(uid);
        if (hooks->unsendFrame) co_await hooks->unsendFrame(peer, uid);
    } catch (const std::exception&) {
    }
    co_await sleepFor(Millis(800));
    if (*alive) {
        rows_.erase(std::remove(rows_.begin(), rows_.end(), row), rows_.end());
        rebuild();
    }
    hooks->refreshContacts();
    hooks->chatChanged(peer);
}

}  // namespace zenfa
