#include "app/contacts/invite_rows.h"

#include <algorithm>
#include <stdexcept>

#include <sodium.h>

#include "app/contacts/invite_format.h"
#include "app/db/rows/identity_rows.h"
#include "app/signal/signal_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/worker.h"
#include "core/util/encoding.h"

namespace zenfa {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kRosterDayMs = 86'400'000;


const char* const kInviteColumns =
    "SELECT ident, id, kind, issued, expires, used_at, retired_at, spk_id, kyber_id, ec_id, link, qr, never_expires "
    "FROM invites";

std::int64_t needInt(const RowMap& row, const std::string& column) {
    auto v = rowIntOr(row, column);
    if (!v) throw std::runtime_error("invite row: " + column + " is not a number");
    return *v;
}
std::string needText(const RowMap& row, const std::string& column) {
    auto v = rowText(row, column);
    if (!v) throw std::runtime_error("invite row: " + column + " is not a text");
    return *v;
}
std::optional<Bytes> blobOf(const RowMap& row, const std::string& column) {
    if (auto* b = std::get_if<Bytes>(&rowValue(row, column))) return *b;
    return std::nullopt;
}

std::vector<InviteRow> readRows(const RowList& rows) {
    std::vector<InviteRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(InviteRow::of(row));
    return out;
}

std::optional<InviteRow> newestOpen(RowSql& db, std::int64_t ident, const char* kind) {
    auto rows = db.query(std::string(kInviteColumns) +
                             " WHERE ident = ? AND kind = ? AND retired_at IS NULL ORDER BY issued DESC LIMIT 1",
                         {ident, std::string(kind)});
    if (rows.empty()) return std::nullopt;
    return InviteRow::of(rows.front());
}

Bytes plain(const LsBytes& b) { return Bytes(b.begin(), b.end()); }
RowValue optBlob(const std::optional<LsBytes>& b) { return b ? RowValue(plain(*b)) : RowValue(); }

}  // namespace

InviteRow InviteRow::of(const RowMap& row) {
    InviteRow r;
    r.ident = needInt(row, "ident");
    r.id = needText(row, "id");
    r.kind = needText(row, "kind");
    r.issued = needInt(row, "issued");
    r.expires = needInt(row, "expires");
    auto link = blobOf(row, "link");
    if (!link) throw std::runtime_error("invite row: link is not bytes");
    r.link = std::move(*link);
    r.qr = blobOf(row, "qr");
    r.usedAt = rowIntOr(row, "used_at");
    r.retiredAt = rowIntOr(row, "retired_at");
    r.spkId = rowIntOr(row, "spk_id");
    r.kyberId = rowIntOr(row, "kyber_id");
    r.ecId = rowIntOr(row, "ec_id");
    r.neverExpires = rowFlag(row, "never_expires");
    return r;
}

QCoro::Task<InviteRow> makeInvite(RowSql db, SignalSession& session, FcKeyOp fcKey, std::string kind,
                                  InviteMaking making) {
    if (kind != "main" && kind != "one_time" && kind != "roster")
        throw std::invalid_argument("an invite kind is main, one_time or roster");
    const bool oneTime = kind == "one_time", roster = kind == "roster";
    const std::int64_t nowMs = making.nowMs.value_or(Clock::current().nowMs());
    const std::int64_t ident = session.ident();
    if (making.face && (roster || ident != 0)) throw std::invalid_argument("only the main identity shows its face");
    auto random = making.random;
    if (!random) {
        if (sodium_init() < 0) throw std::runtime_error("no secure random source");
        random = [](std::span<std::uint8_t> out) { randombytes_buf(out.data(), out.size()); };
    }

    LsBytes inviteId(16);
    do random(std::span(inviteId.data(), inviteId.size()));
    while (std::all_of(inviteId.begin(), inviteId.end(), [](std::uint8_t b) { return b == 0; }));
    const std::string id = toHex(lsSpan(inviteId));
    const std::int64_t issued = nowMs / kHourMs;
    const std::int64_t expires = issued + (oneTime ? kOneTimeHours : kStandingHours);

    std::string fcPublic;
    makeFcKey(db, ident, id,
              [&](const LsBytes& secret) {
                  std::string answer = fcKey(lsSpan(secret));
                  if (answer.starts_with("error")) return false;
                  fcPublic = std::move(answer);
                  return true;
              },
              nowMs);
    auto fcBytes = fromHex(fcPublic);
    if (!fcBytes) throw std::invalid_argument("the first-contact key is not hex");

    std::optional<InviteKeys> keys;
    if (!roster) {
        auto makingKeys = session.makeInviteKeys(id, oneTime, nowMs);
        keys = co_await std::move(makingKeys);
    }

    ZinBodyParts parts;
    parts.expiresHour = static_cast<std::uint32_t>(expires);
    parts.issuedHour = static_cast<std::uint32_t>(issued);
    parts.firstContactKey = LsBytes(fcBytes->begin(), fcBytes->end());
    parts.inviteId = inviteId;
    parts.identityKey = session.identity().publicKey;
    parts.oneTime = oneTime;
    if (making.face) {
        LsBytes text = faceText(lsSpan(parts.identityKey), lsSpan(inviteId));
        parts.face = InviteFaceKeys{making.face->faceKey, making.face->sign(lsSpan(text))};
        parts.onionKey = making.face->onionKey;
    }
    ZinBodyParts bare = parts;
    if (keys) parts.block = bundleBlock(keys->kyber, static_cast<std::uint32_t>(session.registrationId()), keys->spk, 1, keys->ec);

    const LsIdentity identity = session.identity();
    ZenfaSignal* lib = &session.lib();
    const bool withQr = kind == "main";
    auto signing = runOnWorker([lib, identity, parts, bare, withQr] {
        std::pair<LsBytes, std::optional<LsBytes>> frames;
        frames.first = signedFrame(*lib, identity, LsSigContext::invite, lsSpan(zin4Body(parts)));
        lib->parseInvite(lsSpan(frames.first));
        if (withQr) {
            frames.second = signedFrame(*lib, identity, LsSigContext::invite, lsSpan(zin4Body(bare)));
            lib->parseInvite(lsSpan(*frames.second));
        }
        return frames;
    });
    auto [link, qr] = co_await std::move(signing);

    InviteRow row;
    row.ident = ident;
    row.id = id;
    row.kind = kind;
    row.issued = issued;
    row.expires = expires;
    row.link = plain(link);
    if (qr) row.qr = plain(*qr);
    if (keys) {
        row.spkId = keys->spk.id;
        row.kyberId = keys->kyber.id;
        if (keys->ec) row.ecId = keys->ec->id;
    }
    row.neverExpires = making.neverExpires;
    db.exec("INSERT INTO invites (ident, id, kind, issued, expires, link, qr, spk_id, kyber_id, ec_id, never_expires) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {ident, id, kind, issued, expires, row.link, optBlob(qr), optValue(row.spkId), optValue(row.kyberId),
             optValue(row.ecId), std::int64_t(row.neverExpires ? 1 : 0)});
    co_return row;
}

std::optional<InviteRow> inviteOf(RowSql& db, std::int64_t ident, const std::string& id) {
    auto rows = db.query(std::string(kInviteColumns) + " WHERE ident = ? AND id = ?", {ident, id});
    if (rows.empty()) return std::nullopt;
    return InviteRow::of(rows.front());
}

std::vector<InviteRow> invitesOf(RowSql& db, std::int64_t ident, const std::optional<std::string>& kind) {
    if (kind)
        return readRows(db.query(std::string(kInviteColumns) + " WHERE ident = ? AND kind = ? ORDER BY issued ASC",
                                 {ident, *kind}));
    return readRows(db.query(std::string(kInviteColumns) + " WHERE ident = ? ORDER BY issued ASC", {ident}));
}

std::optional<InviteRow> currentMainInvite(RowSql& db, std::int64_t ident) { return newestOpen(db, ident, "main"); }
std::optional<InviteRow> currentRosterInvite(RowSql& db) { return newestOpen(db, 0, "roster"); }

QCoro::Task<void> spendOneTime(RowSql db, SignalSession& session, InviteRow row) {
    if (!row.oneTime()) co_return;
    auto dropping = session.dropInviteKeys(row.ecId, row.kyberId, row.spkId);
    co_await std::move(dropping);
    db.transaction([&] {
        db.exec("UPDATE invites SET used_at = ? WHERE ident = ? AND id = ?", {Clock::current().nowMs(), row.ident, row.id});
        db.exec("DELETE FROM fc_keys WHERE ident = ? AND invite_id = ?", {row.ident, row.id});
    });
}

QCoro::Task<void> dropInvite(RowSql db, SignalSession& session, InviteRow row, bool rekeyed) {
    if (row.neverExpires) co_return;
    auto dropping = rekeyed ? session.dropInviteKeys(row.ecId, std::nullopt, std::nullopt)
                            : session.dropInviteKeys(row.ecId, row.kyberId, row.spkId);
    co_await std::move(dropping);
    db.transaction([&] {
        db.exec("DELETE FROM fc_keys WHERE ident = ? AND invite_id = ?", {row.ident, row.id});
        db.exec("DELETE FROM invites WHERE ident = ? AND id = ?", {row.ident, row.id});
    });
}

RosterInviteRow RosterInviteRow::of(const RowMap& row) {
    RosterInviteRow r;
    r.member = needText(row, "member");
    r.id = needText(row, "id");
    r.issued = needInt(row, "issued");
    auto invite = blobOf(row, "invite");
    if (!invite) throw std::runtime_error("roster invite row: invite is not bytes");
    r.invite = std::move(*invite);
    r.kept = rowIntOr(row, "kept").value_or(0);
    r.pushed = rowIntOr(row, "pushed").value_or(1);
    return r;
}

std::optional<RosterInviteRow> rosterInviteOf(RowSql& db, const std::string& groupId, const std::string& member) {
    auto row = db.one("SELECT member, id, issued, invite, kept, pushed FROM roster_invites WHERE group_id = ? AND member = ?",
                      {groupId, member});
    if (!row) return std::nullopt;
    return RosterInviteRow::of(*row);
}

bool keepRosterInvite(RowSql& db, const std::string& groupId, const std::string& member, std::span<const std::uint8_t> invite,
                      const std::string& inviteId, std::int64_t issued, bool passOn, std::optional<std::int64_t> nowMs) {
    const std::int64_t now = nowMs.value_or(Clock::current().nowMs());
    return db.inTx([&] {
        auto present = rosterInviteOf(db, groupId, member);
        if (present) {
            if (present->id == inviteId || present->issued >= issued) return false;
            const std::int64_t since = now - present->kept;
            if (passOn && since >= 0 && since < kRosterDayMs) return false;
        }
        const std::int64_t pushed = !passOn ? 1 : (present && present->pushed != 0 ? 2 : 0);
        db.exec("INSERT OR REPLACE INTO roster_invites (group_id, member, id, issued, invite, pushed, kept) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                {groupId, member, inviteId, issued, Bytes(invite.begin(), invite.end()), pushed, now});
        return true;
    });
}

std::map<std::string, RosterInviteRow> rosterInvitesIn(RowSql& db, const std::string& groupId) {
    std::map<std::string, RosterInviteRow> out;
    for (const auto& row :
         db.query("SELECT member, id, issued, invite, kept, pushed FROM roster_invites WHERE group_id = ?", {groupId})) {
        auto r = RosterInviteRow::of(row);
        out.emplace(r.member, std::move(r));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> rosterInviteHolders(RowSql& db, const std::string& inviteId) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& row : db.query("SELECT group_id, member FROM roster_invites WHERE id = ?", {inviteId}))
        out.emplace_back(rowTextOr(row, "group_id"), rowTextOr(row, "member"));
    return out;
}

std::set<std::string> rosterInvitesToPass(RowSql& db) {
    return db.texts("SELECT DISTINCT group_id FROM roster_invites WHERE pushed IN (0, 2)");
}

void rosterInvitesPassed(RowSql& db, const std::string& groupId, const std::vector<RosterInviteRow>& rows) {
    db.transaction([&] {
        for (const auto& r : rows)
            db.exec("UPDATE roster_invites SET pushed = 1 WHERE group_id = ? AND member = ? AND id = ?",
                    {groupId, r.member, r.id});
    });
}

}  // namespace zenfa
