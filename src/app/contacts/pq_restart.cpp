#include "app/contacts/pq_restart.h"

#include <cstdlib>
#include <exception>

#include "app/contacts/heal_frames.h"
#include "app/db/rows/row_text.h"
#include "app/lock/within.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"
#include "core/wire/typing_caps.h"

namespace zenfa {

namespace {

PqRow pqRowOfMap(const RowMap& row) {
    PqRow out;
    out.key = rowTextOr(row, "key");
    out.askedAt = rowIntOr(row, "asked_at");
    out.asks = rowInt(row, "asks");
    out.pqAt = rowIntOr(row, "pq_at");
    out.droppedAt = rowIntOr(row, "dropped_at");
    return out;
}

}  // namespace

std::optional<PqRow> pqRowIn(RowSql& db, const std::string& peer) {
    auto row = db.one("SELECT key, asked_at, asks, pq_at, dropped_at FROM pq_restarts WHERE ident = 0 AND peer = ?",
                      {peer});
    if (!row) return std::nullopt;
    return pqRowOfMap(*row);
}

std::optional<PqRow> pqRowFor(RowSql& db, const std::string& peer, const std::string& key) {
    auto row = pqRowIn(db, peer);
    if (!row || row->key != key) return std::nullopt;
    return row;
}

void putPqRow(RowSql& db, const std::string& peer, const std::string& key, const PqFields& fields) {
    db.inTx([&] {
        PqRow row = pqRowFor(db, peer, key).value_or(PqRow{key});
        if (fields.askedAt) row.askedAt = fields.askedAt;
        if (fields.asks) row.asks = *fields.asks;
        if (fields.pqAt) row.pqAt = fields.pqAt;
        if (fields.droppedAt) row.droppedAt = fields.droppedAt;
        db.exec("INSERT OR REPLACE INTO pq_restarts (ident, peer, key, asked_at, asks, pq_at, dropped_at) "
                "VALUES (0, ?, ?, ?, ?, ?, ?)",
                {peer, key, optValue(row.askedAt), row.asks, optValue(row.pqAt), optValue(row.droppedAt)});
    });
}

std::vector<std::pair<std::string, PqRow>> pqRowsIn(RowSql& db) {
    std::vector<std::pair<std::string, PqRow>> out;
    for (const auto& row :
         db.query("SELECT peer, key, asked_at, asks, pq_at, dropped_at FROM pq_restarts WHERE ident = 0 ORDER BY peer"))
        out.emplace_back(rowTextOr(row, "peer"), pqRowOfMap(row));
    return out;
}

void deletePqRow(RowSql& db, const std::string& peer) {
    db.exec("DELETE FROM pq_restarts WHERE ident = 0 AND peer = ?", {peer});
}

std::int64_t pqAskWaitMs(std::int64_t asks) {
    constexpr std::int64_t day = 86'400'000;
    if (asks <= 1) return day;
    if (asks == 2) return 2 * day;
    if (asks == 3) return 4 * day;
    if (asks == 4) return 8 * day;
    return 14 * day;
}

bool pqAskDue(const PqRow* row, std::int64_t now) {
    if (!row || !row->askedAt || *row->askedAt > now) return true;
    return now - *row->askedAt >= pqAskWaitMs(row->asks);
}

bool sessionIsPq(const LsSessionInfo& info) {
    if (!info.current || info.current->version < 4) return false;
    for (const auto& state : info.previous)
        if (state.version < 4) return false;
    return true;
}

bool sessionIsMixed(const LsSessionInfo& info) {
    if (!info.current || info.current->version < 4) return false;
    for (const auto& state : info.previous)
        if (state.version < 4) return true;
    return false;
}

bool restartWrittenInTime(std::int64_t writtenAt, std::int64_t now) {
    return writtenAt >= now - kPqWrittenBackMs && writtenAt <= now + kPqWrittenAheadMs;
}

LsBytes restartBundleBytes(std::span<const std::uint8_t> block) {
    LsBytes out{'Z', 'D', 'B', '1', 1};
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

bool capsHavePq(const std::optional<std::string>& caps) {
    return wire::capsOfText(caps ? std::optional<std::string_view>(*caps) : std::nullopt).contains("pq");
}

std::int64_t PqRestarts::now() const { return hooks_.now ? hooks_.now() : Clock::current().nowMs(); }

void PqRestarts::note(const std::string& text) const {
    if (hooks_.note) hooks_.note(text);
    trace(text);
}

void PqRestarts::pqUpkeepDue() {
    if (running_) return;
    if (lastFull_ && std::abs(now() - *lastFull_) <= kPqDueMs - 1) return;
    // Started without waiting; the owner outlives its passes.
    runDetached(pqUpkeep());
}

QCoro::Task<> PqRestarts::pqUpkeep(std::optional<std::string> only) {
    const std::int64_t at = now();
    if (!only) lastFull_ = at;
    if (running_) co_return;
    running_ = true;
    try {
        co_await pqRound(at, only);
    } catch (const std::exception& e) {
        note("pq restart: upkeep stopped (" + exceptionTypeName(e) + ")");
    }
    running_ = false;
}

QCoro::Task<> PqRestarts::pqRound(std::int64_t at, std::optional<std::string> only) {
    if (hooks_.quiet() || hooks_.everydayHeld() || !hooks_.signalOpen()) co_return;
    if (!only) co_await pqDrops(at);
    const auto contacts = co_await hooks_.contacts(only);
    const LsBytes own = hooks_.ownIdentity();
    for (const auto& contact : contacts) {
        if (isDevId(contact.id)) continue;
        std::exception_ptr failed;
        try {
            auto info = co_await hooks_.sessionInfo(contact.id);
            if (!info || !info->peerIdentity || !info->current) continue;
            const bool answer12 = co_await hooks_.sealsOnRestored(contact.id);
            if (answer12) continue;
            const std::string key = toHex(*info->peerIdentity);
            RowSql db(co_await hooks_.liveDb());
            auto row = pqRowFor(db, contact.id, key);
            if (row && row->pqAt) continue;
            if (sessionIsPq(*info)) continue;
            if (!capsHavePq(contact.caps)) continue;
            if (!contact.backPaired || !keyBefore(own, *info->peerIdentity)) continue;
            if (!pqAskDue(row ? &*row : nullptr, at)) continue;
            co_await sendRestart(contact.id, key, at);
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) note(failureNote("pq restart", "a chat skipped", failed));
    }
}

QCoro::Task<> PqRestarts::sendRestart(std::string peer, std::string key, std::int64_t at) {
    if (asking_.contains(peer)) co_return;
    asking_.insert(peer);
    std::exception_ptr failed;
    try {
        {
            RowSql db(co_await hooks_.liveDb());
            putPqRow(db, peer, key, {.askedAt = at});
        }
        const bool went = co_await hooks_.sendRestartFrame(peer, at);
        if (went) {
            RowSql db(co_await hooks_.liveDb());
            const std::int64_t asks = pqRowFor(db, peer, key).value_or(PqRow{key}).asks;
            putPqRow(db, peer, key, {.asks = asks + 1});
        }
    } catch (...) {
        failed = std::current_exception();
    }
    asking_.erase(peer);
    if (failed) std::rethrow_exception(failed);
}

QCoro::Task<PqRestartTake> PqRestarts::takePqRestart(std::string peer, std::string rq,
                                                     std::optional<std::int64_t> writtenAt) {
    if (hooks_.quiet() || isDevId(peer) || !hooks_.signalOpen() || !writtenAt) co_return PqRestartTake::refused;
    if (rq.size() > kPqFrameMax) co_return PqRestartTake::refused;
    const std::int64_t at = now();
    if (!restartWrittenInTime(*writtenAt, at)) co_return PqRestartTake::refused;
    const bool answer13 = co_await hooks_.eligible(peer);
    if (!answer13) co_return PqRestartTake::refused;
    auto info = co_await hooks_.sessionInfo(peer);
    if (!info || !info->peerIdentity) co_return PqRestartTake::refused;
    if (!keyBefore(*info->peerIdentity, hooks_.ownIdentity())) co_return PqRestartTake::refused;
    const std::string key = toHex(*info->peerIdentity);
    {
        RowSql db(co_await hooks_.liveDb());
        auto row = pqRowFor(db, peer, key);
        if (row && row->pqAt) co_return PqRestartTake::refused;
    }
    if (sessionIsPq(*info)) co_return PqRestartTake::refused;
    std::optional<LsBundle> bundle;
    try {
        bundle = co_await hooks_.readBundle(peer, *info->peerIdentity, rq);
    } catch (const std::exception& e) {
        note("pq restart: a bundle that does not read (" + exceptionTypeName(e) + ")");
        co_return PqRestartTake::refused;
    }
    try {
        const bool answer14 = co_await hooks_.restartFrom(peer, *bundle);
        if (!answer14) co_return PqRestartTake::refused;
    } catch (const std::exception& e) {
        note("pq restart: no session from the bundle (" + exceptionTypeName(e) + ")");
        co_return PqRestartTake::refused;
    }
    {
        RowSql db(co_await hooks_.liveDb());
        putPqRow(db, peer, key, {});
    }
    auto opener = [](PqHooks hooks, std::string peer) -> QCoro::Task<> {
        try {
            co_await hooks.sendOpener(peer);
        } catch (const std::exception& e) {
            const std::string text = "pq restart: the opener did not go (" + exceptionTypeName(e) + ")";
            if (hooks.note) hooks.note(text);
            trace(text);
        }
    };
    runDetached(opener(hooks_, peer));
    co_return PqRestartTake::started;
}

QCoro::Task<> PqRestarts::notePqOver(std::string peer, std::optional<std::int64_t> nowMs) {
    if (noted_.contains(peer) || hooks_.quiet()) co_return;
    try {
        if (!isDevId(peer)) {
            const bool hidden = co_await hooks_.hiddenPeer(peer);
            if (!hidden) {
                const bool answer15 = co_await hooks_.eligible(peer);
                if (!answer15) co_return;
            }
        }
        auto info = co_await hooks_.sessionInfo(peer);
        if (!info || !info->peerIdentity) co_return;
        const std::string key = toHex(*info->peerIdentity);
        RowSql db(co_await hooks_.liveDb());
        auto row = pqRowFor(db, peer, key);
        if (row && row->pqAt) {
            noted_.insert(peer);
            co_return;
        }
        putPqRow(db, peer, key, {.pqAt = nowMs.value_or(now())});
        if (hooks_.bumpChatRev) hooks_.bumpChatRev(peer);
        if (hooks_.notify) hooks_.notify();
        noted_.insert(peer);
    } catch (const std::exception& e) {
        note("pq restart: not noted (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<std::optional<std::int64_t>> PqRestarts::pqLineAt(std::string peer) {
    if (hooks_.quiet()) co_return std::nullopt;
    try {
        RowSql db(co_await hooks_.liveDb());
        auto row = pqRowIn(db, peer);
        co_return row ? row->pqAt : std::nullopt;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<> PqRestarts::pqDrops(std::int64_t at) {
    std::vector<std::pair<std::string, PqRow>> rows;
    {
        RowSql db(co_await hooks_.liveDb());
        rows = pqRowsIn(db);
    }
    for (const auto& [peer, row] : rows) {
        std::exception_ptr failed;
        try {
            auto info = co_await hooks_.sessionInfo(peer);
            RowSql db(co_await hooks_.liveDb());
            if (!info || !info->peerIdentity || toHex(*info->peerIdentity) != row.key) {
                deletePqRow(db, peer);
                continue;
            }
            if (row.pqAt && !row.droppedAt && at - *row.pqAt > kPqDropAfterMs - 1) {
                auto dropped = co_await hooks_.dropClassic(peer);
                if (dropped) {
                    RowSql again(co_await hooks_.liveDb());
                    putPqRow(again, peer, row.key, {.droppedAt = at});
                    note("pq restart: " + std::to_string(*dropped) + " classic states dropped");
                }
            }
        } catch (...) {
            failed = std::current_exception();
        }
        if (failed) note(failureNote("pq restart", "a drop skipped", failed));
    }
}

}  // namespace zenfa
