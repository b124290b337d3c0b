#include "app/contacts/contact_door.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include <sodium.h>

#include "app/db/rows/identity_rows.h"
#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"
#include "app/signal/signal_session.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"

namespace zenfa {

namespace {

const std::set<std::string> kDoorContentKeys = {"m", "i", "f", "fn", "pv", "pl", "st"};
const std::set<std::string> kDoorSenderKeys = {"h", "e", "o", "x", "av"};

std::string doorLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string doorTrimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool doorDevPeer(const std::string& peer) { return doorLower(doorTrimmed(peer)).rfind("dev:", 0) == 0; }

// A value as a text: a string's own characters, anything else as JSON.
std::string doorPrinted(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

Json doorSwapped(const Json& value, const IdentityFace& face, const std::set<std::string>& boundIds,
                 const std::set<std::string>& xPubs) {
    if (value.is_string()) {
        if (boundIds.contains(value.get<std::string>())) return face.memberId();
        return value;
    }
    if (value.is_object()) {
        Json out = Json::object();
        const auto x = value.find("x");
        const bool ownCard = x != value.end() && xPubs.contains(doorLower(doorPrinted(*x)));
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& key = it.key();
            if (ownCard && key == "h") {
                out[key] = face.memberId();
            } else if (ownCard && key == "x") {
                out[key] = face.xPub;
            } else if (ownCard && (key == "o" || key == "e" || key == "fc")) {
                out[key] = "";
            } else {
                out[key] = doorSwapped(it.value(), face, boundIds, xPubs);
            }
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(doorSwapped(item, face, boundIds, xPubs));
        return out;
    }
    return value;
}

// The text the leak check searches, in lower case.
std::string doorSearched(const std::string& payload) {
    const std::string_view prefix = "vesk/1:";
    const std::string body = payload.rfind(prefix, 0) == 0 ? payload.substr(prefix.size()) : payload;
    auto parsed = parseJson(body);
    if (!parsed || !parsed->is_object()) return doorLower(payload);
    Json copy = Json::object();
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (kDoorContentKeys.contains(it.key())) continue;
        if (it.key() == "ed" && it.value().is_object()) {
            Json edit = it.value();
            edit.erase("m");
            copy[it.key()] = edit;
        } else {
            copy[it.key()] = it.value();
        }
    }
    return doorLower(copy.dump());
}

std::int64_t doorIdentNumber(const RowValue& value) {
    if (auto n = valueInt(value)) return *n;
    if (auto text = valueText(value)) {
        try {
            return static_cast<std::int64_t>(std::stod(*text));
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

}  // namespace

Bytes hexList(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        auto pair = fromHex(text.substr(i, 2));
        out.push_back(pair ? (*pair)[0] : 0);
    }
    return out;
}

std::vector<std::string> keyForms(std::string_view hex) {
    if (hex.empty()) return {};
    const Bytes bytes = hexList(hex);
    const std::int64_t n = static_cast<std::int64_t>(bytes.size());
    std::vector<std::string> forms{doorLower(std::string(hex))};
    for (std::int64_t i = 0; i < 3; ++i) {
        Bytes shifted(static_cast<std::size_t>(i), 0);
        shifted.insert(shifted.end(), bytes.begin(), bytes.end());
        const std::int64_t from = (8 * i + 5) / 6 + 1;
        const std::int64_t to = (8 * (i + n)) / 6 - 1;
        for (Base64 variant : {Base64::Standard, Base64::Url}) {
            const std::string encoded = toBase64(shifted, variant);
            const std::int64_t end = std::min<std::int64_t>(to, static_cast<std::int64_t>(encoded.size()));
            forms.push_back(end > from
                                ? encoded.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(end - from))
                                : std::string());
        }
    }
    return forms;
}

std::string IdentityFace::memberId() const {
    if (boundId) return *boundId;
    return unboundIdOf(hexList("05" + xPub));
}

std::vector<std::string> IdentityFace::marks() const {
    std::vector<std::string> out;
    auto add = [&](const std::vector<std::string>& forms) { out.insert(out.end(), forms.begin(), forms.end()); };
    if (boundId) out.push_back(*boundId);
    if (handle) out.push_back(*handle);
    if (onion && !onion->empty()) {
        out.push_back(*onion);
        std::string bare = *onion;
        if (const auto at = bare.find(".onion"); at != std::string::npos) bare.erase(at, 6);
        out.push_back(bare);
    }
    add(keyForms(xPub));
    add(keyForms("05" + xPub));
    if (edPub && !edPub->empty()) add(keyForms(*edPub));
    for (const auto& key : fcKeys) add(keyForms(key));
    return out;
}

std::string doorFrame(const std::string& payload, const IdentityFace& face, const std::vector<IdentityFace>& others,
                      const std::set<std::string>& boundIds, const std::set<std::string>& xPubs) {
    const std::string_view prefix = "vesk/1:";
    std::string out = payload;
    if (payload.rfind(prefix, 0) == 0 && !face.main()) {
        Json object = Json::parse(payload.substr(prefix.size()));
        if (!object.is_object()) throw std::invalid_argument("door: the envelope is not an object");
        if (object.contains("h") || object.contains("x") || object.contains("e")) {
            for (const char* key : {"h", "e", "o", "av", "bg"}) object.erase(key);
            object["x"] = face.xPub;
            if (face.avatar) object["av"] = *face.avatar;
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (kDoorSenderKeys.contains(it.key()) || kDoorContentKeys.contains(it.key())) continue;
            it.value() = doorSwapped(it.value(), face, boundIds, xPubs);
        }
        out = std::string(prefix) + object.dump();
    }
    const std::string text = doorSearched(out);
    for (const auto& other : others) {
        for (const auto& mark : other.marks()) {
            if (mark.size() < 8) continue;
            if (text.find(doorLower(mark)) != std::string::npos)
                throw OtherIdentity("identity " + std::to_string(other.id));
        }
    }
    return out;
}

std::string unboundIdOf(std::span<const std::uint8_t> bytes) {
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    return toHex(std::span<const std::uint8_t>(digest, 8));
}

bool wireIdShaped(std::string_view text, bool room) {
    static const std::regex roomId("^[0-9a-f]{1,64}$");
    static const std::regex words("^[a-z]{1,16}-[a-z]{1,16}-[a-z]{1,16}$");
    static const std::regex hex16("^[0-9a-f]{16}$");
    const std::string s(text);
    if (room) return std::regex_match(s, roomId);
    return std::regex_match(s, words) || std::regex_match(s, hex16);
}

std::string keyHexOf(std::span<const std::uint8_t> bytes) {
    if (bytes.size() == 33) bytes = bytes.subspan(1);
    return toHex(bytes);
}

std::string hexOfBytes(std::span<const std::uint8_t> bytes) { return toHex(bytes); }

bool eqBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::optional<Bytes> bundleIdentity(const std::string& bundle) {
    auto raw = fromBase64(bundle);
    if (!raw) return std::nullopt;
    auto json = parseJsonObject(asText(*raw));
    if (!json) return std::nullopt;
    auto key = json->find("identityKey");
    if (key == json->end() || !key->is_string()) return std::nullopt;
    return fromBase64(key->get<std::string>());
}

std::optional<Bytes> xIdentity(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    auto bytes = fromHex(hex);
    if (!bytes) return std::nullopt;
    Bytes out{5};
    out.insert(out.end(), bytes->begin(), bytes->end());
    return out;
}

std::optional<Bytes> rowIdentity(const std::optional<RowMap>& row) {
    if (!row) return std::nullopt;
    const std::string xpub = rowTextOr(*row, "xpub");
    if (!xpub.empty()) {
        if (auto key = xIdentity(doorLower(xpub))) return key;
        const std::string marked = "x " + xpub;
        return Bytes(marked.begin(), marked.end());
    }
    const std::string bundle = rowTextOr(*row, "peer_bundle");
    if (!bundle.empty()) {
        if (auto key = bundleIdentity(bundle)) return key;
        const std::string marked = "b " + bundle;
        return Bytes(marked.begin(), marked.end());
    }
    return std::nullopt;
}

QCoro::Task<std::optional<Bytes>> storedIdentity(SignalSession& session, std::string peer) {
    auto marks = co_await session.marksOf(peer);
    if (marks.key) co_return Bytes(marks.key->begin(), marks.key->end());
    auto named = co_await session.sessionIdentity(peer);
    if (named) co_return Bytes(named->begin(), named->end());
    co_return std::nullopt;
}

QCoro::Task<std::optional<Bytes>> boundIdentity(std::string peer,
                                                std::function<QCoro::Task<std::optional<RowMap>>(std::string)> rowOf,
                                                SignalSession* session) {
    if (session) {
        try {
            auto reading = storedIdentity(*session, peer);
            auto stored = co_await std::move(reading);
            if (stored) co_return stored;
        } catch (const std::exception& error) {
            trace(std::string("bound identity: store not read (") + error.what() + ")");
        }
    }
    if (!rowOf) co_return std::nullopt;
    auto reading = rowOf(peer);
    auto row = co_await std::move(reading);
    co_return rowIdentity(row);
}

QCoro::Task<std::optional<std::string>> peerIdentityHex(VeskDb& db, std::string address) {
    try {
        auto opening = db.open();
        RowSql sql(co_await std::move(opening));
        auto row = sql.one("SELECT identity_key FROM peer_identities WHERE address = ? LIMIT 1", {address});
        if (!row) co_return std::nullopt;
        const RowValue& key = rowValue(*row, "identity_key");
        if (auto bytes = std::get_if<Bytes>(&key)) co_return keyHexOf(*bytes);
        co_return std::nullopt;
    } catch (const std::exception& error) {
        trace("held key: " + exceptionTypeName(error));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<std::string>> heldKeyHex(VeskDb& db, std::string peer, bool identity,
                                                   std::optional<std::string> xpub, VeskDb* everyday) {
    const bool dev = doorDevPeer(peer);
    if (!dev) {
        if (identity && everyday) {
            std::optional<std::string> first;
            try {
                auto opening = everyday->open();
                RowSql sql(co_await std::move(opening));
                auto row = sql.one("SELECT identity_key FROM peer_identities WHERE address = ? LIMIT 1", {peer});
                if (row) {
                    if (auto bytes = std::get_if<Bytes>(&rowValue(*row, "identity_key"))) first = keyHexOf(*bytes);
                }
            } catch (const std::exception& error) {
                trace("held key: everyday not read (" + exceptionTypeName(error) + ")");
                first = "unread";
            }
            if (first && !first->empty()) co_return doorLower(*first);
        }
        auto reading = peerIdentityHex(db, peer);
        auto held = co_await std::move(reading);
        if (held) co_return held;
    }
    auto opening = db.open();
    RowSql sql(co_await std::move(opening));
    auto row = sql.one("SELECT xpub, peer_bundle FROM contacts WHERE vesk_id = ? LIMIT 1", {peer});
    const std::string text = xpub ? *xpub : (row ? rowTextOr(*row, "xpub") : std::string());
    const std::string key = doorLower(doorTrimmed(text));
    if (!key.empty()) co_return key;
    if (dev || !row) co_return std::nullopt;
    if (auto bundled = bundleIdentity(rowTextOr(*row, "peer_bundle"))) co_return keyHexOf(*bundled);
    co_return std::nullopt;
}

// ---- the door ----

std::optional<std::int64_t> ContactDoor::identOf(const std::string& peer) const {
    auto it = idents_.find(peer);
    if (it == idents_.end()) return std::nullopt;
    return it->second;
}

QCoro::Task<void> ContactDoor::loadIdents() {
    std::map<std::string, std::int64_t> fresh;
    for (VeskDb* db : {ports.liveDb(), ports.vaultDb()}) {
        if (!db) continue;
        try {
            auto opening = db->open();
            RowSql sql(co_await std::move(opening));
            for (const auto& row : sql.query("SELECT vesk_id, ident FROM contacts WHERE ident != 0")) {
                const std::int64_t n = doorIdentNumber(rowValue(row, "ident"));
                if (n != 0) fresh[rowTextOr(row, "vesk_id")] = n;
            }
        } catch (const std::exception& error) {
            trace("door: identities not read (" + exceptionTypeName(error) + ")");
        }
    }
    idents_ = fresh;
    std::set<std::int64_t> numbers;
    for (const auto& [peer, n] : fresh) numbers.insert(n);
    for (std::int64_t n : numbers) {
        if (!ports.signalOfIdent) break;
        try {
            auto opening = ports.signalOfIdent(n);
            co_await std::move(opening);
        } catch (const std::exception& error) {
            trace("door: identity " + std::to_string(n) + " not opened (" + exceptionTypeName(error) + ")");
        }
    }
}

QCoro::Task<std::int64_t> ContactDoor::identForSeal(std::string peer) {
    std::set<std::int64_t> seen;
    for (VeskDb* db : {ports.liveDb(), ports.vaultDb()}) {
        if (!db) continue;
        auto reading = db->getContact(peer);
        auto row = co_await std::move(reading);
        if (row) seen.insert(doorIdentNumber(rowValue(*row, "ident")));
    }
    if (seen.size() > 1) throw OtherIdentity("two identities");
    const std::int64_t n = seen.empty() ? 0 : *seen.begin();
    if (n != 0)
        idents_[peer] = n;
    else
        idents_.erase(peer);
    co_return n;
}

QCoro::Task<std::string> ContactDoor::mainFcNow() {
    std::int64_t counter = 0;
    if (ports.fcCounter) {
        auto reading = ports.fcCounter();
        counter = co_await std::move(reading);
    }
    const std::string key = ports.firstContactPk(static_cast<std::int32_t>(counter));
    if (key.empty() || key.rfind("error", 0) == 0) throw OtherIdentity("first-contact key unread");
    co_return key;
}

QCoro::Task<IdentityFace> ContactDoor::faceOf(std::int64_t ident) {
    IdentityFace face;
    face.id = ident;
    if (ident == 0) {
        face.xPub = doorLower(ports.ownXPub());
        const std::string own = ports.ownId();
        if (!own.empty()) face.boundId = own;
        face.edPub = ports.ownEdPub();
        face.onion = ports.ownOnion();
        face.handle = ports.ownHandle();
        auto fcNow = mainFcNow();
        std::string fcKey = co_await std::move(fcNow);
        face.fcKeys.push_back(std::move(fcKey));
        if (ports.ownAvatar) {
            auto reading = ports.ownAvatar();
            face.avatar = co_await std::move(reading);
        }
        co_return face;
    }
    if (!ports.signalOfIdent) throw std::runtime_error("door: no session layer for identity " + std::to_string(ident));
    auto opening = ports.signalOfIdent(ident);
    SignalSession* session = co_await std::move(opening);
    face.xPub = keyHexOf(lsSpan(session->identity().publicKey));
    if (VeskDb* db = ports.liveDb()) {
        auto dbOpening = db->open();
        RowSql sql(co_await std::move(dbOpening));
        if (auto row = sql.one("SELECT photo FROM identities WHERE id = ?", {ident}))
            face.avatar = rowIntOr(*row, "photo");
    }
    co_return face;
}

QCoro::Task<std::pair<std::int64_t, std::string>> ContactDoor::doorFor(std::string peer, std::string payload) {
    auto choosing = identForSeal(peer);
    const std::int64_t n = co_await std::move(choosing);
    if (n == 0 && idents_.empty() && !anyIdentStore()) co_return std::make_pair(std::int64_t{0}, payload);
    std::vector<std::int64_t> ids;
    if (VeskDb* db = ports.liveDb()) {
        auto opening = db->open();
        RowSql sql(co_await std::move(opening));
        for (const auto& row : sql.query("SELECT id FROM identities ORDER BY id")) ids.push_back(rowInt(row, "id"));
    }
    auto faceMaking = faceOf(n);
    const IdentityFace face = co_await std::move(faceMaking);
    std::vector<IdentityFace> others;
    for (std::int64_t id : ids) {
        if (id == n) continue;
        auto making = faceOf(id);
        others.push_back(co_await std::move(making));
    }
    if (n != 0 && std::find(ids.begin(), ids.end(), 0) == ids.end()) {
        auto making = faceOf(0);
        others.push_back(co_await std::move(making));
    }
    std::set<std::string> xPubs{doorLower(face.xPub)};
    std::set<std::string> boundIds{face.memberId()};
    for (const auto& other : others) {
        xPubs.insert(doorLower(other.xPub));
        boundIds.insert(other.memberId());
    }
    co_return std::make_pair(n, doorFrame(payload, face, others, boundIds, xPubs));
}

}  // namespace zenfa
