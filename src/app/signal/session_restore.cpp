// Sessions that came back with a restore: their marks, the asks for a fresh
// card, and the two moves of a session to post-quantum.
#include "app/signal/session_internal.h"

#include "core/util/json.h"

namespace zenfa {

namespace {

// The base-key texts of every state of every readable record.
std::set<std::string> basesOf(ZenfaSignal& lib, const std::vector<std::pair<std::string, LsBytes>>& records,
                              const std::function<bool(const std::string&)>& skip, bool currentOnly,
                              const std::set<std::string>* within) {
    std::set<std::string> out;
    for (const auto& [address, record] : records) {
        if (skip && skip(address)) continue;
        LsSessionInfo info;
        try {
            info = lib.sessionInfo(record);
        } catch (const LsError&) {
            continue;
        }
        if (auto b = baseOf(info.current)) {
            if (!within || within->contains(*b)) out.insert(*b);
        }
        if (currentOnly) continue;
        for (const auto& s : info.previous)
            if (auto b = baseOf(s)) out.insert(*b);
    }
    return out;
}

}  // namespace

void SignalSession::loadRestoreMarks(RowSql& db) {
    restored_.clear();
    asks_.clear();
    restoredFrom_.reset();
    if (auto v = meta(db, metaKey("restored_sessions"))) {
        if (auto json = parseJson(*v); json && json->is_array())
            for (const auto& e : *json)
                if (e.is_string()) restored_.insert(e.get<std::string>());
    }
    if (auto v = meta(db, metaKey("restored_asks"))) {
        if (auto json = parseJsonObject(*v))
            for (auto it = json->begin(); it != json->end(); ++it)
                if (it->is_array() && it->size() == 2 && (*it)[0].is_number_integer() && (*it)[1].is_number_integer())
                    asks_[it.key()] = {(*it)[0].get<std::int64_t>(), (*it)[1].get<std::int64_t>()};
    }
    if (auto v = meta(db, metaKey("restored_from"))) {
        try {
            std::size_t used = 0;
            long long n = std::stoll(*v, &used, 10);
            if (used == v->size()) restoredFrom_ = n;
        } catch (const std::exception&) {
        }
    }
}

QCoro::Task<void> SignalSession::markRestored(std::optional<std::int64_t> restoredFrom) {
    auto opening = sql();
    RowSql db = co_await std::move(opening);
    auto records = LsSessionStore(db, ident_, prefix_).all();
    auto collecting = onLib([records](ZenfaSignal& lib) { return basesOf(lib, records, {}, false, nullptr); });
    std::set<std::string> bases = co_await std::move(collecting);
    Json list = Json::array();
    for (const auto& b : bases) list.push_back(b);
    db.transaction([&] {
        putMeta(db, metaKey("restored_sessions"), dumpJson(list));
        putMeta(db, metaKey("restored_asks"), std::nullopt);
        putMeta(db, metaKey("restored_from"), std::nullopt);
        if (restoredFrom) putMeta(db, metaKey("restored_from"), std::to_string(*restoredFrom));
    });
    restored_ = std::move(bases);
    asks_.clear();
    restoredFrom_ = restoredFrom;
}

QCoro::Task<std::optional<std::string>> SignalSession::restoredBase(std::string address) {
    if (restored_.empty()) co_return std::nullopt;
    auto asking = sessionInfo(address);
    auto info = co_await std::move(asking);
    if (!info) co_return std::nullopt;
    auto base = baseOf(info->current);
    if (base && restored_.contains(*base)) co_return base;
    co_return std::nullopt;
}

QCoro::Task<bool> SignalSession::sealsOnRestored(std::string address) {
    auto asking = restoredBase(address);
    auto base = co_await std::move(asking);
    co_return base.has_value();
}

QCoro::Task<void> SignalSession::noteAsked(std::string address, std::int64_t now) {
    auto asking = restoredBase(address);
    auto base = co_await std::move(asking);
    if (!base) co_return;
    auto& entry = asks_[*base];
    entry = {now, entry.second + 1};
    Json all = Json::object();
    for (const auto& [b, e] : asks_) all[b] = Json::array({e.first, e.second});
    auto opening = sql();
    RowSql db = co_await std::move(opening);
    putMeta(db, metaKey("restored_asks"), dumpJson(all));
}

std::int64_t SignalSession::askWait(std::int64_t count) {
    if (count <= 1) return 600'000;
    if (count == 2) return 1'800'000;
    const std::int64_t shift = std::min<std::int64_t>(count - 3, 8);
    return std::min<std::int64_t>(3'600'000LL << shift, 604'800'000);
}

QCoro::Task<std::optional<std::int64_t>> SignalSession::askDueAt(std::string address) {
    auto asking = restoredBase(address);
    auto base = co_await std::move(asking);
    if (!base) co_return std::nullopt;
    auto it = asks_.find(*base);
    if (it == asks_.end()) co_return std::int64_t{0};
    co_return it->second.first + askWait(it->second.second);
}

QCoro::Task<bool> SignalSession::askDue(std::string address, std::int64_t now) {
    auto asking = askDueAt(address);
    auto due = co_await std::move(asking);
    co_return due && now >= *due;
}

QCoro::Task<bool> SignalSession::dropRestoredWhenDone(std::function<bool(const std::string&)> ignore) {
    if (restored_.empty()) co_return true;
    auto opening = sql();
    RowSql db = co_await std::move(opening);
    auto records = LsSessionStore(db, ident_, prefix_).all();
    std::set<std::string> marked = restored_;
    auto collecting = onLib([records, ignore, marked](ZenfaSignal& lib) {
        return basesOf(lib, records, ignore, true, &marked);
    });
    std::set<std::string> still = co_await std::move(collecting);
    if (!still.empty()) co_return false;
    db.transaction([&] {
        for (const char* key : {"restored_sessions", "restored_asks", "restored_from"}) putMeta(db, metaKey(key), std::nullopt);
    });
    restored_.clear();
    asks_.clear();
    restoredFrom_.reset();
    co_return true;
}

QCoro::Task<bool> SignalSession::restartFrom(std::string address, LsBundle bundle, bool classicOnly) {
    auto turn = co_await queue_.enter(address);
    auto opening = sql();
    RowSql db = co_await std::move(opening);
    auto stored = LsSessionStore(db, ident_, prefix_).load(address);
    if (!stored) co_return false;
    const LsIdentity identity = identity_;
    const std::int64_t regId = registrationId_;
    const std::int64_t now = nowMillis();
    struct Restart {
        bool go = false;
        LsBytes record, peer;
        bool pq = false, samePeer = false;
    };
    auto restarting = onLib([=, record = *stored](ZenfaSignal& lib) {
        Restart r;
        LsSessionInfo info = lib.sessionInfo(record);
        if (classicOnly && info.current && info.current->version > 3) return r;
        if (!info.peerIdentity || !lsEqual(lsSpan(*info.peerIdentity), lsSpan(bundle.identityKey))) return r;
        r.go = true;
        std::tie(r.record, r.peer) = lib.sessionFromBundle(identity, regId, record, bundle, now, *info.peerIdentity);
        LsSessionInfo fresh = lib.sessionInfo(r.record);
        r.pq = fresh.current && fresh.current->version > 3 && fresh.spqr;
        r.samePeer = lsEqual(lsSpan(r.peer), lsSpan(*info.peerIdentity));
        return r;
    });
    Restart r = co_await std::move(restarting);
    if (!r.go) co_return false;
    if (!r.pq) throw ClassicRefused(kNotPqxdh);
    if (!r.samePeer) throw LsError(7);
    LsSessionStore(db, ident_, prefix_).store(address, r.record);
    co_return true;
}

QCoro::Task<std::optional<std::uint32_t>> SignalSession::dropClassic(std::string address) {
    auto turn = co_await queue_.enter(address);
    auto opening = sql();
    RowSql db = co_await std::move(opening);
    auto stored = LsSessionStore(db, ident_, prefix_).load(address);
    if (!stored) co_return std::nullopt;
    std::pair<LsBytes, std::uint32_t> dropped;
    try {
        auto dropping = onLib([record = *stored](ZenfaSignal& lib) { return lib.sessionDropBelow(record); });
        dropped = co_await std::move(dropping);
    } catch (const LsError&) {
        co_return std::nullopt;
    }
    if (dropped.second > 0) LsSessionStore(db, ident_, prefix_).store(address, dropped.first);
    co_return dropped.second;
}

QCoro::Task<void> SignalSession::forgetPeer(std::string address) {
    auto turn = co_await queue_.enter(address);
    auto opening = sql();
    RowSql db = co_await std::move(opening);
    LsSessionStore(db, ident_, prefix_).remove(address);
    LsIdentityStore(db, ident_, prefix_).removePeerIdentity(address);
}

}  // namespace zenfa
