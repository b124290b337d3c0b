#include "app/contacts/pair_desk.h"

#include "app/contacts/invite_format.h"
#include "app/db/vesk_db.h"
#include "app/signal/signal_session.h"
#include "core/runtime/trace.h"
#include "signal_ffi/zenfa_signal.h"

namespace zenfa {

void PairDesk::note(const std::string& text) const {
    if (ports_.note) ports_.note(text);
    trace(text);
}

QCoro::Task<std::optional<PairMine>> PairDesk::pairInvite() {
    if (ports_.quiet()) co_return std::nullopt;
    SignalSession* signal = ports_.signal();
    VeskDb* db = ports_.liveDb();
    if (!signal || !db) co_return std::nullopt;
    std::optional<InviteFace> face = ports_.face();
    if (!face) co_return std::nullopt;
    auto opening = db->open();
    DbHandle handle = co_await std::move(opening);
    InviteMaking making;
    making.face = std::move(face);
    auto makingInvite = makeInvite(RowSql(handle), *signal, ports_.fcKey, "one_time", std::move(making));
    InviteRow row = co_await std::move(makingInvite);
    RowSql sql(handle);
    sql.exec("INSERT OR REPLACE INTO hellos (ident, way, peer, invite_id, at) VALUES (?, 'pair', '', ?, ?)",
             {row.ident, row.id, ports_.now()});
    Bytes link = row.link;
    co_return PairMine{std::move(link), std::move(row)};
}

QCoro::Task<void> PairDesk::pairHold(PairMine mine, PairPeer peer) {
    if (!mine.pairOut || !peer.invite) co_return;
    VeskDb* db = ports_.liveDb();
    if (!db) co_return;
    const InviteRow& row = *mine.pairOut;
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    sql.inTx([&] {
        sql.exec("DELETE FROM hellos WHERE ident = ? AND way = 'pair' AND invite_id = ?", {row.ident, row.id});
        sql.exec("INSERT OR REPLACE INTO hellos (ident, way, peer, invite_id, fc, at) VALUES (?, 'pair', ?, ?, ?, ?)",
                 {row.ident, _hex(peer.invite->identityKey), row.id, _hex(peer.invite->firstContactKey),
                  ports_.now()});
    });
    co_await ports_.unsubscribeFcKey(static_cast<std::int32_t>(row.ident), row.id);
}

QCoro::Task<void> PairDesk::pairDrop(PairMine mine) {
    if (!mine.pairOut) co_return;
    const InviteRow row = *mine.pairOut;
    try {
        SignalSession* signal = ports_.signal();
        VeskDb* db = ports_.liveDb();
        if (!signal || !db) throw std::runtime_error("no live database");
        auto opening = db->open();
        DbHandle handle = co_await std::move(opening);
        auto spending = spendOneTime(RowSql(handle), *signal, row);
        co_await std::move(spending);
        RowSql sql(handle);
        sql.exec("DELETE FROM hellos WHERE ident = ? AND way IN ('pair', 'out') AND invite_id = ?",
                 {row.ident, row.id});
        co_await ports_.unsubscribeFcKey(static_cast<std::int32_t>(row.ident), row.id);
    } catch (const std::exception& e) {
        note("pair: invite not let go (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<std::optional<PairPeer>> PairDesk::pairPeerOf(Bytes theirs) {
    const std::string link = inviteLink(theirs);
    try {
        const LsInvite invite = readInvite(ZenfaSignal::shared(), theirs);
        if (!(invite.flags & 1) || !invite.block) co_return std::nullopt;
        std::optional<std::string> id = ports_.idOf(invite);
        if (!id) co_return std::nullopt;
        co_return PairPeer{link, std::move(*id), invite};
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> PairDesk::dropPairsHeld(VeskDb& db) {
    auto opening = db.open();
    DbHandle handle = co_await std::move(opening);
    const RowList old = RowSql(handle).query(
        "SELECT DISTINCT ident, invite_id FROM hellos WHERE way = 'pair' AND at < ?", {ports_.now() - kPairHeldMs});
    for (const RowMap& held : old) {
        const std::int64_t ident = rowInt(held, "ident");
        const std::string id = rowTextOr(held, "invite_id");
        RowSql sql(handle);
        if (auto row = inviteOf(sql, ident, id)) {
            PairMine mine;
            mine.link = row->link;
            mine.pairOut = std::move(row);
            auto dropping = pairDrop(std::move(mine));
            co_await std::move(dropping);
        }
        RowSql(handle).exec("DELETE FROM hellos WHERE ident = ? AND way = 'pair' AND invite_id = ?", {ident, id});
    }
}

}  // namespace zenfa
