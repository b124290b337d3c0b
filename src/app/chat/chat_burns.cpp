// Read marks and burn clocks of the open chat: the chat is marked read only
// while the page is really in front of the user; an incoming burn row starts
// its clock once seen (or 24 hours after it was sent), an own one once it has
// left; every running clock counts down once a second, and a row goes from
// the page and the database when its moment comes.
#include "app/chat/chat_state.h"

#include <algorithm>
#include <cstdio>

#include "app/lock/within.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {

std::int64_t burnNowMs() { return Clock::current().nowMs(); }

std::string burnTwoDigits(std::int64_t n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(n));
    return buf;
}

void burnDropped(std::exception_ptr e) { trace(failureNote("chat", "burn step not done", e)); }

}  // namespace

std::string burnLeft(std::int64_t ms) {
    if (ms < 1000) return std::string(l10n().chat0s());
    const std::int64_t secs = ms / 1000;
    if (secs < 60) return l10n().chatBurnS(std::to_string(secs));
    if (secs < 3600) return l10n().chatMS(std::to_string(secs / 60), burnTwoDigits(secs % 60));
    return l10n().chatHM(std::to_string(secs / 3600), burnTwoDigits(secs % 3600 / 60));
}

std::optional<std::string> burnLabel(const ChatMsg& msg, std::int64_t nowMs) {
    if (msg.burnAt) return burnLeft(*msg.burnAt - nowMs);
    if (msg.burnWaits()) return burnLeft(*msg.burnSecs * 1000);
    return std::nullopt;
}

// ---- marking read -------------------------------------------------------------

bool ChatState::mayLightNow() const { return !hooks_->locked() && !hooks_->quiet(); }

ReadBurns& ChatState::reads() {
    if (reads_) return *reads_;
    ReadBurns::Ports ports;
    ports.mayLight = [this] { return mayLightNow(); };
    ports.shown = [this] { return timers_.running() && routeCurrent() && mayLightNow(); };
    ports.openUids = [this] {
        std::vector<std::string> out;
        for (const auto& r : rows_)
            if (r->msgUid && r->burnUnread() && !r->burnt) out.push_back(*r->msgUid);
        return out;
    };
    ports.inView = [this](const std::vector<std::string>& uids) {
        return inView_ ? inView_(uids) : std::set<std::string>();
    };
    ports.light = [this](std::vector<std::string> uids) { return lightRead(std::move(uids)); };
    reads_ = std::make_unique<ReadBurns>(std::move(ports));
    return *reads_;
}

QCoro::Task<> ChatState::markRead() {
    reads().look();
    auto v = view();
    if (!v) co_return;
    auto hooks = hooks_;
    const std::string peer = open_.peerId;
    try {
        auto clearing = v->clearUnread(peer);
        co_await std::move(clearing);
        hooks->refreshContacts();
    } catch (const std::exception&) {
    }
    hooks->clearNotificationsFor(peer);
}

void ChatState::lockMoved() {
    if (hooks_->locked()) {
        unreadWhileLocked_ = true;
        return;
    }
    if (!unreadWhileLocked_) return;
    unreadWhileLocked_ = false;
    if (routeCurrent()) cameBack();
}

void ChatState::cameBack() {
    hooks_->claimChat(open_.peerId);
    markRead();
    catchUp();
}

void ChatState::catchUp() {
    rev_ = hooks_->chatRev(open_.peerId);
    runDetached(loadMessages(), burnDropped);
    runDetached(refreshDelivered(), burnDropped);
    runDetached(reconcileSending(), burnDropped);
}

QCoro::Task<std::map<std::string, std::int64_t>> ChatState::lightRead(std::vector<std::string> uids) {
    auto alive = alive_;
    auto hooks = hooks_;
    auto v = view();
    if (!v) co_return std::map<std::string, std::int64_t>{};
    auto lighting = v->lightReadBurns(open_.peerId, uids);
    std::map<std::string, std::int64_t> lit = co_await std::move(lighting);
    if (!*alive || lit.empty()) co_return lit;
    for (auto& r : rows_) {
        if (!r->msgUid) continue;
        auto it = lit.find(*r->msgUid);
        if (it == lit.end() || !r->burnUnread()) continue;
        r->burnAt = it->second;
        r->burnUnseen = false;
        ++r->look;
    }
    rebuild();
    refreshPinCount();
    hooks->refreshContacts();
    co_return lit;
}

// ---- own clocks and delivery ---------------------------------------------------

QCoro::Task<> ChatState::takeBurn(MsgRef row) {
    if (!row || !row->burnSecs || !row->msgUid || row->burnAt) co_return;
    auto v = view();
    if (!v) co_return;
    auto lighting = v->lightBurn(*row->msgUid);
    const std::optional<std::int64_t> at = co_await std::move(lighting);
    if (!at) co_return;
    row->burnAt = *at;
    ++row->look;
}

QCoro::Task<> ChatState::refreshDelivered() {
    std::vector<MsgRef> open;
    for (const auto& r : rows_)
        if (r->out() && r->msgUid && (!r->delivered || r->sending || r->parked || r->failed)) open.push_back(r);
    if (open.empty()) co_return;
    auto alive = alive_;
    auto hooks = hooks_;
    auto v = view();
    if (!v) co_return;
    bool moved = false;
    for (const auto& r : open) {
        auto reading = v->sendState(*r->msgUid);
        const SendState st = co_await std::move(reading);
        if (!*alive) co_return;
        if (st.delivered && !r->delivered) {
            r->delivered = true;
            ++r->look;
            moved = true;
        }
        const bool left = st.delivered || (st.sent && !hooks->mediaInflight(*r->msgUid));
        if (left && (r->sending || r->parked || r->failed)) {
            r->sending = r->parked = r->failed = false;
            ++r->look;
            hooks->mediaProgressEnd(*r->msgUid);
            auto burning = takeBurn(r);
            co_await std::move(burning);
            if (!*alive) co_return;
            moved = true;
        }
    }
    if (moved) rebuild();
}

// ---- the burn job -----------------------------------------------------------------

std::optional<std::int64_t> ChatState::startByOf(const ChatMsg& row, std::int64_t now) const {
    if (!row.burnWaits()) return std::nullopt;
    return std::min(row.came(), now) + kBurnStartByMs;
}

void ChatState::startWaited(std::int64_t now) {
    for (auto& r : rows_) {
        const auto by = startByOf(*r, now);
        if (!by || now < *by) continue;
        r->burnAt = *by + *r->burnSecs * 1000;
        r->burnUnseen = true;
        ++r->look;
    }
}

std::optional<Millis> ChatState::burnWait() {
    const std::int64_t now = burnNowMs();
    startWaited(now);
    std::optional<std::int64_t> earliest, nextStart;
    bool anyBurn = false;
    for (const auto& r : rows_) {
        if (auto by = startByOf(*r, now); by && *by > now) nextStart = std::min(nextStart.value_or(*by), *by);
        if (r->burnAt) anyBurn = true;
        if (r->burnAt && !r->burnt && !r->sending && !r->failed)
            earliest = std::min(earliest.value_or(*r->burnAt), *r->burnAt);
    }
    std::optional<std::int64_t> wait;
    if (anyBurn) {
        wait = 1000 - ((now % 1000) + 1000) % 1000;
        if (earliest) wait = std::min(*wait, *earliest - now);
    }
    if (nextStart) wait = std::min(wait.value_or(*nextStart - now), *nextStart - now);
    if (!wait) return std::nullopt;
    return Millis(std::max<std::int64_t>(0, *wait));
}

void ChatState::burnTick(bool back) {
    const std::int64_t now = burnNowMs();
    startWaited(now);
    if (std::none_of(rows_.begin(), rows_.end(), [](const MsgRef& r) { return r->burnAt.has_value(); })) return;
    std::vector<MsgRef> due;
    for (const auto& r : rows_)
        if (r->burnAt && *r->burnAt <= now && !r->burnt && !r->sending && !r->failed) due.push_back(r);
    for (const auto& r : due) {
        r->burnt = true;
        r->leaving = true;
        ++r->look;
        if (r->msgUid) earlier_.erase(std::remove(earlier_.begin(), earlier_.end(), *r->msgUid), earlier_.end());
    }
    if (back) {
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                                   [&](const MsgRef& m) { return std::find(due.begin(), due.end(), m) != due.end(); }),
                    rows_.end());
        for (const auto& r : due) runDetached(forgetBurnt(r), burnDropped);
    } else if (!due.empty()) {
        auto alive = alive_;
        for (const auto& r : due) {
            auto* timer = new Timer();
            timer->start(Millis(kBurnLeaveMs), false, [this, alive, r, timer] {
                if (*alive) {
                    rows_.erase(std::remove(rows_.begin(), rows_.end(), r), rows_.end());
                    rebuild();
                    runDetached(forgetBurnt(r), burnDropped);
                }
                delete timer;
            });
        }
        hooks_->burnTap();
    }
    const std::int64_t second = now / 1000;
    if (!due.empty() || second != burnSecond_) {
        burnSecond_ = second;
        rebuild();
    }
}

QCoro::Task<> ChatState::forgetBurnt(MsgRef row) {
    auto hooks = hooks_;
    auto v = view();
    if (!v) co_return;
    if (row->msgUid) {
        auto deleting = v->deleteMessage(*row->msgUid);
        co_await std::move(deleting);
    }
    hooks->refreshContacts();
}

void ChatState::startBurns() {
    if (burnJob_) return;
    burnJob_ = timers_.until([this] { return burnWait(); }, [this](bool back) { burnTick(back); });
    reads().keepTime(timers_);
    // A page change (a new row, a lit clock) may bring the next beat nearer.
    connect(this, &ChatState::changed, this, [this] {
        if (burnJob_) burnJob_->poke();
    });
}

// ---- the inbox look ------------------------------------------------------------------

QCoro::Task<> ChatState::checkInbox() {
    if (!loaded_ || loading_ || searching_) co_return;
    auto alive = alive_;
    auto v = view();
    if (!v) co_return;
    const std::string peer = open_.peerId;
    try {
        if (!newerAfter_) {
            std::int64_t top = 0;
            for (const auto& r : rows_) top = std::max(top, r->rowid);
            auto reading = v->messagesAfter(peer, top);
            RowList after = co_await std::move(reading);
            if (!*alive) co_return;
            std::set<std::string> held;
            for (const auto& r : rows_)
                if (r->msgUid) held.insert(*r->msgUid);
            const bool news = std::any_of(after.begin(), after.end(), [&](const RowMap& r) {
                auto uid = rowText(r, "msg_uid");
                return uid && !held.contains(*uid);
            });
            if (!news) co_return;
        } else {
            auto reading = v->messagesAfter(peer, topRowid_);
            RowList after = co_await std::move(reading);
            if (!*alive) co_return;
            const bool news = std::any_of(after.begin(), after.end(), [&](const RowMap& r) {
                auto uid = rowText(r, "msg_uid");
                return rowTextOr(r, "direction") != "out" && uid && !belowKeys_.contains(*uid);
            });
            if (!news) co_return;
        }
        auto appending = tryAppendNew();
        co_await std::move(appending);
    } catch (const std::exception&) {
    }
}

}  // namespace zenfa
