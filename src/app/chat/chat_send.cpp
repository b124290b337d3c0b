// The text sends of an open conversation: the composer's send, the retries
// of failed rows (by tap, every 30 s and when the link comes back) and
// stopping a send. Each send shows its row at once, stores it unsent, seals
// it in the page's order and hands it to the route; the result word decides
// what the row shows and what the database keeps.
#include <algorithm>

#include "app/chat/chat_state.h"
#include "app/session/session.h"
#include "app/signal/signal_session.h"
#include "core/runtime/clock.h"
#include "core/wire/envelope.h"
#include "core/wire/proof_of_work.h"
#include "core/wire/routing.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {

constexpr std::int64_t kSendPowBits = 20;

std::int64_t sendNowMs() { return Clock::current().nowMs(); }

std::string sendTrimmed(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Completes `link` once `prev` has completed.
QCoro::Task<> completeSendAfter(Completer prev, Completer link) {
    co_await prev;
    link.complete();
}

// What one send needs after its page may have gone.
struct SendCtx {
    std::shared_ptr<ChatHooks> hooks;
    std::shared_ptr<const Session> view;
    std::string peer;
    std::string onion;
    std::string xPub;
    bool backPaired = false;
};

QCoro::Task<std::string> routeSentText(SendCtx ctx, std::string cipher, std::int32_t ident, std::string uid) {
    if (ctx.hooks->quiet() || ctx.hooks->everydayHeld()) co_return std::string("parked");
    if (ctx.hooks->blockedAnywhere) {
        auto awaited1 = ctx.hooks->blockedAnywhere(ctx.peer);
        const bool anywhere = co_await std::move(awaited1);
        if (anywhere) {
            bool here = false;
            if (ctx.view) {
                auto awaited2 = ctx.view->isBlocked(ctx.peer);
                here = co_await std::move(awaited2);
            }
            co_return std::string(here ? "blocked" : "parked");
        }
    }
    if (!ctx.hooks->route) co_return std::string("error: no transport");
    auto routing = ctx.hooks->route(RouteAsk{ctx.peer, ctx.onion, ctx.xPub, std::move(cipher), ident, uid, ctx.backPaired});
    co_return co_await std::move(routing);
}

// Waits for the link (at most the hooks' wait), then routes while the row still exists.
QCoro::Task<std::string> wireSentText(SendCtx ctx, std::string uid, std::string cipher, std::int32_t ident) {
    const std::int64_t limit = ctx.hooks->linkWaitMs, poll = std::max<std::int64_t>(1, ctx.hooks->linkPollMs);
    std::int64_t waited = 0;
    while (!ctx.hooks->linkUp()) {
        if (waited >= limit) co_return std::string("error: tor not ready");
        auto awaited3 = sleepFor(Millis(poll));
        co_await std::move(awaited3);
        waited += poll;
    }
    if (ctx.view) {
        auto awaited4 = ctx.view->messageExists(uid);
        const bool exists = co_await std::move(awaited4);
        if (!exists) co_return std::string("cancelled");
    }
    co_return co_await routeSentText(ctx, std::move(cipher), ident, uid);
}

// The last steps of a sealed send: the wire, then the word on the row and in the database.
QCoro::Task<> wireAndFinish(SendCtx ctx, std::shared_ptr<bool> alive, ChatState* self, MsgRef row, std::string uid,
                            std::string cipher, std::int32_t ident, bool ownClaim = true) {
    std::string word;
    try {
        auto awaited5 = wireSentText(ctx, uid, cipher, ident);
        word = co_await std::move(awaited5);
    } catch (const std::exception& e) {
        word = std::string("error: ") + e.what();
    }
    if (ownClaim) ctx.hooks->releaseSend(uid);
    if (word == "cancelled") co_return;
    std::optional<std::int64_t> burnAt;
    bool held = false;
    try {
        if (word == "ok") {
            auto awaited6 = ctx.view->markSent(uid);
            co_await std::move(awaited6);
        }
        if (word == "blocked") {
            auto awaited7 = ctx.view->holdBack(uid);
            co_await std::move(awaited7);
        }
        if (word != "ok") {
            auto awaited8 = ctx.view->heldBack(uid);
            held = co_await std::move(awaited8);
        }
        if (word == "ok" && row->burnSecs) {
            burnAt = sendNowMs() + *row->burnSecs * 1000;
            auto awaited9 = ctx.view->setMsgBurnAt(uid, *burnAt);
            co_await std::move(awaited9);
        }
    } catch (const std::exception&) {
    }
    if (!*alive) {
        ctx.hooks->chatChanged(ctx.peer);
        co_return;
    }
    self->applyWord(row, word, burnAt, held);
}

}  // namespace

// ---- the text send road -----------------------------------------------------------

void ChatState::send(std::optional<std::map<std::string, std::string>> preview) {
    const std::string text = sendTrimmed(composer_);
    if (text.empty() || (devOpening_ && devOpening_->pending())) return;
    sendBody(text, true, std::move(preview));
}

QCoro::Task<> ChatState::sendBody(std::string text, bool fromComposer,
                                  std::optional<std::map<std::string, std::string>> preview) {
    if (requestLocked()) co_return;
    auto alive = alive_;
    const bool slot = !engaged_ && fromCount_ == 0;
    if (slot) {
        ++sentCount_;
        rebuild();
    }
    auto giveBack = [this, alive, slot] {
        if (slot && *alive) --sentCount_;
    };
    if (isDev()) {
        auto starting = ensureDevStarted();
        if (!co_await std::move(starting)) {
            if (*alive) {
                giveBack();
                rebuild();
            }
            co_return;
        }
        if (!*alive) co_return;
    }
    SendCtx ctx{hooks_, view(), open_.peerId, open_.onion, open_.xpub, backPaired_};
    const std::string uid = hooks_->newUid ? hooks_->newUid() : std::to_string(sendNowMs());
    hooks_->claimSend(uid);
    bool released = false;
    auto release = [ctx, uid, &released] {
        if (!released) ctx.hooks->releaseSend(uid);
        released = true;
    };
    const Completer prev = sendTail_;
    Completer link;
    sendTail_ = link;
    struct LinkEnd {
        Completer prev, link;
        ~LinkEnd() { completeSendAfter(prev, link); }
    } linkEnd{prev, link};

    // The reply target goes with the text; the draft's target is used up.
    std::optional<std::string> quote = replyTo_ && replyTo_->msgUid ? replyTo_->msgUid : draftReplyUid_;
    draftReplyUid_.reset();

    auto row = std::make_shared<ChatMsg>();
    row->direction = "out";
    row->plaintext = text;
    row->time = sendNowMs();
    row->sending = true;
    row->msgUid = uid;
    row->replyTo = quote;
    row->preview = preview;
    if (burnOn_) row->burnSecs = burnSecs_;
    rows_.push_back(row);
    normaliseRows(rows_);
    ++sealing_;
    statusLine_.clear();
    replyTo_.reset();
    if (fromComposer) takeDraft("");
    keepDraft();
    rebuild();
    emit followNewest(false);

    auto finishFailed = [this, alive, row, &giveBack] {
        if (!*alive) return;
        giveBack();
        row->sending = false;
        row->failed = true;
        ++row->look;
        --sealing_;
        rebuild();
    };
    if (!ctx.view) {
        finishFailed();
        release();
        co_return;
    }
    try {
        SaveMessage m;
        m.peerId = ctx.peer;
        m.direction = "out";
        m.text = text;
        m.uid = uid;
        m.burnSecs = row->burnSecs;
        m.replyTo = quote;
        if (preview) m.preview = Json(*preview).dump();
        m.sent = 0;
        m.sentAt = row->time;
        m.writtenAt = row->time;
        auto awaited10 = ctx.view->saveMessage(m);
        co_await std::move(awaited10);
    } catch (const std::exception&) {
        finishFailed();
        release();
        co_return;
    }
    ctx.hooks->refreshContacts();
    if (ctx.hooks->quiet()) {
        if (*alive) {
            row->sending = false;
            row->parked = true;
            ++row->look;
            --sealing_;
            rebuild();
        }
        release();
        co_return;
    }

    std::optional<SealedFor> sealed;
    std::exception_ptr error;
    try {
        std::optional<std::int64_t> nonce;
        bool session = false;
        if (ctx.hooks->hasSession) {
            auto awaited11 = ctx.hooks->hasSession(ctx.peer);
            session = co_await std::move(awaited11);
        }
        const bool heard = *alive ? fromCount_ > 0 : true;
        if ((!heard || !session) && ctx.hooks->grind) {
            auto awaited12 = ctx.hooks->grind(text);
            nonce = co_await std::move(awaited12);
            auto awaited13 = ctx.view->setPowNonce(uid, *nonce);
            co_await std::move(awaited13);
        }
        wire::WrapOptions o;
        o.msgUid = uid;
        o.replyTo = quote;
        o.burnSeconds = row->burnSecs;
        o.preview = preview;
        if (nonce) o.powNonce = nonce, o.powBitsUsed = kSendPowBits;
        o.sender = ctx.hooks->sender();
        o.writtenAt = row->time;
        const std::string envelope = wire::wrapMessage(text, o);
        if (!ctx.backPaired) {
            try {
                auto awaited14 = ctx.view->keepOpenerWire(uid, envelope);
                co_await std::move(awaited14);
            } catch (const std::exception&) {
            }
        }
        co_await prev;
        // One seal at a time, in the order of the sends.
        const Completer sealPrev = sealTail_;
        Completer sealLink;
        if (*alive) sealTail_ = sealLink;
        co_await sealPrev;
        try {
            if (!ctx.hooks->seal) throw std::runtime_error("no seal");
            auto awaited15 = ctx.hooks->seal(ctx.peer, envelope);
            sealed = co_await std::move(awaited15);
        } catch (...) {
            sealLink.complete();
            throw;
        }
        sealLink.complete();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        bool waits = false;
        try {
            std::rethrow_exception(error);
        } catch (const StartingAfresh&) {
            waits = true;
        } catch (const KeyHeld&) {
            waits = true;
        } catch (...) {
        }
        if (*alive) {
            --sealing_;
            if (!waits) {
                row->sending = false;
                row->failed = true;
                ++row->look;
                giveBack();
                // A failed check of the developer's key has its own notice.
                if (devKeyCheckError(error)) devKeyFailed_ = true;
                else statusLine_ = std::string(l10n().chatNoSignalSessionRe());
            }
            rebuild();
        }
        release();
        co_return;
    }
    if (*alive) {
        --sealing_;
        statusLine_.clear();
        devKeyFailed_ = false;
        rebuild();
    }
    released = true;  // the wire step releases the claim
    wireAndFinish(ctx, alive, this, row, uid, sealed->wire, sealed->identity);
}

void ChatState::applyWord(const MsgRef& row, const std::string& word, std::optional<std::int64_t> burnAt, bool held) {
    const bool ok = word == "ok", parked = word == "parked";
    std::vector<MsgRef> targets{row};
    for (const MsgRef& r : rows_)
        if (r != row && row->msgUid && r->msgUid == row->msgUid) targets.push_back(r);
    for (const MsgRef& r : targets) {
        r->sending = false;
        r->parked = parked && !held;
        r->failed = held || (!ok && !parked);
        r->heldBack = held;
        if (burnAt) r->burnAt = burnAt;
        ++r->look;
    }
    if (!ok && !parked && word != "blocked" && !held) statusLine_ = word;
    rebuild();
}

// ---- failed sends -----------------------------------------------------------------

bool ChatState::sendLooksFailed(const ChatMsg& row, bool linkUp) {
    if (!row.failed) return false;
    if (row.givenUp || row.heldBack) return true;
    if (!linkUp) return true;
    // A failed picture or file row looks failed; a text the retries still cover looks sending.
    return row.mediaPath.has_value() || row.filePath.has_value();
}

void ChatState::autoRetryTick() {
    if (sealing_ > 0 || !hooks_->linkUp()) return;
    bool changedAny = false;
    for (const MsgRef& r : std::vector<MsgRef>(rows_)) {
        if (!r->out() || !r->failed || r->givenUp || r->heldBack || !r->msgUid) continue;
        if (r->tries < kRetriesMax) {
            ++r->tries;
            retryAny(r);
        } else {
            r->givenUp = true;
            ++r->look;
            changedAny = true;
        }
    }
    if (changedAny) rebuild();
}

void ChatState::retryFailedOnReconnect() {
    const bool ready = hooks_->linkUp();
    if (ready && !wasReady_) {
        if (!statusLine_.empty()) {
            statusLine_.clear();
            rebuild();
        }
        for (const MsgRef& r : std::vector<MsgRef>(rows_))
            if (r->out() && r->failed && !r->heldBack && r->msgUid && !hooks_->claimed(*r->msgUid)) retryAny(r);
    }
    wasReady_ = ready;
}

QCoro::Task<> ChatState::retryAny(MsgRef row, bool claimed) {
    // Pictures and files come back with the media sends; here only texts go again.
    if (row->mediaPath || row->filePath) co_return;
    co_await retry(std::move(row), claimed);
}

QCoro::Task<> ChatState::retry(MsgRef row, bool claimed) {
    if (sealing_ > 0) co_return;
    auto alive = alive_;
    SendCtx ctx{hooks_, view(), open_.peerId, open_.onion, open_.xpub, backPaired_};
    if (!ctx.view || !row->msgUid) co_return;
    const std::string uid = *row->msgUid;
    auto heldRead = ctx.view->heldBack(uid);
    if (co_await std::move(heldRead)) {
        if (*alive) {
            row->sending = row->parked = false;
            row->failed = row->heldBack = true;
            ++row->look;
            rebuild();
        }
        co_return;
    }
    if (!*alive) co_return;
    const bool ownClaim = !claimed;
    if (ownClaim && !hooks_->claimSend(uid)) co_return;
    bool released = !ownClaim;
    auto release = [ctx, uid, &released] {
        if (!released) ctx.hooks->releaseSend(uid);
        released = true;
    };
    auto markFailed = [this, alive, row, &release] {
        if (*alive) {
            row->sending = false;
            row->failed = true;
            ++row->look;
            rebuild();
        }
        release();
    };
    try {
        auto sentRead = ctx.view->isSent(uid);
        if (co_await std::move(sentRead)) {
            auto awaited16 = ctx.view->lightBurn(uid);
            const std::optional<std::int64_t> burnAt = co_await std::move(awaited16);
            if (*alive) {
                row->sending = row->failed = row->parked = false;
                if (burnAt) row->burnAt = burnAt;
                ++row->look;
                rebuild();
            }
            release();
            co_return;
        }
        if (!*alive) {
            release();
            co_return;
        }
        if (isDev()) {
            auto starting = ensureDevStarted();
            if (!co_await std::move(starting) || !*alive) {
                release();
                co_return;
            }
        }
        if (ctx.hooks->quiet()) {
            row->failed = false;
            row->parked = true;
            ++row->look;
            rebuild();
            release();
            co_return;
        }
        row->failed = false;
        row->sending = true;
        ++row->look;
        statusLine_.clear();
        rebuild();

        auto awaited17 = ctx.view->powNonceOf(uid);
        std::optional<std::int64_t> nonce = co_await std::move(awaited17);
        if (nonce && !wire::verifyPow(row->plaintext, *nonce) && ctx.hooks->grind) {
            auto awaited18 = ctx.hooks->grind(row->plaintext);
            nonce = co_await std::move(awaited18);
            auto awaited19 = ctx.view->setPowNonce(uid, *nonce);
            co_await std::move(awaited19);
            if (!*alive) {
                release();
                co_return;
            }
        }
        bool silent = false;
        try {
            auto awaited20 = ctx.view->sentSilent(uid);
            silent = co_await std::move(awaited20);
        } catch (const std::exception&) {
        }
        wire::WrapOptions o;
        o.msgUid = uid;
        o.replyTo = row->replyTo;
        o.burnSeconds = row->burnSecs;
        o.secure = row->secure;
        o.silent = silent;
        if (nonce) o.powNonce = nonce, o.powBitsUsed = kSendPowBits;
        o.sender = ctx.hooks->sender();
        o.writtenAt = row->time;
        const std::string envelope = wire::wrapMessage(row->plaintext, o);
        SealedFor sealed;
        try {
            if (!ctx.hooks->seal) throw std::runtime_error("no seal");
            auto awaited21 = ctx.hooks->seal(ctx.peer, envelope);
            sealed = co_await std::move(awaited21);
        } catch (const StartingAfresh&) {
            release();
            co_return;
        } catch (const KeyHeld&) {
            release();
            co_return;
        } catch (const std::exception&) {
            if (*alive && devKeyCheckError(std::current_exception())) devKeyFailed_ = true;
            markFailed();
            co_return;
        }
        if (*alive && devKeyFailed_) {
            devKeyFailed_ = false;
            rebuild();
        }
        released = true;  // the wire step releases an own claim
        auto awaited22 = wireAndFinish(ctx, alive, this, row, uid, sealed.wire, sealed.identity, ownClaim);
        co_await std::move(awaited22);
    } catch (const std::exception&) {
        markFailed();
    }
}

QCoro::Task<> ChatState::tapRetry(MsgRef row) {
    auto alive = alive_;
    auto v = view();
    if (!v) co_return;
    const std::string peer = open_.peerId;
    auto blockRead = v->isBlocked(peer);
    if (co_await std::move(blockRead)) {
        if (row->msgUid) {
            auto awaited23 = v->holdBack(*row->msgUid);
            co_await std::move(awaited23);
        }
        if (!*alive) co_return;
        row->sending = row->parked = false;
        row->failed = row->heldBack = true;
        ++row->look;
        rebuild();
        const std::string_view said = l10n().chatYouBlockedThisContact();
        emit toast(QString::fromUtf8(said.data(), qsizetype(said.size())));
        co_return;
    }
    if (!*alive) co_return;
    row->tries = 0;
    row->givenUp = false;
    if (!row->heldBack || !row->msgUid) {
        auto awaited24 = retryAny(row);
        co_await std::move(awaited24);
        co_return;
    }
    const std::string uid = *row->msgUid;
    if (!hooks_->claimSend(uid)) co_return;
    auto hooks = hooks_;
    try {
        auto awaited25 = v->sendAgain(uid);
        co_await std::move(awaited25);
        if (*alive) {
            row->heldBack = false;
            auto awaited26 = retryAny(row, true);
            co_await std::move(awaited26);
        }
    } catch (const std::exception&) {
    }
    hooks->releaseSend(uid);
}

QCoro::Task<> ChatState::reconcileSending() {
    auto alive = alive_;
    auto v = view();
    if (!v) co_return;
    bool any = false;
    for (const MsgRef& r : std::vector<MsgRef>(rows_)) {
        if (!r->out() || !r->sending || !r->msgUid) continue;
        const std::string uid = *r->msgUid;
        auto awaited27 = v->isSent(uid);
        const bool sent = co_await std::move(awaited27);
        if (!*alive) co_return;
        if (sent) {
            r->sending = false;
            ++r->look;
            any = true;
        }
    }
    if (any) rebuild();
}

QCoro::Task<> ChatState::stopSending(MsgRef row) {
    if (!row->msgUid) co_return;
    auto alive = alive_;
    auto v = view();
    auto hooks = hooks_;
    const std::string uid = *row->msgUid;
    row->burnt = true;
    ++row->look;
    rebuild();
    auto awaited28 = sleepFor(Millis(800));
    co_await std::move(awaited28);
    const std::string peer = open_.peerId;
    if (v) {
        try {
            auto awaited29 = v->deleteMessage(uid);
            co_await std::move(awaited29);
        } catch (const std::exception&) {
        }
    }
    if (*alive) {
        rows_.erase(std::remove(rows_.begin(), rows_.end(), row), rows_.end());
        rebuild();
    }
    hooks->refreshContacts();
    try {
        if (hooks->unsendFrame) {
            auto awaited30 = hooks->unsendFrame(peer, uid);
            co_await std::move(awaited30);
        }
    } catch (const std::exception&) {
    }
    hooks->chatChanged(peer);
}

}  // namespace zenfa
