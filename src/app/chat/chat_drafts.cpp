#include "app/chat/chat_drafts.h"

#include "app/session/session.h"

namespace zenfa {

namespace {

constexpr Millis kDraftWriteDelay{400};

bool draftBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string draftTrimEnd(const std::string& s) {
    const auto end = s.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

bool draftEndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string composerWith(const std::string& body, const std::string& extra) {
    if (extra.empty()) return body;
    if (draftBlank(body)) return extra;
    const std::string trimmed = draftTrimEnd(body);
    if (trimmed == extra || draftEndsWith(trimmed, "\n" + extra)) return body;
    return body + "\n" + extra;
}

ChatDrafts& ChatDrafts::shared() {
    static ChatDrafts store;
    return store;
}

void ChatDrafts::reset() {
    held_.clear();
    waiting_.clear();
}

std::optional<Draft> ChatDrafts::held(const std::string& key) {
    auto it = held_.find(key);
    if (it == held_.end()) return std::nullopt;
    if (it->second.spentAt(Clock::current().nowMs())) {
        held_.erase(it);
        return std::nullopt;
    }
    return it->second;
}

QCoro::Task<ChatDrafts::Kept> ChatDrafts::readKept(std::shared_ptr<const Session> view, std::string peer,
                                                   std::string key) {
    Kept out;
    if (!view) co_return out;
    try {
        auto awaited1 = view->ofPeer(peer).draftOf(peer, false);
        std::optional<Draft> d = co_await std::move(awaited1);
        out.read = true;
        if (d && d->spentAt(Clock::current().nowMs())) d.reset();
        if (d && !held_.contains(key)) held_[key] = *d;
        out.draft = std::move(d);
    } catch (const std::exception&) {
        out.read = false;
    }
    co_return out;
}

void ChatDrafts::typed(std::shared_ptr<const Session> view, const std::string& peer, const std::string& key,
                       Draft draft, bool clock) {
    auto it = held_.find(key);
    if (draftBlank(draft.body)) {
        if (it != held_.end()) held_.erase(it);
        drop(std::move(view), peer, key);
        return;
    }
    if (it != held_.end() && !clock) {
        if (it->second.body == draft.body && it->second.replyTo == draft.replyTo) return;
        draft.updatedAt = it->second.updatedAt;
        draft.burnSecs = it->second.burnSecs;
    }
    held_[key] = draft;
    Waiting& w = waiting_[key];
    w.view = std::move(view);
    w.peer = peer;
    if (!w.timer) w.timer = std::make_unique<Timer>();
    w.timer->start(kDraftWriteDelay, false, [this, key] { write(key); });
}

QCoro::Task<> ChatDrafts::writeNow(const std::string& key) {
    if (!waiting_.contains(key)) co_return;
    auto awaited2 = write(key);
    co_await std::move(awaited2);
}

QCoro::Task<> ChatDrafts::write(std::string key) {
    auto it = waiting_.find(key);
    if (it == waiting_.end()) co_return;
    std::shared_ptr<const Session> view = std::move(it->second.view);
    const std::string peer = it->second.peer;
    waiting_.erase(it);
    if (!view) co_return;
    try {
        auto h = held_.find(key);
        if (h != held_.end()) {
            auto awaited3 = view->ofPeer(peer).putDraft(peer, h->second, false);
            co_await std::move(awaited3);
        }
        else {
            auto dropping = view->ofPeer(peer).dropDraftRow(peer, false);
            co_await std::move(dropping);
        }
    } catch (const std::exception&) {
    }
}

QCoro::Task<> ChatDrafts::drop(std::shared_ptr<const Session> view, std::string peer, std::string key) {
    held_.erase(key);
    waiting_.erase(key);
    if (!view) co_return;
    try {
        auto awaited5 = view->ofPeer(peer).dropDraftRow(peer, false);
        co_await std::move(awaited5);
    } catch (const std::exception&) {
    }
}

}  // namespace zenfa
