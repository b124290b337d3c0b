#include "app/contacts/old_peers.h"

#include <exception>

#include "app/db/rows/row_text.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

std::int64_t oldPeerHelloDue(std::int64_t at, std::int64_t last) {
    for (std::int64_t step : {600'000LL, 3'600'000LL, 10'800'000LL, 21'600'000LL})
        if (at + step > last) return at + step;
    return last + (last - at >= 604'800'000 ? 86'400'000 : 43'200'000);
}

std::vector<std::string> membersWaitingForUpdate(const std::vector<MemberFacts>& members,
                                                 const std::set<std::string>& own, std::int64_t myJoinedAt,
                                                 std::int64_t now) {
    std::vector<std::string> out;
    for (const auto& m : members) {
        if (own.contains(m.id) || isDevId(m.id)) continue;
        if (now - m.joinedAt.value_or(myJoinedAt) < kOldPeerSuggestMs) continue;
        if (m.session || m.rosterInvite || m.blocked) continue;
        if (m.caps && !trimmed(*m.caps).empty()) continue;
        out.push_back(m.id);
    }
    return out;
}

std::int64_t OldPeers::now() const { return hooks_.now ? hooks_.now() : Clock::current().nowMs(); }

void OldPeers::note(const std::string& text) const {
    if (hooks_.note) hooks_.note(text);
    trace(text);
}

QCoro::Task<> OldPeers::noteOldPeer(std::string peerKey, std::string fc, bool classic) {
    if (hooks_.quiet()) co_return;
    try {
        RowSql db(co_await hooks_.liveDb());
        const std::int64_t at = now();
        db.inTx([&] {
            auto row = db.one("SELECT once FROM hellos WHERE ident = 0 AND way = 'old' AND peer = ? AND invite_id = ?",
                              {peerKey, kNoInviteId});
            const bool once = classic || (row && rowInt(*row, "once") == 1);
            db.exec("INSERT OR REPLACE INTO hellos (ident, way, peer, invite_id, hello, fc, at, once, went_at) "
                    "VALUES (0, 'old', ?, ?, NULL, ?, ?, ?, ?)",
                    {peerKey, kNoInviteId, fc, at, std::int64_t(once ? 1 : 0), at});
        });
    } catch (const std::exception& e) {
        note("old peer: not noted (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<> OldPeers::oweOldPeerHellos(DbHandle handle, std::int64_t at) {
    RowList olds;
    {
        RowSql db(handle);
        olds = db.query("SELECT peer, fc, at, went_at FROM hellos WHERE ident = 0 AND way = 'old' ORDER BY at");
    }
    for (const auto& old : olds) {
        const std::string peer = rowTextOr(old, "peer");
        std::optional<RowMap> contact;
        {
            RowSql db(handle);
            contact = db.one("SELECT vesk_id, blocked FROM contacts WHERE ikey = ?", {peer});
        }
        bool gone = !contact || rowInt(*contact, "blocked") == 1;
        if (!gone) gone = co_await hooks_.hasSessionWith(rowTextOr(*contact, "vesk_id"));
        if (gone) {
            RowSql db(handle);
            db.exec("DELETE FROM hellos WHERE ident = 0 AND way = 'old' AND peer = ?", {peer});
            continue;
        }
        const std::int64_t noted = rowInt(old, "at");
        const std::int64_t last = rowIntOr(old, "went_at").value_or(noted);
        if (at < oldPeerHelloDue(noted, last)) continue;
        bool wanted = false;
        {
            RowSql db(handle);
            wanted = db.one("SELECT 1 FROM hellos WHERE ident = 0 AND way = 'want' AND peer = ?", {peer}).has_value();
        }
        if (!wanted) {
            co_await dropOlderHellosOut(handle, peer);
            RowSql db(handle);
            db.exec("INSERT OR REPLACE INTO hellos (ident, way, peer, invite_id, hello, fc, at) "
                    "VALUES (0, 'want', ?, ?, NULL, ?, ?)",
                    {peer, kNoInviteId, rowValue(old, "fc"), at});
        }
        RowSql db(handle);
        db.exec("UPDATE hellos SET went_at = ? WHERE ident = 0 AND way = 'old' AND peer = ?", {at, peer});
    }
}

QCoro::Task<> OldPeers::dropOlderHellosOut(DbHandle handle, std::string peerKey) {
    RowList outs;
    {
        RowSql db(handle);
        outs = db.query("SELECT invite_id FROM hellos WHERE ident = 0 AND way = 'out' AND peer = ? ORDER BY at DESC",
                        {peerKey});
    }
    for (std::size_t i = 1; i < outs.size(); ++i) {
        const std::string invite = rowTextOr(outs[i], "invite_id");
        if (hooks_.spendInvite) co_await hooks_.spendInvite(invite);
        if (hooks_.unsubscribeInvite) hooks_.unsubscribeInvite(invite);
        RowSql db(handle);
        db.exec("DELETE FROM hellos WHERE ident = 0 AND way = 'out' AND invite_id = ?", {invite});
    }
}

QCoro::Task<> OldPeers::helloAnswered(std::string peer) {
    try {
        RowSql db(co_await hooks_.liveDb());
        auto contact = db.one("SELECT ikey, xpub FROM contacts WHERE vesk_id = ?", {peer});
        std::string key;
        if (contact) {
            key = rowTextOr(*contact, "ikey");
            if (key.empty() && !rowTextOr(*contact, "xpub").empty()) key = "05" + lowered(rowTextOr(*contact, "xpub"));
        }
        if (!key.empty()) db.exec("DELETE FROM hellos WHERE ident = 0 AND way = 'old' AND peer = ?", {key});
        if (hooks_.clearWaitMarks) hooks_.clearWaitMarks(peer);
        if (hooks_.bumpChatRev) hooks_.bumpChatRev(peer);
        if (hooks_.notify) hooks_.notify();
        if (hooks_.drainOutbox) co_await hooks_.drainOutbox();
    } catch (const std::exception& e) {
        note("old peer: answer not taken (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<HelloWait> OldPeers::helloWaitOf(std::string peer) {
    if (hooks_.quiet() || isDevId(peer) || !hooks_.signalOpen()) co_return HelloWait{};
    try {
        co_return co_await waitOf(peer);
    } catch (const std::exception& e) {
        note("old peer: not read (" + exceptionTypeName(e) + ")");
    }
    co_return HelloWait{};
}

QCoro::Task<HelloWait> OldPeers::waitOf(std::string peer) {
    DbHandle handle = co_await hooks_.liveDb();
    std::string key;
    {
        RowSql db(handle);
        auto contact = db.one("SELECT ikey, xpub, blocked FROM contacts WHERE vesk_id = ?", {peer});
        if (!contact || rowInt(*contact, "blocked") == 1) co_return HelloWait{};
        key = rowTextOr(*contact, "ikey");
        const std::string xpub = lowered(trimmed(rowTextOr(*contact, "xpub")));
        if (key.empty() && xpub.size() == 64) key = "05" + xpub;
        if (key.size() != 66) co_return HelloWait{};
    }
    const bool answer16 = co_await hooks_.hasSessionWith(peer);
    if (answer16) {
        RowSql db(handle);
        db.exec("DELETE FROM hellos WHERE ident = 0 AND way = 'old' AND peer = ?", {key});
        co_return HelloWait{};
    }
    RowSql db(handle);
    const RowList rows =
        db.query("SELECT way, at, once FROM hellos WHERE ident = 0 AND peer = ? AND way IN ('want', 'out', 'old')", {key});
    if (rows.empty()) co_return HelloWait{};
    const RowMap* old = nullptr;
    for (const auto& row : rows)
        if (rowTextOr(row, "way") == "old") old = &row;
    if (!old) co_return HelloWait{false, std::nullopt, true};
    if (rowInt(*old, "once") == 1) co_return HelloWait{true, std::nullopt, true};
    const std::int64_t turn = rowInt(*old, "at") + kOldPeerSuggestMs;
    if (now() < turn) co_return HelloWait{false, turn, true};
    co_return HelloWait{true, std::nullopt, true};
}

}  // namespace zenfa
