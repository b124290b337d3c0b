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
        if (takeBack) {
            auto awaited1 = v->removeReaction(uid);
            co_await std::move(awaited1);
        }
        else {
            auto adding = v->addReaction(uid, emoji);
            co_await std::move(adding);
        }
        if (hooks->reactFrame) {
            auto awaited3 = hooks->reactFrame(peer, uid, takeBack ? std::string() : emoji);
            co_await std::move(awaited3);
        }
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
        auto awaited4 = v->editMessage(uid, text);
        co_await std::move(awaited4);
        if (hooks->editFrame) {
            auto awaited5 = hooks->editFrame(peer, uid, text);
            co_await std::move(awaited5);
        }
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
        auto awaited6 = v->deleteMessage(uid);
        co_await std::move(awaited6);
        if (hooks->unsendFrame) {
            auto awaited7 = hooks->unsendFrame(peer, uid);
            co_await std::move(awaited7);
        }
    } catch (const std::exception&) {
    }
    auto awaited8 = sleepFor(Millis(800));
    co_await std::move(awaited8);
    if (*alive) {
        rows_.erase(std::remove(rows_.begin(), rows_.end(), row), rows_.end());
        rebuild();
    }
    hooks->refreshContacts();
    hooks->chatChanged(peer);
}

}  // namespace zenfa
