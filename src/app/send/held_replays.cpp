// Held replays and key holds.
//
// While everyday sending is held, bundle-control asks, receipts of hidden
// chats and slice resends wait in memory; a replay pass sends them once the
// hold lifts, at most 12 sends a pass, and ends at once when the hold comes
// back, a wipe begins or the route goes down. A contact whose identity key
// moved since it was verified is key-held: its sends wait for the user.
#include <algorithm>
#include <exception>
#include <vector>

#include "app/db/vesk_db.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {
constexpr int kReplayBudget = 12;
constexpr std::int64_t kHeldReceiptLifeMs = 604'800'000;  // a week
constexpr std::int64_t kHealAskLifeMs = 3'600'000;
}  // namespace

void AppStateOutbox::_noteHealAsked(const std::string& peer) {
    const std::int64_t t = now();
    std::erase_if(healAskedAt, [&](const auto& kv) { return kv.second < t - kHealAskLifeMs; });
    // A flood of asks within the hour must not grow the map without end.
    while (healAskedAt.size() >= kHealAskedMax) {
        auto oldest = std::min_element(healAskedAt.begin(), healAskedAt.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        healAskedAt.erase(oldest);
    }
    healAskedAt[peer] = t;
}

QCoro::Task<> AppStateOutbox::_replayHeld() {
    if (replaying) co_return;
    replaying = true;
    auto alive = alive_;
    int budget = kReplayBudget;
    // Asked before every send: the hold, the wipe and the route can change
    // while a send waits.
    auto mustEnd = [&] {
        const bool spent = budget-- <= 0;
        return spent || everydayHeld() || state_.wipeBegun || !state_.transport().linkUp();
    };
    std::exception_ptr failure;
    try {
        bool ended = false;
        std::map<std::string, bool>* kept = ports_.heldBundles();
        std::map<std::string, bool>& bundles = kept ? *kept : heldBundleCtl;
        std::vector<std::string> peers;
        for (const auto& [peer, want] : bundles) peers.push_back(peer);
        for (const std::string& peer : peers) {
            auto entry = bundles.find(peer);
            if (entry == bundles.end()) continue;
            if (mustEnd()) {
                ended = true;
                break;
            }
            const bool want = entry->second;
            if (want) _noteHealAsked(peer);
            const bool went = co_await ports_.sendBundleCtl(peer, want);
            if (!*alive) co_return;
            entry = bundles.find(peer);
            if (went && entry != bundles.end() && entry->second == want) bundles.erase(entry);
        }

        if (!ended) {
            const std::int64_t t = now();
            std::erase_if(heldReceipts_, [&](const auto& kv) { return kv.second < t - kHeldReceiptLifeMs; });
            std::vector<std::pair<std::string, std::string>> receipts;
            for (const auto& [key, at] : heldReceipts_) receipts.push_back(key);
            for (const auto& key : receipts) {
                if (mustEnd()) {
                    ended = true;
                    break;
                }
                const bool went = co_await _receiptGoes(key.first, key.second);
                if (!*alive) co_return;
                if (went) heldReceipts_.erase(key);
            }
        }

        if (!ended) {
            std::vector<std::string> ids;
            for (const auto& [uid, resend] : parkedResends) ids.push_back(uid);
            for (const std::string& uid : ids) {
                if (mustEnd()) break;
                if (ports_.mediaInFlight(uid)) continue;
                auto entry = parkedResends.find(uid);
                if (entry == parkedResends.end()) continue;
                std::function<void()> resend = std::move(entry->second);
                parkedResends.erase(entry);
                if (resend) resend();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) replaying = false;
    if (failure) std::rethrow_exception(failure);
}

// ---- key holds ------------------------------------------------------------------

QCoro::Task<bool> AppStateOutbox::_cardHeldOrVault(std::string peer) {
    // Awaited into locals: g++ 12 leaks a task awaited inside a condition.
    bool held = co_await ports_.keyHeld(peer);
    if (!held && !ports_.vaultOpen()) held = co_await ports_.cardHeld(peer);  // else the vault's rows answered
    co_return held;
}

QCoro::Task<bool> AppStateOutbox::keyHeld(std::string peer, bool strict) {
    if (ports_.isDevChat(peer)) co_return false;
    bool held = strict;
    try {
        held = co_await _cardHeldOrVault(peer);
    } catch (const std::exception& e) {
        trace("key hold: not read (" + exceptionTypeName(e) + ")");
        held = strict;
    }
    co_return held;
}

QCoro::Task<std::set<std::string>> AppStateOutbox::_heldOf(VeskDb* db) {
    std::set<std::string> held;
    try {
        held = co_await ports_.heldOf(db);
    } catch (const std::exception& e) {
        trace("key hold: none read (" + exceptionTypeName(e) + ")");
        held.clear();
    }
    co_return held;
}

QCoro::Task<> AppStateOutbox::flagKeyChanged(std::string peer) {
    if (ports_.isDevChat(peer)) co_return;
    auto alive = alive_;
    try {
        VeskDb* live = ports_.liveDb();
        if (live) co_await live->setKeyChanged(peer, true);
        if (!*alive) co_return;
        if (ports_.vaultOpen()) {
            VeskDb* vault = ports_.vaultDb();
            if (vault && vault != live) co_await vault->setKeyChanged(peer, true);
        } else if (ports_.hiddenCardOpen(peer) && keyChangeSealed.insert(peer).second) {
            // Sealed once a run; a seal that did not go is tried on the next change.
            const bool sealed = co_await ports_.sealKeyChange(peer);
            if (*alive && !sealed) keyChangeSealed.erase(peer);
        }
    } catch (const std::exception& e) {
        trace("key change: not kept (" + exceptionTypeName(e) + ")");
    }
    if (*alive) state_.notifyListeners();
}

QCoro::Task<> AppStateOutbox::acceptNewKey(std::string peer) {
    auto alive = alive_;
    co_await ports_.storeAcceptNewKey(peer);
    if (!*alive) co_return;
    _recardFor(peer);
    _ackDueNow(peer);
}

QCoro::Task<bool> AppStateOutbox::setVerified(std::string peer, bool verified, std::string key) {
    auto alive = alive_;
    const bool stored = co_await ports_.storeVerified(peer, verified, std::move(key));
    if (*alive) _recardFor(peer);
    co_return stored;
}

namespace {
QCoro::Task<> refreshCardsNoting(std::function<QCoro::Task<void>()> refresh) {
    try {
        co_await refresh();
    } catch (const std::exception& e) {
        trace("vault: cards not read (" + exceptionTypeName(e) + ")");
    }
}
}  // namespace

void AppStateOutbox::_recardFor(const std::string& peer) {
    if (!ports_.vaultOpen() || !ports_.isHidden(peer)) return;
    refreshCardsNoting(ports_.refreshHiddenCards);
}

QCoro::Task<> AppStateOutbox::_recardBlock(std::string peer) {
    if (!ports_.vaultOpen() || !ports_.vaultKeeps(peer)) co_return;
    co_await refreshCardsNoting(ports_.refreshHiddenCards);
}

}  // namespace zenfa
