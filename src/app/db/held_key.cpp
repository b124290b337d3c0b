#include "app/db/held_key.h"

#include <algorithm>
#include <cctype>

#include "core/util/ascii_text.h"
#include "core/util/encoding.h"
#include "core/util/json.h"

namespace zenfa {

namespace {

bool isDev(const std::string& id) { return asciiLowerTrimmed(id).rfind("dev:", 0) == 0; }

std::string keyHex(const Bytes& key) {
    if (key.size() == 33) return toHex(std::span(key).subspan(1));
    return toHex(key);
}

bool isHex64(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

}  // namespace

std::optional<std::string> peerIdentityHex(sql::Connection& db, const std::string& address) {
    auto row = db.queryOne("SELECT identity_key FROM peer_identities WHERE address = ? LIMIT 1", {address});
    if (!row || row->isNull("identity_key")) return std::nullopt;
    Bytes key = row->bytes("identity_key");
    if (key.empty()) return std::nullopt;
    return keyHex(key);
}

std::optional<std::string> heldKeyHex(sql::Connection& db, const std::string& peerId,
                                      const std::optional<std::string>& xpub, const KeySource& source) {
    const bool dev = isDev(peerId);
    if (!dev) {
        if (source) {
            auto outside = source(peerId);
            if (outside && !outside->empty()) return asciiLowerTrimmed(*outside);
        }
        try {
            if (auto key = peerIdentityHex(db, peerId)) return key;
        } catch (const std::exception&) {
            // An unreadable Signal store counts as no key there.
        }
    }
    std::optional<sql::Row> row;
    const auto contact = [&]() -> const sql::Row& {
        if (!row) {
            try {
                row = db.queryOne("SELECT xpub, peer_bundle FROM contacts WHERE vesk_id = ? LIMIT 1", {peerId});
            } catch (const sql::SqlError&) {
                row.reset();
            }
            if (!row) row = sql::Row{};
        }
        return *row;
    };
    const std::string given =
        asciiLowerTrimmed(xpub ? *xpub : (contact().has("xpub") ? contact().text("xpub") : std::string()));
    if (!given.empty()) return given;
    if (dev || !contact().has("peer_bundle") || !contact().at("peer_bundle").isText()) return std::nullopt;
    auto raw = fromBase64(contact().text("peer_bundle"));
    auto bundle = raw ? parseJsonObject(asText(*raw)) : std::nullopt;
    auto key = bundle ? fromBase64(jsonString(*bundle, "identityKey")) : std::nullopt;
    if (key && !key->empty()) return keyHex(*key);
    return std::nullopt;
}

void claimContactKeys(sql::Connection& db, const std::optional<std::string>& only) {
    auto rows = only ? db.query("SELECT vesk_id, xpub, ident, ikey FROM contacts WHERE vesk_id = ?", {*only})
                     : db.query("SELECT vesk_id, xpub, ident, ikey FROM contacts ORDER BY first_seen, vesk_id");
    for (const auto& row : rows) {
        const std::string id = row.text("vesk_id");
        const std::string xpub = asciiLowerTrimmed(row.text("xpub"));
        std::optional<std::string> claimed;
        if (isHex64(xpub)) claimed = "05" + xpub;
        if (claimed && db.queryOne("SELECT 1 FROM contacts WHERE ikey = ? AND vesk_id <> ? LIMIT 1", {*claimed, id}))
            claimed.reset();
        if (row.optText("ikey") != claimed)
            db.execute("UPDATE contacts SET ikey = ? WHERE vesk_id = ?", {sql::Value(claimed), id});
        if (claimed)
            db.execute(
                "INSERT OR IGNORE INTO pairs (ident, peer, their_device, my_device, conv) VALUES (?, ?, 1, 1, 3)",
                {row.integer("ident"), *claimed});
    }
}

}  // namespace zenfa
