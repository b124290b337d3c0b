// Jumps to a message of an open conversation (a quote, a pin, a find hit):
// the row is landed on when held, else the rows around it are read first.
// Pins and the in-chat find live here too, as both end in a jump.
#include <algorithm>

#include "app/chat/chat_state.h"
#include "app/db/rows/row_text.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {

// Rows kept above and below a far row when its window is read.
constexpr int kAboveFar = 30;
// A running full load is waited for this often, at most this many times.
constexpr int kLoadPollMs = 20;
constexpr int kLoadPolls = 200;
constexpr int kFlashMs = 1300;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Brings the row in; says so when its message is gone. A failure leaves the
// question open (none), as does a state that went meanwhile.
QCoro::Task<std::optional<bool>> bringInOrSay(ChatState& s, std::shared_ptr<bool> alive, std::int64_t rowid) {
    std::optional<bool> in;
    try {
        auto bringing = s.bringIn(rowid);
        in = co_await std::move(bringing);
    } catch (const std::exception&) {
        in.reset();
    }
    if (!*alive) co_return std::nullopt;
    if (in == false) emit s.toast(q(l10n().chatMessageGone()));
    co_return in;
}

}  // namespace

// ---- bringing a far row in ---------------------------------------------------

QCoro::Task<std::optional<bool>> ChatState::bringIn(std::int64_t rowid) {
    const auto heldNow = [this, rowid] {
        return std::any_of(rows_.begin(), rows_.end(), [&](const MsgRef& r) { return r->rowid == rowid && !r->burnt; });
    };
    if (heldNow()) co_return true;
    if (!loaded_) co_return std::nullopt;
    auto alive = alive_;
    auto v = view();
    if (!v) co_return std::nullopt;
    const std::string peer = open_.peerId;
    bringing_ = true;
    rebuild();
    struct Done {
        ChatState* s;
        std::shared_ptr<bool> alive;
        ~Done() {
            if (*alive && s->bringing_) {
                s->bringing_ = false;
                s->rebuild();
            }
        }
    } done{this, alive};

    std::optional<SearchPos> start;
    try {
        auto reading = v->chatStartAbove(rowid, std::nullopt, peer);
        start = co_await std::move(reading);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!*alive) co_return std::nullopt;
    if (!start) co_return false;
    std::optional<SearchPos> end;
    try {
        auto reading = v->chatEndBelow(rowid, std::nullopt, peer);
        end = co_await std::move(reading);
    } catch (const std::exception&) {
        end.reset();  // a window that reaches the newest row
    }
    if (!*alive) co_return std::nullopt;
    for (int i = 0; loading_ && i < kLoadPolls; ++i) {
        auto waiting = sleepFor(Millis(kLoadPollMs));
        co_await std::move(waiting);
        if (!*alive) co_return std::nullopt;
    }
    if (loading_) co_return std::nullopt;

    heldFrom_ = ThreadPoint{start->at, start->id};
    wholeThread_ = false;
    if (end) {
        if (!newerAfter_) {
            topRowid_ = 0;
            for (const auto& r : rows_) topRowid_ = std::max(topRowid_, r->rowid);
            belowKeys_.clear();
        }
        newerAfter_ = ThreadPoint{end->at, end->id};
    } else if (newerAfter_) {
        // The row lies near the newest end: the window reaches it again (else a
        // window detached before would end above its own start).
        newerAfter_.reset();
        belowKeys_.clear();
        newBelow_ = 0;
    }
    landing_ = true;
    std::exception_ptr failure;
    try {
        auto loading = loadMessages();
        co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return std::nullopt;
    heldFrom_.reset();
    landing_ = false;
    if (failure) std::rethrow_exception(failure);
    if (heldNow()) co_return true;
    co_return std::nullopt;
}

QCoro::Task<> ChatState::toQuoted(std::string uid) {
    const auto held = [this](const std::string& u) -> MsgRef {
        for (const auto& r : rows_)
            if (r->msgUid == u && !r->burnt) return r;
        return nullptr;
    };
    if (MsgRef r = held(uid)) {
        emit landAsked(q(rowKey(*r)));
        co_return;
    }
    auto alive = alive_;
    auto v = view();
    if (!v) co_return;
    std::optional<std::int64_t> rowid;
    try {
        auto reading = v->messageIn(open_.peerId, uid);
        if (std::optional<RowMap> row = co_await std::move(reading)) rowid = rowIntOr(*row, "rowid");
    } catch (const std::exception&) {
        co_return;
    }
    if (!*alive) co_return;
    if (!rowid) {
        emit toast(q(l10n().chatMessageGone()));
        co_return;
    }
    auto bringing = bringInOrSay(*this, alive, *rowid);
    const std::optional<bool> in = co_await std::move(bringing);
    if (!*alive || !in || !*in) co_return;
    if (MsgRef r = held(uid)) emit landAsked(q(rowKey(*r)));
}

void ChatState::flash(const std::optional<std::string>& uid) {
    flashUid_ = uid;
    // The latest landing owns the flash: an earlier one's clock stops here.
    flashTimer_.stop();
    rebuild();
    if (!uid) return;
    flashTimer_.start(Millis(kFlashMs), false, [this] {
        if (flashUid_) {
            flashUid_.reset();
            rebuild();
        }
    });
}

QCoro::Task<> ChatState::backToNewest() {
    auto alive = alive_;
    if (newerAfter_) {
        askNewest();
        landing_ = false;
        auto loading = loadMessages();
        co_await std::move(loading);
        if (!*alive) co_return;
    }
    newBelow_ = 0;
    emit followNewest(false);
}

// ---- pins --------------------------------------------------------------------

QCoro::Task<RowList> ChatState::shownPins() {
    auto v = view();
    if (!v) co_return RowList{};
    auto reading = v->pinnedIn(std::nullopt, open_.peerId);
    RowList rows = co_await std::move(reading);
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const RowMap& r) { return burnWaitsRow(r); }), rows.end());
    co_return rows;
}

QCoro::Task<> ChatState::refreshPinCount() {
    auto alive = alive_;
    RowList pins;
    try {
        auto reading = shownPins();
        pins = co_await std::move(reading);
    } catch (const std::exception&) {
        co_return;
    }
    if (!*alive) co_return;
    const int n = static_cast<int>(pins.size());
    if (n != pinCount_) {
        pinCount_ = n;
        rebuild();
    }
}

QCoro::Task<bool> ChatState::mayPin(MsgRef row) {
    if (!row->msgUid) co_return false;
    if (row->pinned) co_return true;  // unpinning works at any count
    auto alive = alive_;
    auto v = view();
    if (!v) co_return false;
    RowList pins;
    try {
        auto reading = v->pinnedIn(std::nullopt, open_.peerId);
        pins = co_await std::move(reading);
    } catch (const std::exception&) {
    }
    if (!*alive) co_return false;
    if (static_cast<int>(pins.size()) >= kPinsMax) {
        emit toast(q(l10n().chatPinLimitReached(kPinsMax)));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ChatState::setPinned(std::string uid, bool on) {
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string peer = open_.peerId;
    try {
        // The frame road stores the pin, then queues it for the peer.
        if (hooks->pinFrame) {
            auto telling = hooks->pinFrame(peer, uid, on);
            co_await std::move(telling);
        } else {
            auto writing = v->setPinned(uid, on);
            co_await std::move(writing);
        }
    } catch (const std::exception&) {
    }
    hooks->chatChanged(peer);
    if (!*alive) co_return;
    for (auto& r : rows_)
        if (r->msgUid == uid && r->pinned != on) {
            r->pinned = on;
            ++r->look;
        }
    rebuild();
    auto counting = refreshPinCount();
    co_await std::move(counting);
}

// ---- saved messages -------------------------------------------------------------

QCoro::Task<> ChatState::setSaved(MsgRef row, bool on) {
    if (!row->msgUid) co_return;
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    if (!v) co_return;
    const std::string uid = *row->msgUid, peer = open_.peerId;
    row->saved = on;
    ++row->look;
    rebuild();
    try {
        auto writing = v->setSaved(uid, on);
        co_await std::move(writing);
    } catch (const std::exception&) {
    }
    hooks->chatChanged(peer);
    if (*alive) emit toast(q(on ? l10n().chatSaved() : l10n().chatRemovedFromSaved()));
}

// ---- in-chat find ------------------------------------------------------------

void ChatState::openSearch() {
    searching_ = true;
    rebuild();
}

void ChatState::closeSearch() {
    searching_ = false;
    find_.clear();
    rebuild();
}

QCoro::Task<> ChatState::searchFor(std::string query, bool land) {
    auto alive = alive_;
    auto v = view();
    if (!v) co_return;
    std::vector<FindRow> held;
    for (const auto& r : rows_)
        if (!r->sticker && !r->welcome && !r->heldBack && !r->burnt) held.push_back({r->time, r->rowid, r->plaintext});
    const std::string peer = open_.peerId;
    // A request nobody vouched for finds only text, never incoming media.
    const bool wordsOnly = !accepted_;
    auto search = [v, peer, wordsOnly](std::string match) { return v->chatHits(match, std::nullopt, peer, wordsOnly); };
    auto looking = find_.look(std::move(query), search, std::move(held), !land);
    const bool took = co_await std::move(looking);
    if (!*alive || !took || !searching_) co_return;
    rebuild();
    if (land) {
        auto landing = toHit();
        co_await std::move(landing);
    }
}

QCoro::Task<> ChatState::stepHit(int delta) {
    if (find_.count() == 0) co_return;
    find_.step(delta);
    rebuild();
    auto landing = toHit();
    co_await std::move(landing);
}

QCoro::Task<> ChatState::toHit() {
    const std::optional<std::int64_t> hit = find_.current();
    if (!hit) co_return;
    auto alive = alive_;
    auto bringing = bringInOrSay(*this, alive, *hit);
    const std::optional<bool> in = co_await std::move(bringing);
    if (!*alive || !in) co_return;
    if (!*in) {
        find_.drop(*hit);
        rebuild();
        co_return;
    }
    if (find_.current() != hit) co_return;
    for (const auto& r : rows_)
        if (r->rowid == *hit) {
            emit landAsked(q(rowKey(*r)));
            break;
        }
}

}  // namespace zenfa
