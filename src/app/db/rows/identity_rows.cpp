#include "app/db/rows/identity_rows.h"

#include <cctype>
#include <stdexcept>

#include "app/db/rows/signal_stores.h"
#include "core/runtime/clock.h"

namespace zenfa {

namespace {

std::int64_t needInt(const RowMap& row, const char* column) {
    auto& v = rowValue(row, column);
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
    throw std::runtime_error(std::string("identities: ") + column + " is not an integer");
}
std::optional<std::int64_t> optInt(const RowMap& row, const char* column) {
    auto& v = rowValue(row, column);
    if (isNull(v)) return std::nullopt;
    return needInt(row, column);
}
void needTextOrNull(const RowMap& row, const char* column, bool nullable) {
    auto& v = rowValue(row, column);
    if (std::holds_alternative<std::string>(v) || (nullable && isNull(v))) return;
    throw std::runtime_error(std::string("identities: ") + column + " is not a text");
}

}  // namespace

IdentityRow IdentityRow::of(RowMap& row) {
    IdentityRow r;
    r.id = needInt(row, "id");
    needTextOrNull(row, "kind", false);
    r.kind = rowTextOr(row, "kind");
    if (!std::holds_alternative<Bytes>(rowValue(row, "x_priv")))
        throw std::runtime_error("identities: x_priv is not bytes");
    if (auto key = takeBlob(row, "x_priv")) r.xPriv = std::move(*key);
    r.regId = needInt(row, "reg_id");
    needInt(row, "created_at");
    r.retiredAt = optInt(row, "retired_at");
    r.photo = optInt(row, "photo");
    needTextOrNull(row, "name", true);
    needTextOrNull(row, "about", true);
    return r;
}

namespace {
// The private key is read on its own, straight into a wiping buffer; the row
// map carries only an empty stand-in of the right type.
std::vector<IdentityRow> readIdentities(RowSql& db, const std::string& where, const Params& params) {
    std::vector<IdentityRow> out;
    auto rows = db.query("SELECT id, kind, CASE WHEN typeof(x_priv) = 'blob' THEN x'' ELSE x_priv END AS x_priv, "
                         "reg_id, created_at, retired_at, name, photo, about FROM identities " + where,
                         params);
    for (auto& row : rows) {
        IdentityRow r = IdentityRow::of(row);
        auto keys = querySecret(db, "SELECT x_priv FROM identities WHERE id = ?", {r.id});
        if (!keys.empty())
            if (auto* key = std::get_if<LsBytes>(&keys[0][0])) r.xPriv = std::move(*key);
        out.push_back(std::move(r));
    }
    return out;
}
}  // namespace

std::optional<IdentityRow> identityRow(RowSql& db, std::int64_t id) {
    auto rows = readIdentities(db, "WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return std::move(rows[0]);
}

std::vector<IdentityRow> identityRows(RowSql& db) { return readIdentities(db, "ORDER BY id", {}); }

std::int64_t newRegistrationId() {
    if (sodium_init() < 0) throw std::runtime_error("no secure random source");
    return 1 + static_cast<std::int64_t>(randombytes_uniform(16380));
}

void putMainIdentity(RowSql& db, std::span<const std::uint8_t> xPriv, std::optional<std::int64_t> regId) {
    auto old = identityRow(db, 0);
    if (old && lsEqual(lsSpan(old->xPriv), xPriv)) return;
    execSecret(db,
               "INSERT OR REPLACE INTO identities (id, kind, x_priv, reg_id, created_at, photo) "
               "VALUES (0, 'face', ?, ?, ?, ?)",
               {xPriv, RowValue(regId ? *regId : newRegistrationId()), RowValue(Clock::current().nowMs()),
                old ? optValue(old->photo) : RowValue()});
}

std::optional<std::string> signalMeta(RowSql& db, const std::string& k) {
    return valueText(db.scalar("SELECT v FROM signal_meta WHERE k = ?", {k}));
}

void putSignalMeta(RowSql& db, const std::string& k, const std::string& v) {
    db.exec("INSERT OR REPLACE INTO signal_meta (k, v) VALUES (?, ?)", {k, v});
}

void backdateIdentity(RowSql& db, std::int64_t born) {
    auto present = [&](const char* table) {
        return db.one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(table)}).has_value();
    };
    db.inTx([&] {
        db.exec("UPDATE identity SET created_at = ?", {born});
        if (present("identities")) db.exec("UPDATE identities SET created_at = ? WHERE id = 0", {born});
        for (const char* table : {"signed_prekeys", "kyber_prekeys"})
            if (present(table))
                db.exec(std::string("UPDATE ") + table + " SET created_at = ? WHERE invite_id = ''", {born});
        putSignalMeta(db, "decoy_born", std::to_string(born));
    });
}

std::optional<std::string> identityKeyHex(const std::optional<std::string>& text) {
    if (!text || text->size() != 64) return std::nullopt;
    std::string lower;
    for (char c : *text) {
        char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f'))) return std::nullopt;
        lower.push_back(l);
    }
    return "05" + lower;
}

PairRow pairOf(RowSql& db, std::int64_t ident, const std::string& peer) {
    auto rows = querySecret(db, "SELECT conv, seed FROM pairs WHERE ident = ? AND peer = ? AND their_device = 1 AND my_device = 1",
                            {ident, peer});
    if (rows.empty()) return {};
    PairRow pair;
    if (auto* conv = std::get_if<std::int64_t>(&rows[0][0])) pair.conv = *conv;
    if (auto* seed = std::get_if<LsBytes>(&rows[0][1])) pair.seed = std::move(*seed);
    return pair;
}

std::vector<SeededPair> seededPairs(RowSql& db) {
    std::vector<SeededPair> out;
    for (auto& row : querySecret(db,
                                 "SELECT ident, peer, seed FROM pairs WHERE conv = 4 AND their_device = 1 AND "
                                 "my_device = 1 ORDER BY ident, peer",
                                 {})) {
        auto* ident = std::get_if<std::int64_t>(&row[0]);
        auto* peer = std::get_if<std::string>(&row[1]);
        auto* seed = std::get_if<LsBytes>(&row[2]);
        if (!ident || !peer || peer->size() != 66 || !seed || seed->size() != 32) continue;
        out.push_back({*ident, *peer, std::move(*seed)});
    }
    return out;
}

void putSeededPair(RowSql& db, std::int64_t ident, const std::string& peer, std::span<const std::uint8_t> seed) {
    if (seed.size() != 32) throw std::invalid_argument("a seed is 32 bytes");
    if (db.one("SELECT 1 FROM pairs WHERE ident = ? AND peer = ? AND their_device = 1 AND my_device = 1",
               {ident, peer}))
        throw std::logic_error("the pair has its addresses already");
    execSecret(db, "INSERT INTO pairs (ident, peer, their_device, my_device, conv, seed) VALUES (?, ?, 1, 1, 4, ?)",
               {RowValue(ident), RowValue(peer), seed});
}

std::map<std::string, LsBytes> fcKeysOf(RowSql& db, std::int64_t ident) {
    std::map<std::string, LsBytes> out;
    auto rows = querySecret(db, "SELECT invite_id, sk FROM fc_keys WHERE ident = ? AND retired_at IS NULL", {ident});
    for (auto& row : rows) {
        auto* id = std::get_if<std::string>(&row[0]);
        auto* key = std::get_if<LsBytes>(&row[1]);
        if (id && key) out.emplace(*id, std::move(*key));
    }
    return out;
}

LsBytes makeFcKey(RowSql& db, std::int64_t ident, const std::string& inviteId,
                  const std::function<bool(const LsBytes&)>& accept, std::int64_t createdAt) {
    if (sodium_init() < 0) throw std::runtime_error("no secure random source");
    LsBytes key(32);
    do {
        for (auto& b : key) b = static_cast<std::uint8_t>(randombytes_uniform(256));
    } while (!accept(key));
    execSecret(db, "INSERT INTO fc_keys (ident, invite_id, sk, created_at) VALUES (?, ?, ?, ?)",
               {RowValue(ident), RowValue(inviteId), lsSpan(key), RowValue(createdAt)});
    return key;
}

}  // namespace zenfa
