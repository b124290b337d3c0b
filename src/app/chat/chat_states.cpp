// The small per-chat states the page holds besides its rows: the request
// marks, the key state, the lost acknowledgement, vouches, the badge and the
// screenshot rule, with the getters that pick bars and send roads from them,
// and the answers of the key bars. Every read catches its own errors, keeps
// the held values on failure, and rebuilds only when a value changed.
#include "app/chat/chat_state.h"

#include <tuple>

#include "app/db/rows/row_text.h"
#include "app/lock/within.h"
#include "app/session/session.h"
#include "core/runtime/trace.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {

void statesDropped(std::exception_ptr e) { trace(failureNote("chat", "chat state not read", e)); }

}  // namespace

bool ChatState::isDev() const { return isDevId(open_.peerId); }

bool ChatState::waitsAccept() const {
    if (engaged_ || fromCount_ != 0) return false;
    if (vouches_.empty() && !isDev()) return !open_.support;
    return false;
}

bool ChatState::mediaWaits() const {
    if (engaged_ || fromCount_ != 0 || !vouches_.empty() || isDev()) return false;
    return !open_.support;
}

std::int64_t ChatState::roomLeft() const {
    if (engaged_ || fromCount_ != 0) return 30;
    if (vouches_.empty() && isDev()) return 5 - sentCount_;
    return 30;
}

bool ChatState::heldBack(const ChatMsg& row) const {
    if (row.out()) return false;
    if (!row.mediaPath && !row.filePath && !row.fileName) return false;
    return incomingRequest() && vouches_.empty() && !isDev();
}

// ---- request marks -------------------------------------------------------------

QCoro::Task<bool> ChatState::readEngaged() {
    auto v = view();
    if (!v) co_return false;
    const std::string peer = open_.peerId;
    try {
        auto paired = v->isBackPaired(peer);
        if (co_await std::move(paired)) co_return true;
        auto asked = v->theyAsked(peer);
        co_return co_await std::move(asked);
    } catch (const std::exception&) {
        co_return false;
    }
}

void ChatState::refreshRequestState() {
    if (accepted_ && engaged_ && fromCount_ >= 1) return;
    auto v = view();
    if (!v) return;
    auto alive = alive_;
    const std::string peer = open_.peerId;
    // Three reads in any order; each sets only its own field.
    runDetached(
        [](ChatState* self, std::shared_ptr<bool> alive, std::shared_ptr<const Session> v,
           std::string peer) -> QCoro::Task<void> {
            auto reading = v->isAccepted(peer);
            const bool on = co_await std::move(reading);
            if (*alive && on != self->accepted_) {
                self->accepted_ = on;
                self->rebuild();
            }
        }(this, alive, v, peer),
        statesDropped);
    runDetached(
        [](ChatState* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
            auto reading = self->readEngaged();
            const bool on = co_await std::move(reading);
            if (*alive && on && !self->engaged_) {
                self->engaged_ = true;
                self->rebuild();
            }
        }(this, alive),
        statesDropped);
    runDetached(
        [](ChatState* self, std::shared_ptr<bool> alive, std::shared_ptr<const Session> v,
           std::string peer) -> QCoro::Task<void> {
            auto reading = v->countMessagesFrom(peer);
            const std::int64_t n = co_await std::move(reading);
            if (*alive && n != self->fromCount_) {
                self->fromCount_ = n;
                if (self->accepted_ && n > 0) self->engaged_ = true;
                self->rebuild();
            }
        }(this, alive, v, peer),
        statesDropped);
}

// ---- key state -----------------------------------------------------------------------

QCoro::Task<> ChatState::readKeyState() {
    if (isDev()) co_return;
    if (keyReading_) {
        keyReadAgain_ = true;
        co_return;
    }
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    keyReading_ = true;
    const std::string peer = open_.peerId;
    try {
        auto a = v->keyChanged(peer);
        const bool changed = co_await std::move(a);
        auto b = v->isVerified(peer);
        const bool verified = co_await std::move(b);
        auto c = v->keyHeld(peer);
        const bool held = co_await std::move(c);
        std::optional<std::int64_t> line;
        if (held) {
            try {
                auto d = v->healHold(peer);
                line = co_await std::move(d);
            } catch (const std::exception&) {
                line.reset();
            }
        }
        if (!*alive) co_return;
        if (std::tie(changed, verified, held, line) != std::tie(keyChanged_, verified_, keyHeld_, keyHeldLine_)) {
            std::tie(keyChanged_, verified_, keyHeld_, keyHeldLine_) = std::tie(changed, verified, held, line);
            rebuild();
        }
    } catch (const std::exception&) {
        if (!*alive) co_return;
    }
    keyReading_ = false;
    if (keyReadAgain_) {
        keyReadAgain_ = false;
        auto again = readKeyState();
        co_await std::move(again);
    }
}

QCoro::Task<> ChatState::readAckLost() {
    if (isDev()) co_return;
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    bool lost = false;
    try {
        if (!hooks_->quiet()) {
            auto reading = v->ackLost(open_.peerId);
            lost = co_await std::move(reading);
        }
    } catch (const std::exception&) {
        co_return;
    }
    if (!*alive || lost == ackLost_) co_return;
    ackLost_ = lost;
    rebuild();
}

QCoro::Task<> ChatState::retryAck() {
    auto alive = alive_;
    auto hooks = hooks_;
    ackLost_ = false;
    rebuild();
    if (hooks->retryAck) {
        try {
            auto retrying = hooks->retryAck(open_.peerId);
            co_await std::move(retrying);
        } catch (...) {
            trace(failureNote("chat", "acknowledgement not sent again", std::current_exception()));
        }
        if (!*alive) co_return;
    }
    auto reading = readAckLost();
    co_await std::move(reading);
}

QCoro::Task<> ChatState::loadVouches() {
    if (isDev()) co_return;
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    RowList rows;
    try {
        auto reading = v->vouchesFor(open_.peerId);
        rows = co_await std::move(reading);
    } catch (const std::exception&) {
        co_return;
    }
    if (!*alive) co_return;
    std::vector<std::string> names;
    for (const auto& r : rows) {
        const std::string nick = rowTextOr(r, "nickname");
        names.push_back(nick.empty() ? rowTextOr(r, "voucher_id") : nick);
    }
    std::optional<std::string> id;
    std::optional<int> face;
    bool verified = false;
    if (!rows.empty()) {
        id = rowText(rows.front(), "voucher_id");
        if (auto f = rowIntOr(rows.front(), "avatar")) face = static_cast<int>(*f);
        verified = rows.size() == 1 && rowInt(rows.front(), "verified") == 1;
    }
    if (std::tie(names, id, face, verified) == std::tie(vouches_, voucherId_, voucherFace_, voucherVerified_)) co_return;
    std::tie(vouches_, voucherId_, voucherFace_, voucherVerified_) = std::tie(names, id, face, verified);
    rebuild();
}

QCoro::Task<> ChatState::loadBadge() {
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    std::optional<std::string> badge;
    try {
        auto reading = v->getContact(open_.peerId);
        const std::optional<RowMap> row = co_await std::move(reading);
        if (row) badge = rowText(*row, "supporter_badge");
    } catch (const std::exception&) {
        co_return;
    }
    if (!*alive || badge == badge_) co_return;
    badge_ = badge;
    rebuild();
}

// ---- key answers --------------------------------------------------------------------

QCoro::Task<> ChatState::dismissKeyChanged() {
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    try {
        auto clearing = v->setKeyChanged(open_.peerId);
        co_await std::move(clearing);
    } catch (...) {
        trace(failureNote("chat", "key mark not cleared", std::current_exception()));
        co_return;
    }
    if (!*alive) co_return;
    keyChanged_ = false;
    rebuild();
}

QCoro::Task<> ChatState::acceptNewKey() {
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    auto hooks = hooks_;
    const std::string peer = open_.peerId;
    try {
        auto accepting = joinedOr(hooks->acceptNewKey, peer, [v, hooks](std::string p) -> QCoro::Task<void> {
            auto writing = v->acceptNewKey(p);
            co_await std::move(writing);
            hooks->refreshContacts();
            auto draining = drainJoined(*hooks);
            co_await std::move(draining);
        });
        co_await std::move(accepting);
    } catch (...) {
        trace(failureNote("chat", "new key not accepted", std::current_exception()));
        co_return;
    }
    if (!*alive) co_return;
    auto reading = readKeyState();
    co_await std::move(reading);
}

QCoro::Task<> ChatState::keepChatting() {
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    auto hooks = hooks_;
    const std::string peer = open_.peerId;
    try {
        auto releasing = joinedOr(hooks->releaseHealHold, peer, [v, hooks](std::string p) -> QCoro::Task<void> {
            auto writing = v->releaseHealHold(p);
            co_await std::move(writing);
            auto draining = drainJoined(*hooks);
            co_await std::move(draining);
        });
        co_await std::move(releasing);
    } catch (...) {
        trace(failureNote("chat", "heal hold not lifted", std::current_exception()));
        co_return;
    }
    if (!*alive) co_return;
    auto reading = readKeyState();
    co_await std::move(reading);
}

QCoro::Task<> ChatState::keyVerificationClosed() {
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    auto hooks = hooks_;
    const std::string peer = open_.peerId;
    try {
        if (keyHeldLine_) {
            auto releasing = joinedOr(hooks->releaseHealHold, peer, [v](std::string p) -> QCoro::Task<void> {
                auto writing = v->releaseHealHold(p);
                co_await std::move(writing);
            });
            co_await std::move(releasing);
            if (!*alive) co_return;
        }
        auto reading = readKeyState();
        co_await std::move(reading);
        if (!*alive) co_return;
        if (!keyHeld_) {
            auto draining = drainJoined(*hooks);
            co_await std::move(draining);
        }
    } catch (...) {
        trace(failureNote("chat", "key state not followed", std::current_exception()));
    }
}

// ---- screenshot rule -------------------------------------------------------------------

ShotsPacer& ChatState::shotsHold() {
    if (!shotsHold_) {
        auto hooks = hooks_;
        shotsHold_ = std::make_unique<ShotsPacer>([hooks](bool on) { hooks->forceSecure(on); });
    }
    return *shotsHold_;
}

QCoro::Task<> ChatState::loadShots() {
    if (isDev() || open_.support) co_return;
    auto v = view();
    if (!v) co_return;
    auto alive = alive_;
    ChatShots rule;
    try {
        auto reading = v->getContact(open_.peerId);
        const std::optional<RowMap> row = co_await std::move(reading);
        rule = ChatShots::ofRow(row, hooks_->quiet());
    } catch (const std::exception&) {
        co_return;
    }
    if (!*alive) co_return;
    shotsHold().want(rule.blocking(hooks_->desktop));
    if (std::tie(rule.on, rule.can, rule.by, rule.when, rule.blocked) ==
        std::tie(shots_.on, shots_.can, shots_.by, shots_.when, shots_.blocked))
        co_return;
    shots_ = rule;
    rebuild();
}

void ChatState::shotsActivated() {
    if (isDev() || open_.support) return;
    shotsHold().want(shots_.blocking(hooks_->desktop), true);
}

void ChatState::shotsDeactivated() {
    if (shotsHold_) shotsHold_->release();
}

std::optional<std::string> ChatState::captured(bool recording) const {
    if (hooks_->locked() || hooks_->windowSecure() || !routeCurrent()) return std::nullopt;
    return std::string(recording ? l10n().captureRecording() : l10n().captureShotTaken());
}

}  // namespace zenfa
