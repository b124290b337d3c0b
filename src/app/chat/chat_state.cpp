#include "app/chat/chat_state.h"

#include <algorithm>
#include <tuple>

#include "app/chat/chat_drafts.h"
#include "app/lock/within.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/wire/envelope.h"
#include "core/wire/routing.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {

std::int64_t chatNowMs() { return Clock::current().nowMs(); }

std::string chatTrimmed(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}


std::set<std::string> heldUidsOf(const std::vector<MsgRef>& rows) {
    std::set<std::string> out;
    for (const auto& r : rows)
        if (r->msgUid) out.insert(*r->msgUid);
    return out;
}

void addEarlierOnce(std::vector<std::string>& list, const std::string& uid) {
    if (std::find(list.begin(), list.end(), uid) == list.end()) list.push_back(uid);
}

ThreadPoint threadPointOfRow(const RowMap& row) {
    return {rowIntOr(row, "written_at").value_or(rowInt(row, "sent_at")), rowInt(row, "rowid")};
}

}  // namespace

std::map<std::string, std::int64_t>& lastReadPerPeer() {
    static std::map<std::string, std::int64_t> map;
    return map;
}

std::map<std::string, std::vector<ChatState*>>& openChats() {
    static std::map<std::string, std::vector<ChatState*>> map;
    return map;
}

bool chatIsOpen(const std::string& peerId) { return openChats().contains(peerId); }

ChatState::ChatState(ChatOpen open, ChatHooks hooks, QObject* parent)
    : QObject(parent), open_(std::move(open)), hooks_(std::make_shared<ChatHooks>(std::move(hooks))) {
    if (auto v = view()) memo_ = v->chatKey(open_.peerId);
    openChats()[open_.peerId].push_back(this);
    if (auto it = lastReadPerPeer().find(memo_); it != lastReadPerPeer().end()) lastReadAtOpen_ = it->second;
    hooks_->claimChat(open_.peerId);
    if (isDev()) {
        // Started and anonymous as the chat's line says, when it names this chat.
        const std::optional<DevRow> line = devShown();
        devOpening_ = std::make_unique<DevOpening>(line && line->anon, hooks_->devBegin, memo_, line && line->started);
        connect(devOpening_.get(), &DevOpening::changed, this, [this] { rebuild(); });
    }
}

ChatState::~ChatState() {
    *alive_ = false;
    timers_.dispose();
    if (reads_) reads_->dispose();
    shotsDeactivated();
    hooks_->releaseChat(open_.peerId);
    auto& list = openChats()[open_.peerId];
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (list.empty()) openChats().erase(open_.peerId);
    std::int64_t top = 0;
    for (const auto& r : rows_) top = std::max(top, r->rowid);
    lastReadPerPeer()[memo_] = top;
}

std::shared_ptr<const Session> ChatState::view() const {
    return hooks_->session ? hooks_->session() : nullptr;
}

MsgRef ChatState::byUid(const std::string& uid) const {
    for (const auto& r : rows_)
        if (r->msgUid == uid) return r;
    return nullptr;
}

MsgRef ChatState::oldestHeld() const {
    for (const auto& r : rows_)
        if (!r->welcome && r->rowid > 0) return r;
    return nullptr;
}

bool ChatState::isNewestOut(const ChatMsg& row) const {
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
        if ((*it)->out() && !(*it)->burnt) return it->get() == &row;
    return false;
}

std::optional<int> ChatState::indexOfRow(const std::string& key) const {
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i)
        if (rowKey(*rows_[i]) == key) return static_cast<int>(rows_.size()) - 1 - i;
    return std::nullopt;
}

std::vector<MsgRef> ChatState::makeRows(const RowList& rows) const {
    std::vector<MsgRef> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(std::make_shared<ChatMsg>(msgOfRow(r)));
    return out;
}

QCoro::Task<> ChatState::fillReactions(std::vector<MsgRef>& rows) {
    std::vector<std::string> uids;
    for (const auto& r : rows)
        if (r->msgUid) uids.push_back(*r->msgUid);
    if (uids.empty()) co_return;
    auto v = view();
    if (!v) co_return;
    auto awaited1 = v->loadReactionsFor(uids);
    const Reactions got = co_await std::move(awaited1);
    for (auto& r : rows) {
        if (!r->msgUid) continue;
        auto it = got.find(*r->msgUid);
        if (it == got.end()) continue;
        for (const auto& [who, emoji] : it->second) r->reactions[who] = emoji;
    }
}

// ---- start and close --------------------------------------------------------

QCoro::Task<> ChatState::start() {
    auto alive = alive_;
    auto v = view();
    const std::string peer = open_.peerId;
    // The draft: the held one at once, else the kept one from the database.
    const std::string handed = open_.initialText.value_or("");
    std::optional<Draft> held = ChatDrafts::shared().held(memo_);
    composer_ = composerWith(held ? held->body : "", handed);
    if (held) draftReplyUid_ = held->replyTo;
    if (!composer_.empty()) emit composerTaken(QString::fromStdString(composer_));
    if (held && !chatTrimmed(handed).empty()) keepDraft();
    if (v) {
        try {
            auto awaited2 = v->chatBurnOf(peer, false);
            const std::optional<std::int64_t> burn = co_await std::move(awaited2);
            if (!*alive) co_return;
            burnOn_ = burn && *burn > 0;
            if (burnOn_) burnSecs_ = *burn;
            burnRead_ = true;
            auto awaited3 = v->isBlocked(peer);
            blocked_ = co_await std::move(awaited3);
            if (!*alive) co_return;
            auto awaited4 = v->isAccepted(peer);
            accepted_ = co_await std::move(awaited4);
            if (!*alive) co_return;
            auto mutedRead = v->isMuted(peer);
            muted_ = co_await std::move(mutedRead);
            if (!*alive) co_return;
            auto awaited5 = v->isBackPaired(peer);
            backPaired_ = co_await std::move(awaited5);
            if (!*alive) co_return;
            auto awaited6 = v->countMessagesTo(peer);
            sentCount_ = co_await std::move(awaited6);
            if (!*alive) co_return;
            auto awaited7 = v->countMessagesFrom(peer);
            fromCount_ = co_await std::move(awaited7);
            if (!*alive) co_return;
            engaged_ = accepted_ && fromCount_ > 0;
            if (!engaged_) {
                auto engagedRead = readEngaged();
                engaged_ = co_await std::move(engagedRead);
                if (!*alive) co_return;
            }
        } catch (const std::exception&) {
        }
        // A rule that the chat list says blocks secures the window before it is read.
        if (hooks_->shotsBlocksChat(peer)) shotsHold().want(true, true);
        auto keyRead = readKeyState();
        co_await std::move(keyRead);
        if (!*alive) co_return;
        runDetached(loadShots());
        runDetached(loadVouches());
        runDetached(loadShield());
        runDetached(readAckLost());
        runDetached(loadBadge());
        runDetached(loadPqLine());
        runDetached(loadHealLines());
    }
    if (!*alive) co_return;
    // The bars follow the states just read; before this none shows, so a
    // request never flashes the composer first.
    barsRead_ = true;
    rebuild();
    if (!held) {
        auto awaited8 = readDraft();
        co_await std::move(awaited8);
    }
    if (!*alive) co_return;
    if (hooks_->locked()) {
        unreadWhileLocked_ = true;
    } else {
        auto awaited9 = markRead();
        co_await std::move(awaited9);
    }
    if (!*alive) co_return;
    auto awaited10 = loadMessages();
    co_await std::move(awaited10);
    if (!*alive) co_return;
    startBurns();
    onAppStateChanged();
}

QCoro::Task<> ChatState::close() {
    keepDraft();
    const std::string key = memo_;
    auto awaited11 = ChatDrafts::shared().writeNow(key);
    co_await std::move(awaited11);
}

// ---- paging -------------------------------------------------------------------

QCoro::Task<> ChatState::loadMessages() {
    if (loading_) {
        reloadAsked_ = true;
        co_return;
    }
    auto alive = alive_;
    loading_ = true;
    std::exception_ptr failure;
    try {
        auto awaited13 = loadInner();
        co_await std::move(awaited13);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    loading_ = false;
    if (!failure) {
        refreshPinCount();
        // Hits follow the held window; the current one stays current.
        if (searching_ && !find_.query().empty()) searchFor(find_.query(), false);
    }
    if (reloadAsked_) {
        reloadAsked_ = false;
        loadMessages();
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> ChatState::rereadMarks(std::shared_ptr<const Session> v, std::string peer) {
    auto alive = alive_;
    auto pairedRead = v->isBackPaired(peer);
    const bool paired = co_await std::move(pairedRead);
    auto blockedRead = v->isBlocked(peer);
    const bool blocked = co_await std::move(blockedRead);
    auto mutedRead = v->isMuted(peer);
    const bool muted = co_await std::move(mutedRead);
    if (!*alive) co_return;
    if (std::tie(paired, blocked, muted) == std::tie(backPaired_, blocked_, muted_)) co_return;
    backPaired_ = paired;
    blocked_ = blocked;
    muted_ = muted;
    rebuild();
    onAppStateChanged();
}

QCoro::Task<> ChatState::loadInner() {
    auto alive = alive_;
    auto v = view();
    if (!v) co_return;
    const std::string peer = open_.peerId;
    auto awaited14 = v->purgeExpiredBurns();
    co_await std::move(awaited14);
    if (!*alive) co_return;
    if (isDev()) {
        try {
            auto devRead = loadDevChat(v->live());
            devRow_ = co_await std::move(devRead);
        } catch (const std::exception&) {
            trace(failureNote("chat", "developer chat not read", std::current_exception()));
        }
        if (!*alive) co_return;
        syncDev();
    }
    // The page's start has just read the marks for the first load.
    if (loaded_)
        runDetached(rereadMarks(v, peer), [](std::exception_ptr e) { trace(failureNote("chat", "marks not reread", e)); });

    const bool toNewest = std::exchange(toNewestAsked_, false);
    if (toNewest) {
        newerAfter_.reset();
        belowKeys_.clear();
        newBelow_ = 0;
        wholeThread_ = false;
    }
    const bool whole = wholeThread_ && !newerAfter_;
    MsgRef oldest = (whole || !loaded_ || toNewest) ? nullptr : oldestHeld();
    std::optional<ThreadPoint> from = heldFrom_;
    heldFrom_.reset();
    if (!from && oldest) from = oldest->point();
    const std::optional<ThreadPoint> to = newerAfter_;
    const std::optional<std::string> target = jumpDone_ ? std::nullopt : open_.jumpToUid;

    RowList read;
    if (whole) {
        auto awaited15 = v->messagesFor(peer);
        read = co_await std::move(awaited15);
        hasOlder_ = false;
    } else if (!from) {
        auto awaited16 = v->messagesPage(peer, kChatPage + 1);
        read = co_await std::move(awaited16);
        if (!*alive) co_return;
        hasOlder_ = static_cast<int>(read.size()) > kChatPage;
        if (hasOlder_) read.erase(read.begin());
        if (target) {
            const bool inPage = std::any_of(read.begin(), read.end(),
                                            [&](const RowMap& r) { return rowText(r, "msg_uid") == *target; });
            if (!inPage) {
                auto awaited17 = v->messagesFor(peer);
                read = co_await std::move(awaited17);
                hasOlder_ = false;
                wholeThread_ = true;
            }
        }
    } else if (!to) {
        auto awaited18 = v->messagesFrom(peer, ChatPos{from->at, from->rowid});
        read = co_await std::move(awaited18);
    } else {
        auto awaited19 = v->messagesBetween(peer, ChatPos{from->at, from->rowid}, ChatPos{to->at, to->rowid});
        read = co_await std::move(awaited19);
    }
    if (!*alive) co_return;
    std::vector<MsgRef> fresh = makeRows(read);
    auto awaited20 = fillReactions(fresh);
    co_await std::move(awaited20);
    if (!*alive) co_return;

    if (loaded_)
        for (auto& r : fresh)
            if (!r->out() && r->msgUid && !heldUids_.contains(*r->msgUid)) r->fresh = true;
    heldUids_ = heldUidsOf(fresh);
    if (!hasOlder_)
        if (MsgRef hi = welcomeBefore(fresh)) {
            hi->fresh = !loaded_ && devOpening_ && !devOpening_->started();
            fresh.insert(fresh.begin(), hi);
        }

    // The unread divider: above the first incoming row newer than what was
    // held when the chat was last closed; once per page.
    if (!unreadPlaced_) {
        unreadKey_.reset();
        if (lastReadAtOpen_) {
            std::size_t stop = fresh.size();
            while (stop > 0 && fresh[stop - 1]->rowid > *lastReadAtOpen_) --stop;
            for (std::size_t i = stop; i < fresh.size(); ++i)
                if (!fresh[i]->out()) {
                    unreadKey_ = rowKey(*fresh[i]);
                    break;
                }
        }
        unreadPlaced_ = true;
    }

    // Sends that stalled on an earlier page: failed when paired back, else waiting.
    const bool ready = hooks_->linkUp();
    const std::int64_t now = chatNowMs();
    for (auto& r : fresh) {
        if (!r->out() || !r->sending || !r->msgUid) continue;
        if (hooks_->claimed(*r->msgUid)) continue;
        if (ready && r->time < now - kStalledSendMs) {
            r->sending = false;
            (backPaired_ ? r->failed : r->parked) = true;
        }
    }
    // Retry counts live in memory and carry over to the reread row.
    std::map<std::string, std::pair<int, bool>> retries;
    for (const auto& r : rows_)
        if (r->msgUid) retries[*r->msgUid] = {r->tries, r->givenUp};
    for (auto& r : fresh)
        if (r->msgUid)
            if (auto it = retries.find(*r->msgUid); it != retries.end()) std::tie(r->tries, r->givenUp) = it->second;

    const bool atNewest = loaded_ ? atNewest_ : true;
    std::vector<MsgRef> old = std::move(rows_);
    const bool wasLoaded = loaded_;
    loaded_ = true;
    rows_ = std::move(fresh);
    // Rows being sent are not in the database yet: keep them.
    for (const auto& r : old)
        if (r->rowid == 0 && r->sending && r->msgUid && !heldUids_.contains(*r->msgUid)) rows_.push_back(r);
    if (wasLoaded) keepLeaving(old);
    normaliseRows(rows_);
    rebuild();
    auto awaited21 = restoreReply();
    co_await std::move(awaited21);
    if (!*alive) co_return;
    if (!jumpDone_ && open_.jumpToUid) {
        jumpDone_ = true;
    } else if ((atNewest || toNewest) && !newerAfter_) {
        emit followNewest(true);
    }
}

void ChatState::keepLeaving(const std::vector<MsgRef>& oldRows) {
    std::map<std::string, MsgRef> oldByUid;
    for (const auto& r : oldRows)
        if (r->msgUid) oldByUid[*r->msgUid] = r;
    for (auto& r : rows_)
        if (r->msgUid)
            if (auto it = oldByUid.find(*r->msgUid); it != oldByUid.end() && it->second->burnt) r = it->second;
    const std::set<std::string> now = heldUidsOf(rows_);
    const std::int64_t firstTime = rows_.empty() ? 0 : rows_.front()->time;
    // A window that stops short of the newest end did not lose the rows after it.
    const std::optional<ThreadPoint> lastHeld =
        newerAfter_ && !rows_.empty() ? std::optional<ThreadPoint>(rows_.back()->point()) : std::nullopt;
    auto alive = alive_;
    for (const auto& r : oldRows) {
        if (!r->msgUid || now.contains(*r->msgUid)) continue;
        if (r->sending) continue;
        if (!rows_.empty() && r->time < firstTime) continue;
        if (lastHeld && comparePoints(r->point(), *lastHeld) > 0) continue;
        if (!r->burnt) {
            r->burnt = true;
            r->leaving = r->burnAt && chatNowMs() >= *r->burnAt;
            ++r->look;
            const std::string uid = *r->msgUid;
            auto* timer = new Timer();
            timer->start(Millis(800), false, [this, alive, uid, timer] {
                if (*alive) {
                    rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                                               [&](const MsgRef& m) { return m->burnt && m->msgUid == uid; }),
                                rows_.end());
                    rebuild();
                }
                delete timer;
            });
        }
        rows_.push_back(r);
    }
}

QCoro::Task<> ChatState::loadOlder() {
    if (loadingOlder_ || !hasOlder_) co_return;
    auto alive = alive_;
    auto v = view();
    if (!v) co_return;
    loadingOlder_ = true;
    const std::string peer = open_.peerId;
    MsgRef oldest = oldestHeld();
    std::optional<std::int64_t> at, id;
    if (oldest) at = oldest->time, id = oldest->rowid;
    try {
        auto awaited22 = v->messagesPage(peer, kChatPage + 1, at, id);
        RowList read = co_await std::move(awaited22);
        if (!*alive) co_return;
        hasOlder_ = static_cast<int>(read.size()) > kChatPage;
        if (hasOlder_) read.erase(read.begin());
        if (!hasOlder_ && !newerAfter_) wholeThread_ = true;
        std::vector<MsgRef> more = makeRows(read);
        for (const auto& r : more)
            if (r->msgUid) heldUids_.insert(*r->msgUid);
        auto awaited23 = fillReactions(more);
        co_await std::move(awaited23);
        if (!*alive) co_return;
        if (!hasOlder_ && std::none_of(rows_.begin(), rows_.end(), [](const MsgRef& r) { return r->welcome; })) {
            std::vector<MsgRef> all = more;
            all.insert(all.end(), rows_.begin(), rows_.end());
            if (MsgRef hi = welcomeBefore(all)) more.insert(more.begin(), hi);
        }
        if (!more.empty()) {
            rows_.insert(rows_.begin(), more.begin(), more.end());
            normaliseRows(rows_);
            rebuild();
        }
    } catch (...) {
        if (*alive) loadingOlder_ = false;
        throw;
    }
    loadingOlder_ = false;
}

QCoro::Task<> ChatState::loadNewer() {
    if (!newerAfter_ || loadingNewer_ || loading_) co_return;
    auto alive = alive_;
    auto v = view();
    if (!v) co_return;
    loadingNewer_ = true;
    const ThreadPoint p = *newerAfter_;
    const std::string peer = open_.peerId;
    try {
        auto awaited24 = v->messagesAfterAt(peer, ChatPos{p.at, p.rowid}, kChatPage + 1);
        RowList read = co_await std::move(awaited24);
        if (!*alive) co_return;
        if (newerAfter_ != p) {
            loadingNewer_ = false;
            co_return;
        }
        const bool reachedEnd = static_cast<int>(read.size()) < kChatPage + 1;
        if (!reachedEnd) read.pop_back();
        const std::optional<ThreadPoint> last = read.empty() ? std::nullopt : std::optional(threadPointOfRow(read.back()));
        const std::set<std::string> held = heldUidsOf(rows_);
        std::vector<MsgRef> more;
        for (auto& r : makeRows(read))
            if (!r->msgUid || !held.contains(*r->msgUid)) more.push_back(r);
        auto awaited25 = fillReactions(more);
        co_await std::move(awaited25);
        if (!*alive) co_return;
        if (newerAfter_ != p) {
            loadingNewer_ = false;
            co_return;
        }
        rows_.insert(rows_.end(), more.begin(), more.end());
        normaliseRows(rows_);
        if (reachedEnd) {
            newerAfter_.reset();
            belowKeys_.clear();
            newBelow_ = 0;
        } else if (last) {
            newerAfter_ = last;
        }
        rebuild();
    } catch (const std::exception&) {
    }
    if (*alive) loadingNewer_ = false;
}

// ---- live updates -----------------------------------------------------------------

void ChatState::onAppStateChanged() {
    retryFailedOnReconnect();
    lockMoved();
    waitsMoved();
    if (barsRead_) {
        refreshRequestState();
        runDetached(readKeyState());
        runDetached(readAckLost());
        if (!accepted_ && !shield_) runDetached(loadShield());
    }
    if (isDev()) {
        syncDev();
        // The line's key status and flags pick the bars and the notice.
        const std::optional<DevRow> line = devShown();
        if (line != devSnap_) {
            devSnap_ = line;
            rebuild();
        }
    }
    const std::int64_t rev = hooks_->chatRev(open_.peerId);
    if (rev == rev_) return;
    rev_ = rev;
    tryAppendNew();
    runDetached(refreshDelivered());
    runDetached(loadShots());
    runDetached(loadBadge());
    runDetached(loadPqLine());
    runDetached(loadHealLines());
}

QCoro::Task<> ChatState::tryAppendNew() {
    auto alive = alive_;
    if (!loaded_) {
        auto awaited26 = loadMessages();
        co_await std::move(awaited26);
        co_return;
    }
    auto v = view();
    if (!v) co_return;
    const std::string peer = open_.peerId;
    if (newerAfter_) {
        try {
            auto awaited27 = v->messagesAfter(peer, topRowid_);
            RowList below = co_await std::move(awaited27);
            if (!*alive) co_return;
            for (const auto& r : below)
                if (rowTextOr(r, "direction") != "out")
                    if (auto uid = rowText(r, "msg_uid")) belowKeys_.insert(*uid);
        } catch (const std::exception&) {
        }
        if (!*alive) co_return;
        newBelow_ = static_cast<int>(belowKeys_.size());
        rebuild();
        auto awaited28 = loadMessages();
        co_await std::move(awaited28);
        co_return;
    }
    std::int64_t top = 0;
    for (const auto& r : rows_) top = std::max(top, r->rowid);
    auto awaited29 = v->messagesAfter(peer, top);
    RowList after = co_await std::move(awaited29);
    if (!*alive) co_return;
    const std::set<std::string> held = heldUidsOf(rows_);
    MsgRef oldest = hasOlder_ ? oldestHeld() : nullptr;
    MsgRef last;
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
        if (!(*it)->burnt) {
            last = *it;
            break;
        }
    std::vector<MsgRef> added;
    for (const auto& r : after) {
        const auto uid = rowText(r, "msg_uid");
        if (!uid || held.contains(*uid)) continue;
        const ThreadPoint p = threadPointOfRow(r);
        const bool incoming = rowTextOr(r, "direction") != "out";
        if (oldest && last && incoming && comparePoints(p, oldest->point()) <= 0 && p.at < last->time - kEarlierGapMs)
            addEarlierOnce(earlier_, *uid);
        if (oldest && comparePoints(p, oldest->point()) <= 0) continue;
        added.push_back(std::make_shared<ChatMsg>(msgOfRow(r)));
    }
    if (added.empty()) {
        auto awaited30 = loadMessages();
        co_await std::move(awaited30);
        co_return;
    }
    const std::optional<ThreadPoint> lastPoint = last ? std::optional(last->point()) : std::nullopt;
    int count = 0;
    bool follow = false;
    for (auto& m : added) {
        if (!m->out()) m->fresh = true;
        heldUids_.insert(*m->msgUid);
        const bool below = !lastPoint || comparePoints(m->point(), *lastPoint) > 0;
        if (!m->out() && below) ++count;
        if (m->out() || (nearNewest_ && below)) follow = true;
        if (!m->out() && lastPoint && m->time < lastPoint->at - kEarlierGapMs) addEarlierOnce(earlier_, *m->msgUid);
    }
    // Filing an incoming message pairs the contact back in the same step.
    const auto incoming = std::count_if(added.begin(), added.end(), [](const MsgRef& m) { return !m->out(); });
    if (incoming > 0) backPaired_ = true;
    // The peer's words count at once: a request bar shows, a waiting lock lifts.
    fromCount_ += incoming;
    if (accepted_ && fromCount_ > 0) engaged_ = true;
    rows_.insert(rows_.end(), added.begin(), added.end());
    normaliseRows(rows_);
    if (!follow) newBelow_ += count;
    rebuild();
    if (std::any_of(added.begin(), added.end(), [](const MsgRef& m) { return !m->out(); })) {
        auto awaited31 = markRead();
        co_await std::move(awaited31);
        if (!*alive) co_return;
        hooks_->refreshContacts();
    }
    if (follow) emit followNewest(false);
}

// ---- composer and drafts -------------------------------------------------------------

void ChatState::composerEdited(const std::string& text) {
    if (text == composer_) return;
    composer_ = text;
    if (!takingDraft_) keepDraft();
}

void ChatState::takeDraft(const std::string& text) {
    takingDraft_ = true;
    composer_ = text;
    emit composerTaken(QString::fromStdString(text));
    takingDraft_ = false;
}

void ChatState::setReplyTo(MsgRef row) {
    replyTo_ = std::move(row);
    keepDraft();
    rebuild();
}

void ChatState::keepDraft(bool clock) {
    auto v = view();
    if (!v || draftOwed_) return;
    // The chat moved to another container since the page opened: store nothing.
    if (v->chatKey(open_.peerId) != memo_) return;
    Draft d;
    d.body = composer_;
    d.replyTo = replyTo_ && replyTo_->msgUid ? replyTo_->msgUid : draftReplyUid_;
    d.updatedAt = chatNowMs();
    if (burnOn_) d.burnSecs = burnSecs_;
    ChatDrafts::shared().typed(v, open_.peerId, memo_, std::move(d), clock);
}

QCoro::Task<> ChatState::readDraft() {
    auto alive = alive_;
    const std::string before = composer_;
    const bool handedIn = !chatTrimmed(open_.initialText.value_or("")).empty();
    auto awaited34 = ChatDrafts::shared().readKept(view(), open_.peerId, memo_);
    ChatDrafts::Kept kept = co_await std::move(awaited34);
    if (!*alive) co_return;
    if (!kept.read) {
        if (handedIn) draftOwed_ = true;
        co_return;
    }
    const bool owed = std::exchange(draftOwed_, false);
    if (!kept.draft) {
        if (!chatTrimmed(composer_).empty() && (owed || (handedIn && composer_ == before))) keepDraft();
        co_return;
    }
    if (!owed && composer_ != before) co_return;
    draftReplyUid_ = kept.draft->replyTo;
    const std::string base = owed ? composer_ : open_.initialText.value_or("");
    takeDraft(composerWith(kept.draft->body, base));
    if (handedIn || owed) keepDraft();
    auto awaited35 = restoreReply();
    co_await std::move(awaited35);
}

QCoro::Task<> ChatState::restoreReply() {
    if (!draftReplyUid_ || !loaded_ || restoringReply_) co_return;
    if (replyTo_) {
        draftReplyUid_.reset();
        co_return;
    }
    const std::string uid = *draftReplyUid_;
    if (MsgRef held = byUid(uid)) {
        draftReplyUid_.reset();
        replyTo_ = held;
        rebuild();
        co_return;
    }
    auto alive = alive_;
    auto v = view();
    if (!v) co_return;
    const std::string peer = open_.peerId;
    restoringReply_ = true;
    std::optional<RowMap> row;
    try {
        auto awaited36 = v->messageIn(peer, uid);
        row = co_await std::move(awaited36);
    } catch (const std::exception&) {
        if (*alive) restoringReply_ = false;
        co_return;
    }
    if (!*alive) co_return;
    restoringReply_ = false;
    if (draftReplyUid_ != uid) co_return;
    draftReplyUid_.reset();
    if (row && !replyTo_) {
        replyTo_ = std::make_shared<ChatMsg>(msgOfRow(*row));
        rebuild();
    }
}

QCoro::Task<> dropChatDraft(std::string peerId) {
    std::shared_ptr<const Session> v;
    std::string key;
    if (auto it = openChats().find(peerId); it != openChats().end())
        for (ChatState* s : it->second) {
            s->composerEdited("");
            emit s->composerTaken(QString());
        }
    v = currentSession();
    if (v) key = v->chatKey(peerId);
    auto awaited37 = ChatDrafts::shared().drop(v, peerId, key);
    co_await std::move(awaited37);
}

// ---- request state -------------------------------------------------------------------

bool ChatState::requestLocked() const {
    if (open_.support || engaged_ || fromCount_ > 0) return false;
    return sentCount_ >= (isDev() ? 5 : 2) && vouches_.empty();
}

void ChatState::setRequestState(bool engaged, std::int64_t fromCount, std::int64_t sentCount) {
    engaged_ = engaged;
    fromCount_ = fromCount;
    sentCount_ = sentCount;
}

void ChatState::setBurn(bool on, std::int64_t secs) {
    burnOn_ = on;
    burnSecs_ = secs;
    burnRead_ = true;
}

}  // namespace zenfa
