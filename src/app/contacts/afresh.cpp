#include "app/contacts/afresh.h"

#include <exception>

#include <sodium.h>

#include "app/db/rows/row_sql.h"
#include "app/db/rows/row_text.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

UniformBelow secureUniform() {
    return [](std::uint32_t bound) { return bound == 0 ? 0u : randombytes_uniform(bound); };
}

std::int64_t afreshGap(const UniformBelow& uniform) { return kAfreshGapMs + uniform(kAfreshSpreadMs); }

std::int64_t AfreshDesk::now() const { return hooks_.now ? hooks_.now() : Clock::current().nowMs(); }

void AfreshDesk::note(const std::string& text) const {
    if (hooks_.note) hooks_.note(text);
    trace(text);
}

template <typename T>
void AfreshDesk::shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[uniform_(std::uint32_t(i))]);
}

std::optional<LsBundle> AfreshDesk::afreshCard(const std::string& peer) {
    waitingForCard_.insert(peer);
    restoredPeers_.insert(peer);
    return std::nullopt;
}

QCoro::Task<bool> AfreshDesk::askToStartAfresh(std::string peer, std::optional<std::int64_t> given) {
    if (isDevId(peer)) co_return false;
    const bool answer17 = co_await hooks_.hasSessionWith(peer);
    if (!answer17) co_return false;
    auto reach = co_await hooks_.reach(peer);
    if (!reach) co_return false;
    const bool answer18 = co_await hooks_.blockedAnywhere(peer);
    if (answer18) co_return false;
    if (!hooks_.hasSignal(peer)) co_return false;
    const std::int64_t at = given.value_or(now());
    const bool restored = co_await hooks_.sealsOnRestored(peer);
    std::optional<std::int64_t> since;
    if (restored) {
        if (!reach->on) co_return false;
        const bool answer19 = co_await hooks_.isAccepted(*reach->on, peer);
        if (!answer19) co_return false;
        const std::int64_t restoreAt = hooks_.restoreTime ? hooks_.restoreTime().value_or(at) : at;
        try {
            since = co_await hooks_.healSince(*reach->on, peer, restoreAt);
        } catch (const std::exception& e) {
            note("heal: since not read (" + exceptionTypeName(e) + ")");
            since = restoreAt / 86'400'000 * 24;
        }
    } else if (co_await hooks_.olderApp(peer, reach->on)) {
        co_return false;
    }
    const bool sent = co_await hooks_.sendHeal(peer, at, since);
    if (sent) {
        if (hooks_.wantHeal) hooks_.wantHeal(peer);
        if (!restored) waitingForCard_.insert(peer);
        if (hooks_.noteAsked) co_await hooks_.noteAsked(peer, at);
    }
    co_return sent;
}

QCoro::Task<> AfreshDesk::healSoon(std::string peer) {
    if (hooks_.hasSignal(peer)) {
        const bool answer20 = co_await hooks_.sealsOnRestored(peer);
        if (answer20) {
            restoredPeers_.insert(peer);
            co_return;
        }
    }
    co_await askToStartAfresh(peer);
}

QCoro::Task<> AfreshDesk::askAfresh() {
    if (roundRunning_) co_return;
    roundRunning_ = true;
    std::exception_ptr failed;
    try {
        co_await askAfreshRound(now());
    } catch (...) {
        failed = std::current_exception();
    }
    roundRunning_ = false;
    if (failed) std::rethrow_exception(failed);
}

QCoro::Task<bool> AfreshDesk::askOnce(std::string peer, std::int64_t at) {
    // One ask per peer at a time: a second caller while one runs gets no ask of its own.
    if (asking_.contains(peer)) co_return false;
    asking_.insert(peer);
    bool sent = false;
    try {
        sent = co_await askToStartAfresh(peer, at);
    } catch (const std::exception& e) {
        note("afresh: ask failed (" + exceptionTypeName(e) + ")");
    }
    asking_.erase(peer);
    co_return sent;
}

QCoro::Task<> AfreshDesk::askAfreshRound(std::int64_t at) {
    if (hooks_.everydayHeld && hooks_.everydayHeld()) co_return;
    if (!hooks_.restoredLeft() || at < nextAt_) co_return;
    nextAt_ = at + afreshGap(uniform_);

    std::set<std::string> unasked;
    for (auto& read : hooks_.unaskedIds()) {
        std::exception_ptr failed;
        try {
            auto ids = co_await read();
            unasked.insert(ids.begin(), ids.end());
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) note(failureNote("afresh", "unasked not read", failed));
    }
    auto ignore = [this, unasked](const std::string& peer) {
        return unasked.contains(peer) || (hooks_.routerBlocks && hooks_.routerBlocks(peer));
    };
    const bool answer21 = co_await hooks_.dropRestoredWhenDone(ignore);
    if (answer21) co_return;

    std::vector<std::string> contacts = co_await hooks_.contactIds();
    shuffle(contacts);
    std::vector<std::string> first(restoredPeers_.begin(), restoredPeers_.end());
    shuffle(first);
    std::vector<std::string> order;
    std::set<std::string> listed;
    for (const auto* list : {&first, &contacts})
        for (const auto& id : *list)
            if (listed.insert(id).second) order.push_back(id);

    int budget = kAfreshBudget;
    for (const auto& id : order) {
        if (budget <= 0 || (hooks_.roundStops && hooks_.roundStops())) break;
        if (isDevId(id)) continue;
        if (hooks_.hasSignal(id)) {
            const bool answer22 = co_await hooks_.sealsOnRestored(id);
            if (answer22) {
                const bool answer23 = co_await hooks_.askDue(id, at);
                if (!answer23) continue;
                const bool answer24 = co_await askOnce(id, at);
                if (!answer24) continue;
                --budget;
            }
        }
        restoredPeers_.erase(id);
    }
}

namespace {

// Runs `step` for every identity that `query` lists; a failing one is noted
// and makes the answer false, and the others still run.
QCoro::Task<bool> forIdentities(DbHandle handle, std::string query, std::string notDone, RestoreHooks hooks,
                                std::function<QCoro::Task<>(std::int64_t id, std::string kind)> step) {
    RowList rows;
    {
        RowSql db(handle);
        rows = db.query(query);
    }
    bool ok = true;
    for (const auto& row : rows) {
        const std::int64_t id = rowInt(row, "id");
        std::exception_ptr failed;
        try {
            co_await step(id, rowTextOr(row, "kind"));
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) {
            ok = false;
            const std::string text = failureNote("restore", "identity " + std::to_string(id) + " " + notDone, failed);
            if (hooks.note) hooks.note(text);
            trace(text);
        }
    }
    co_return ok;
}

}  // namespace

QCoro::Task<bool> markRestoredIdentities(DbHandle handle, std::optional<std::int64_t> restoredAt, RestoreHooks hooks) {
    auto mark = [hooks, restoredAt](std::int64_t id, std::string) { return hooks.markRestored(id, restoredAt); };
    const bool ok = co_await forIdentities(
        handle, "SELECT id, kind FROM identities WHERE retired_at IS NULL AND id != 0 AND kind != 'pool' ORDER BY id",
        "not marked", hooks, mark);
    co_return ok;
}

std::int64_t dropUnusedOneTimeInvites(DbHandle handle, std::int64_t ident) {
    RowSql db(handle);
    return db.exec("DELETE FROM invites WHERE ident = ? AND kind = 'one_time' AND used_at IS NULL", {ident});
}

QCoro::Task<bool> afterRestore(DbHandle handle, RestoreHooks hooks) {
    const std::int64_t at = hooks.now ? hooks.now() : Clock::current().nowMs();
    auto settle = [handle, hooks, at](std::int64_t id, std::string kind) -> QCoro::Task<> {
        if (kind == "pool") {
            RowSql db(handle);
            db.exec("UPDATE identities SET retired_at = ? WHERE id = ?", {at, id});
            co_return;
        }
        dropUnusedOneTimeInvites(handle, id);
        co_await hooks.settle(id, at);
    };
    const bool ok = co_await forIdentities(handle, "SELECT id, kind FROM identities WHERE retired_at IS NULL ORDER BY id",
                                           "not settled", hooks, settle);
    const std::string done = std::string("restore: invites and session prekeys made again (ok=") +
                             (ok ? "true" : "false") + ")";
    if (hooks.note) hooks.note(done);
    trace(done);
    co_return ok;
}

}  // namespace zenfa
