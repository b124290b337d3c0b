// Sending one saved envelope by the best route, and redelivering one saved
// outgoing row. A row is marked sent only after a route counted it as
// delivered; every failure leaves it waiting for a later pass.
#include <coroutine>
#include <exception>

#include "app/db/vesk_db.h"
#include "app/send/app_state_outbox.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"
#include "core/wire/proof_of_work.h"
#include "core/wire/routing.h"
#include "core/wire/padding.h"

namespace zenfa {

namespace {

// Two routes racing: the first decisive answer wins, later ones are dropped.
struct RaceState {
    std::optional<bool> answer;
    int out = 2;
    std::coroutine_handle<> waiter;
    void decide(bool value) {
        if (answer) return;
        answer = value;
        if (waiter) std::exchange(waiter, nullptr).resume();
    }
};

// A plain pointer: the racing send keeps the state alive while it waits.
struct RaceAwait {
    RaceState* race;
    bool await_ready() const { return race->answer.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
    bool await_resume() const { return *race->answer; }
};

// Runs one route of a race; "ok" decides true when it counts, every route
// that is out without deciding counts off, and the last one decides false.
QCoro::Task<> raceRoute(std::shared_ptr<RaceState> race, std::string route, QCoro::Task<std::string> send,
                        bool okCounts) {
    std::string answer;
    try {
        answer = co_await std::move(send);
    } catch (...) {
        answer = "err";
    }
    if (answer == "ok" && okCounts) {
        race->decide(true);
        co_return;
    }
    if (answer != "ok") trace("send: " + route + " failed (" + answer + ")");
    if (--race->out <= 0) race->decide(false);
}

QCoro::Task<std::string> guarded(QCoro::Task<std::string> send) {
    try {
        co_return co_await std::move(send);
    } catch (...) {
        co_return "err";
    }
}

// A key hold or a start-afresh wait: the two refusals a caller may ask to see.
bool isHoldError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const StartingAfresh&) {
        return true;
    } catch (const KeyHeld&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Sealing failures that no heal can mend: they go to the caller as they are.
bool isSealStop(std::exception_ptr error) {
    if (isHoldError(error)) return true;
    try {
        std::rethrow_exception(error);
    } catch (const wire::FrameTooLarge&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool AppStateOutbox::pairRead(const std::string& peer, bool backPaired) const {
    if (backPaired) return false;
    if (auto fc = ports_.firstContactOf(peer); fc && !fc->empty()) return false;
    return ports_.pairReadMark(peer);
}

QCoro::Task<bool> AppStateOutbox::race(std::string peer, std::string onion, SealedFor sealed, std::string xPub,
                                       bool message, bool readsPair) {
    auto state = std::make_shared<RaceState>();
    std::optional<std::string> fc = ports_.firstContactOf(peer);
    const bool withFc = fc && !fc->empty();
    if (withFc) {
        trace("send: racing onion + first-contact for " + peer);
    } else {
        trace("send: no first-contact addr for " + peer + " (v2 invite?)");
    }
    // Both start before either is awaited.
    QCoro::Task<std::string> onionCall = ports_.onionSend(onion, sealed.wire, !message);
    QCoro::Task<std::string> otherCall = withFc ? ports_.firstContactSend(sealed.identity, xPub, *fc, sealed.wire)
                                                : ports_.relaySend(sealed.identity, xPub, sealed.wire);
    raceRoute(state, "onion", std::move(onionCall), true);
    raceRoute(state, withFc ? "firstcontact" : "nostr", std::move(otherCall), withFc || readsPair);
    const bool won = co_await RaceAwait{state.get()};
    co_return won;
}

QCoro::Task<bool> AppStateOutbox::pairOnlySend(std::string onion, bool backPaired, SealedFor sealed,
                                               std::string xPub) {
    std::vector<std::string> answers;
    std::optional<QCoro::Task<std::string>> onionCall;
    if (!backPaired && !onion.empty()) onionCall.emplace(guarded(ports_.onionSend(onion, sealed.wire, true)));
    QCoro::Task<std::string> relayCall = guarded(ports_.relaySend(sealed.identity, xPub, sealed.wire));
    if (onionCall) answers.push_back(co_await std::move(*onionCall));
    answers.push_back(co_await std::move(relayCall));
    bool any = false;
    std::string list;
    for (const auto& a : answers) {
        any = any || a == "ok";
        list += (list.empty() ? "" : ", ") + a;
    }
    if (!any) trace("send: no copy went (" + list + ")");
    co_return any;
}

QCoro::Task<bool> AppStateOutbox::_sendOneEnvelope(std::string peer, std::string envelope, SendOptions options) {
    auto alive = alive_;
    if (everydayHeld()) co_return false;
    if (ports_.linkedToPhone()) co_return co_await ports_.sendFromDevice(peer, envelope);
    std::exception_ptr pass;
    try {
        std::optional<PeerReach> reach = co_await ports_.reach(peer);
        if (!reach) {
            trace("send: no contact for " + peer);
            co_return false;
        }
        bool blocked = false;
        if (!options.member && !options.takeBack) blocked = co_await ports_.blockedAnywhere(peer);
        if (blocked) {
            trace("send: " + peer + " is blocked");
            co_return false;
        }
        const bool session = co_await ports_.hasSession(peer);
        if (!session && !reach->bundle) {
            const bool waitsHello = co_await ports_.rosterPairWaits(peer, reach->db);
            if (waitsHello) {
                trace("send: " + peer + " waits for the hello, skipping");
                co_return false;
            }
            bool vouched = false;
            if (reach->db) vouched = co_await reach->db->isVouched(peer);
            if (vouched) co_await ports_.askForBundle(peer);
            trace("send: " + peer + " unreachable (no session/bundle), skipping");
            co_return false;
        }

        std::optional<SealedFor> sealed;
        std::exception_ptr sealError;
        try {
            sealed = co_await ports_.seal(peer, envelope);
        } catch (...) {
            sealError = std::current_exception();
        }
        if (sealError && !isSealStop(sealError)) {
            if (!ports_.isDevChat(peer)) {
                if (co_await ports_.askToStartAfresh(peer)) throw StartingAfresh();
            } else if (co_await ports_.healSession(peer)) {
                sealError = nullptr;
                try {
                    sealed = co_await ports_.seal(peer, envelope);
                } catch (...) {
                    sealError = std::current_exception();
                }
            }
        }
        if (sealError) std::rethrow_exception(sealError);
        if (!*alive || !sealed) co_return false;

        std::string onion = reach->onion;
        if (!reach->backPaired && !onion.empty()) {
            auto asking = ports_.opener4Waits(peer);
            if (co_await std::move(asking)) onion.clear();
            if (!*alive) co_return false;
        }
        const bool readsPair = pairRead(peer, reach->backPaired);

        if (options.pairOnly) co_return co_await pairOnlySend(onion, reach->backPaired, *sealed, reach->xPub);
        if (!reach->backPaired && !onion.empty())
            co_return co_await race(peer, onion, *sealed, reach->xPub, options.message, readsPair);
        if (!reach->backPaired) {
            if (auto fc = ports_.firstContactOf(peer); fc && !fc->empty()) {
                std::string answer = co_await guarded(ports_.firstContactSend(sealed->identity, reach->xPub, *fc, sealed->wire));
                if (answer == "ok") co_return true;
                trace("send: first-contact failed (" + answer + ")");
                co_return false;
            }
        }
        std::string answer = co_await guarded(ports_.relaySend(sealed->identity, reach->xPub, sealed->wire));
        if (answer == "ok") co_return reach->backPaired || readsPair;
        trace("send: nostr failed (" + answer + ")");
        co_return false;
    } catch (...) {
        pass = std::current_exception();
    }
    if (options.holdThrows && isHoldError(pass)) std::rethrow_exception(pass);
    co_return false;
}

QCoro::Task<> AppStateOutbox::_drainOne(RowMap row, VeskDb* db) {
    auto alive = alive_;
    const std::string uid = rowTextOr(row, "msg_uid");
    const std::string peer = rowTextOr(row, "peer_id");
    const std::string groupId = rowTextOr(row, "group_id");
    const bool media = !rowTextOr(row, "media_path").empty() || !rowTextOr(row, "file_path").empty();
    if (media) {
        co_await ports_.drainMedia(row, db);
        co_return;
    }
    if (!db) co_return;
    try {
        // Another path may have sent it since the rows were read.
        if (co_await db->isSent(uid)) co_return;
        if (groupId.empty()) {
            const bool paired = co_await db->isBackPaired(peer);
            row = co_await _withPow(row, db, paired);
            if (!*alive) co_return;
        }
        const std::string envelope = _rebuilt(row);

        if (!groupId.empty()) {
            if (co_await ports_.groupText(row, db, envelope)) {
                co_await db->markSent(uid);
                co_await _lightBurn(row, uid, db);
                if (*alive) chatChanged("group:" + groupId);
            }
            co_return;
        }
        SendOptions options;
        options.message = true;
        if (co_await _sendOneEnvelope(peer, envelope, options)) {
            trace("outbox: redelivered " + uid);
            co_await db->markSent(uid);
            co_await _lightBurn(row, uid, db);
            if (*alive) chatChanged(peer);
        }
    } catch (const std::exception& e) {
        trace("outbox: " + uid + " still stuck (" + e.what() + ")");
    }
}

QCoro::Task<RowMap> AppStateOutbox::_withPow(RowMap row, VeskDb* db, bool backPaired) {
    wire::PowRow pow{std::nullopt, rowIntOr(row, "pow_nonce"), rowText(row, "plaintext")};
    if (!wire::redeliveryNeedsPow(pow, backPaired)) co_return row;
    auto alive = alive_;
    const std::int64_t nonce = co_await _helloGrind(rowTextOr(row, "plaintext"));
    if (!*alive) co_return row;
    co_await db->setPowNonce(rowTextOr(row, "msg_uid"), nonce);
    row["pow_nonce"] = nonce;
    co_return row;
}

std::string AppStateOutbox::_rebuilt(const RowMap& row) const {
    const std::string groupId = rowTextOr(row, "group_id");
    wire::RedeliveryRow rebuilt;
    rebuilt.plaintext = rowTextOr(row, "plaintext");
    rebuilt.msgUid = rowText(row, "msg_uid");
    rebuilt.replyTo = rowText(row, "reply_to");
    rebuilt.groupId = groupId.empty() ? std::nullopt : std::optional<std::string>(groupId);
    rebuilt.burnSecs = rowIntOr(row, "burn_secs");
    rebuilt.powNonce = rowIntOr(row, "pow_nonce");
    rebuilt.sticker = rowText(row, "sticker");
    rebuilt.poll = rowText(row, "poll");
    rebuilt.sentAt = rowIntOr(row, "sent_at");
    rebuilt.secure = rowInt(row, "secure");
    rebuilt.silent = rowInt(row, "silent");
    rebuilt.preview = rowText(row, "preview");
    return wire::wrapRedelivery(rebuilt, std::nullopt, _mySender());
}

QCoro::Task<> AppStateOutbox::_lightBurn(RowMap row, std::string uid, VeskDb* db) {
    const std::optional<std::int64_t> secs = rowIntOr(row, "burn_secs");
    if (!db || !secs || *secs <= 0 || rowIntOr(row, "burn_at")) co_return;
    co_await db->setMsgBurnAt(uid, now() + *secs * 1000);
}

}  // namespace zenfa
