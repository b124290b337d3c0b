// An open conversation over a real everyday database, with its sends and
// revisions scripted by the test: seals answer at once, the route answers
// the word the test sets, and the chat's revision is a counter.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/chat/chat_drafts.h"
#include "app/chat/chat_state.h"
#include "session_fixture.h"
#include "support/event_loop.h"

namespace zenfa::test {

inline QCoro::Task<SealedFor> sealAs(std::string envelope) { co_return SealedFor{"sealed:" + envelope, 1}; }
inline QCoro::Task<std::string> wordOf(std::string word) { co_return word; }
inline QCoro::Task<bool> boolOf(bool v) { co_return v; }
inline QCoro::Task<std::int64_t> nonceOf() { co_return 7; }
inline QCoro::Task<void> nothingYet() { co_return; }

class ChatFixture : public SessionFixture {
protected:
    ChatFixture() {
        view = std::make_shared<Session>(live);
        setCurrentSession(view);
        ChatDrafts::shared().reset();
        lastReadPerPeer().clear();
        addContact(*live, peer);
    }
    ~ChatFixture() override { ChatDrafts::shared().reset(); }

    ChatHooks hooks() {
        ChatHooks h;
        h.session = [this] { return view; };
        h.chatRev = [this](const std::string&) { return rev; };
        h.chatChanged = [this](const std::string&) { ++rev; };
        h.claimSend = [this](const std::string& uid) { return claims.insert(uid).second; };
        h.releaseSend = [this](const std::string& uid) { claims.erase(uid); };
        h.claimed = [this](const std::string& uid) { return claims.contains(uid); };
        h.linkUp = [this] { return link; };
        h.hasSession = [](std::string) { return boolOf(true); };
        h.grind = [](std::string) { return nonceOf(); };
        h.seal = [this](std::string, std::string envelope) {
            sealed.push_back(envelope);
            return sealAs(std::move(envelope));
        };
        h.route = [this](RouteAsk ask) {
            routed.push_back(ask.cipher);
            routedPaired.push_back(ask.backPaired);
            return wordOf(word);
        };
        h.newUid = [this] { return "uid" + std::to_string(++uids); };
        h.reactFrame = [this](std::string, std::string uid, std::string emoji) {
            frames.push_back("reaction " + uid + " " + emoji);
            return nothingYet();
        };
        h.editFrame = [this](std::string, std::string uid, std::string text) {
            frames.push_back("edit " + uid + " " + text);
            return nothingYet();
        };
        h.unsendFrame = [this](std::string, std::string uid) {
            frames.push_back("unsend " + uid);
            return nothingYet();
        };
        h.pinFrame = [this](std::string, std::string uid, bool pinned) -> QCoro::Task<void> {
            frames.push_back((pinned ? "pin " : "unpin ") + uid);
            co_await view->setPinned(uid, pinned);
        };
        return h;
    }
    // Files that are not here yet come from `waits`; getting one makes it
    // come, pausing it pauses it, and each step is noted in `waitSteps`.
    void followWaits(ChatHooks& h) {
        h.fileWaitOf = [this](const std::string& uid) -> std::optional<FileWait> {
            if (auto it = waits.find(uid); it != waits.end()) return it->second;
            return std::nullopt;
        };
        h.downloadNow = [this](std::string uid) -> QCoro::Task<void> {
            waitSteps.push_back("get " + uid);
            waits[uid].state = WaitState::coming;
            co_return;
        };
        h.pauseDownload = [this](std::string uid) -> QCoro::Task<void> {
            waitSteps.push_back("pause " + uid);
            waits[uid].state = WaitState::paused;
            co_return;
        };
    }
    std::unique_ptr<ChatState> openChat(ChatOpen o = {}) {
        if (o.peerId.empty()) o.peerId = peer;
        auto s = std::make_unique<ChatState>(o, hooks());
        runTask(s->start());
        return s;
    }
    // A chat of the peer opened with `h`, its first pages read.
    std::unique_ptr<ChatState> startedChat(ChatHooks h) {
        auto s = std::make_unique<ChatState>(ChatOpen{.peerId = peer}, std::move(h));
        runTask(s->start());
        settle();
        return s;
    }
    // A stored row; answers its rowid.
    std::int64_t addRow(const std::string& uid, std::int64_t at, const std::string& direction = "in",
                        int sent = 1, const std::string& text = "") {
        exec(*live,
             "INSERT INTO messages (peer_id, direction, plaintext, sent_at, written_at, msg_uid, sent) "
             "VALUES (?, ?, ?, ?, ?, ?, ?)",
             {peer, direction, text.empty() ? "text " + uid : text, at, at, uid, sent});
        return conn(*live).scalar("SELECT MAX(id) FROM messages").asInt();
    }
    std::int64_t sentOf(const std::string& uid) {
        return conn(*live).scalar("SELECT sent FROM messages WHERE msg_uid = ?", {uid}).asInt();
    }
    static std::vector<std::string> uidsOf(const ChatState& s) {
        std::vector<std::string> out;
        for (const auto& r : s.rows()) out.push_back(r->msgUid.value_or(rowKey(*r)));
        return out;
    }
    // Lets every started task run to its end.
    // (the database answers on its own thread, so the loop runs a while).
    void settle() {
        spinUntil([] { return false; }, std::chrono::milliseconds(150));
        awaitShreds();
    }

    const std::string peer = "peer-a";
    std::shared_ptr<const Session> view;
    std::int64_t rev = 0;
    bool link = true;
    std::string word = "ok";
    std::set<std::string> claims;
    std::vector<std::string> sealed, routed, frames;
    std::map<std::string, FileWait> waits;
    std::vector<std::string> waitSteps;
    std::vector<bool> routedPaired;  // the back-paired mark each route was asked with
    int uids = 0;
};

}  // namespace zenfa::test
