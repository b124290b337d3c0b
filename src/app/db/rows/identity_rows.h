// Own identities (the `identities` table; id 0 is the main identity), their
// registration ids, the text form of identity keys, seeded pair rows and the
// first-contact secret keys kept per invite.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/db/rows/row_sql.h"
#include "signal_ffi/ls_bytes.h"

namespace zenfa {

struct IdentityRow {
    std::int64_t id = 0;
    std::string kind;
    LsBytes xPriv;
    std::int64_t regId = 0;
    std::optional<std::int64_t> retiredAt;
    std::optional<std::int64_t> photo;
    // Throws std::runtime_error for a column of the wrong type.
    static IdentityRow of(RowMap& row);
};

std::optional<IdentityRow> identityRow(RowSql& db, std::int64_t id);
std::vector<IdentityRow> identityRows(RowSql& db);
// Writes row 0 unless it already holds `xPriv`; a missing regId is drawn anew.
void putMainIdentity(RowSql& db, std::span<const std::uint8_t> xPriv, std::optional<std::int64_t> regId);
// 1 to 16,380 from the secure random source.
std::int64_t newRegistrationId();
// "05" and the lower-case digits for 64 hex digits; none for anything else.
std::optional<std::string> identityKeyHex(const std::optional<std::string>& text);

// The `signal_meta` rows: a value by key, and writing one (replacing).
std::optional<std::string> signalMeta(RowSql& db, const std::string& k);
void putSignalMeta(RowSql& db, const std::string& k, const std::string& v);
// In one transaction: `born` becomes the creation time of the identity rows,
// of identity 0 and of the prekeys not made for an invite, and is kept as
// the "decoy_born" mark.
void backdateIdentity(RowSql& db, std::int64_t born);

struct PairRow {
    std::int64_t conv = 3;
    std::optional<LsBytes> seed;
};
PairRow pairOf(RowSql& db, std::int64_t ident, const std::string& peer);
// The pairs of conversation version 4 between first devices whose seed is
// 32 bytes and whose peer is a 66-digit identity key: what the engine is
// handed again when listening starts.
struct SeededPair {
    std::int64_t ident = 0;
    std::string peer;
    LsBytes seed;
};
std::vector<SeededPair> seededPairs(RowSql& db);
// Throws std::invalid_argument "a seed is 32 bytes" or std::logic_error
// "the pair has its addresses already".
void putSeededPair(RowSql& db, std::int64_t ident, const std::string& peer, std::span<const std::uint8_t> seed);

std::map<std::string, LsBytes> fcKeysOf(RowSql& db, std::int64_t ident);
LsBytes makeFcKey(RowSql& db, std::int64_t ident, const std::string& inviteId,
                  const std::function<bool(const LsBytes&)>& accept, std::int64_t createdAt);

}  // namespace zenfa
