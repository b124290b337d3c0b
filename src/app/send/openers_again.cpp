// First messages sent again: a text to a contact that has not paired back
// stays unconfirmed, and goes again 10 min after it was sent, then 1 h, 6 h
// and 24 h after each repeat, never once it is 14 days old. The count is
// written before each repeat, so a restart carries the schedule on and a
// repeat that did not go still counts.
#include <algorithm>
#include <exception>

#include "app/db/vesk_db.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {
constexpr std::int64_t kOpenerLifeMs = 1'209'600'000;  // 14 days
std::int64_t openerDelayMs(std::int64_t tries) {
    static constexpr std::int64_t delays[] = {600'000, 3'600'000, 21'600'000, 86'400'000};
    return delays[tries];
}

bool openerDevId(const std::string& id) {
    std::string trimmed = id;
    trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
    trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
    std::transform(trimmed.begin(), trimmed.end(), trimmed.begin(), [](unsigned char c) { return std::tolower(c); });
    return trimmed.starts_with("dev:");
}
}  // namespace

QCoro::Task<> AppStateOutbox::sendOpenersAgain() {
    if (openersPass_) co_return;
    openersPass_ = true;
    auto alive = alive_;
    std::exception_ptr failure;
    try {
        co_await _openersAgain();
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) openersPass_ = false;
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AppStateOutbox::_openersAgain() {
    if (state_.wipeBegun || everydayHeld() || !state_.transport().linkUp()) co_return;
    auto alive = alive_;
    const std::int64_t t = now();
    VeskDb* live = ports_.liveDb();
    VeskDb* vault = ports_.vaultDb();
    std::vector<VeskDb*> dbs{live};
    if (vault && vault != live) dbs.push_back(vault);
    for (VeskDb* db : dbs) {
        if (!db) continue;
        try {
            co_await db->forgetOpenersBefore(t - kOpenerLifeMs);
            const std::vector<std::string> peers = co_await db->notBackPaired();
            for (const std::string& peer : peers) {
                if (!*alive) co_return;
                if (openerDevId(peer) || ports_.isDevChat(peer)) continue;
                if (co_await ports_.blockedAnywhere(peer)) continue;
                if (co_await keyHeld(peer)) continue;
                if (!*alive) co_return;
                const RowList rows = co_await db->sentUnconfirmed(peer);
                std::optional<std::vector<std::string>> sentIds;
                for (const RowMap& row : rows) {
                    if (!*alive) co_return;
                    const std::string uid = rowTextOr(row, "msg_uid");
                    const std::int64_t sentAt = rowInt(row, "sent_at");
                    if (uid.empty() || t - sentAt >= kOpenerLifeMs || sending(uid)) continue;
                    const std::optional<OpenerAgain> kept = co_await db->openerAgain(uid);
                    if (kept && kept->both) {
                        // A first send that went both ways: only the oldest text ever sent repeats.
                        if (!sentIds) sentIds = co_await db->sentUidsTo(peer);
                        auto at = std::find(sentIds->begin(), sentIds->end(), uid);
                        if (at != sentIds->begin()) continue;
                    }
                    const std::int64_t tries = kept ? kept->tries : 0;
                    if (tries < 0 || tries > 3) continue;
                    const std::int64_t base = kept && tries != 0 ? kept->lastAt : sentAt;
                    const std::int64_t due = base + openerDelayMs(tries);
                    if (due >= sentAt + kOpenerLifeMs || t < due) continue;
                    if (everydayHeld()) co_return;
                    if (!claimSend(uid)) continue;
                    std::exception_ptr failure;
                    try {
                        RowMap counted;
                        counted["tries"] = tries + 1;
                        counted["last_at"] = t;
                        co_await db->openerRow(uid, counted);
                        std::optional<std::string> keptWire;
                        if (kept) keptWire = kept->wire;
                        co_await _openerAgain(row, peer, db, tries == 3, keptWire);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    if (!*alive) co_return;
                    releaseSend(uid);
                    if (failure) std::rethrow_exception(failure);
                }
            }
        } catch (const std::exception& e) {
            trace("openers: not put out again (" + exceptionTypeName(e) + ")");
        }
    }
}

QCoro::Task<> AppStateOutbox::_openerAgain(RowMap row, std::string peer, VeskDb* db, bool last,
                                           std::optional<std::string> wire) {
    const std::string uid = rowTextOr(row, "msg_uid");
    try {
        std::string text;
        if (wire && !wire->empty()) {
            text = *wire;
        } else {
            row = co_await _withPow(row, db, false);
            text = _rebuilt(row);
        }
        SendOptions options;
        options.pairOnly = last;
        options.message = true;
        const bool went = co_await _sendOneEnvelope(peer, text, options);
        trace("openers: " + uid + (went ? " went again" : " did not go again"));
    } catch (const std::exception& e) {
        trace("openers: " + uid + " did not go again (" + e.what() + ")");
    }
}

}  // namespace zenfa
