#include "app/contacts/hellos_in.h"

#include <algorithm>
#include <regex>

#include <sodium.h>

#include "app/contacts/contact_door.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/invite_format.h"
#include "app/db/rows/heal_rows.h"
#include "app/db/rows/identity_rows.h"
#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"
#include "app/signal/signal_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"
#include "core/wire/routing.h"

namespace zenfa {

namespace {

constexpr std::int64_t kHourMsIn = 3'600'000;

std::string hellosDigest(std::span<const std::uint8_t> bytes) {
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    return toHex(std::span<const std::uint8_t>(digest, sizeof digest));
}

std::optional<std::string> fieldOf(const std::vector<std::pair<std::string, std::string>>& fields,
                                   const std::string& name) {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return std::nullopt;
}

std::string hellosTrim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::optional<std::pair<std::int64_t, std::string>> inviteTagOf(std::string_view tag) {
    static const std::regex shape("^f([0-9]{1,4}):([0-9a-f]{32})$");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(tag.begin(), tag.end(), m, shape)) return std::nullopt;
    return std::make_pair(std::stoll(m[1].str()), m[2].str());
}

std::pair<std::string, std::string> inviteFrameOf(std::string_view text) {
    const auto bar = text.find('|');
    if (bar != 64) return {};
    return {std::string(text.substr(0, 64)), std::string(text.substr(65))};
}

bool inviteOpenerHolds(const ZenfaSignal& lib, const InviteArrival& arrival, std::span<const std::uint8_t> message,
                       const std::function<std::string(std::int32_t, const std::string&)>& helloSealPk) {
    LsPreKeyMessageInfo info;
    try {
        info = lib.preKeyMessageInfo(message);
    } catch (const std::exception&) {
        return false;
    }
    if (info.version < 4 || info.identityKey.size() != 33) return false;
    const std::string seal =
        helloSealPk(static_cast<std::int32_t>(arrival.ident), toHex(lsSpan(info.identityKey).subspan(1)));
    std::string theirs = arrival.sealKey;
    std::transform(theirs.begin(), theirs.end(), theirs.begin(), [](unsigned char c) { return std::tolower(c); });
    if (seal.rfind("error", 0) == 0 || seal != theirs) return false;
    const InviteRow& row = arrival.invite;
    auto same = [](std::optional<std::uint32_t> a, std::optional<std::int64_t> b) {
        return a.has_value() == b.has_value() && (!a || static_cast<std::int64_t>(*a) == *b);
    };
    return same(info.signedPreKeyId, row.spkId) && same(info.kyberPreKeyId, row.kyberId) &&
           same(info.preKeyId, row.ecId);
}

void HellosIn::noteOf(const std::string& text) const {
    if (ports.note)
        ports.note(text);
    else
        trace(text);
}

std::int64_t HellosIn::nowMs() const { return ports.now ? ports.now() : Clock::current().nowMs(); }

QCoro::Task<void> HellosIn::receiveRelayHello(TaggedFrame frame) {
    VeskDb* db = ports.liveDb();
    if (!db) throw StateError("hello: no database");
    auto hw = helloOfWire(frame.hello);
    if (!hw) {
        wire::firstFails().note("wire", nowMs());
        auto marking = db->markSeenLong(frame.hash);
        co_await std::move(marking);
        if (frame.arrived) frame.arrived();
        co_return;
    }
    auto taking = receiveHello(0, std::nullopt, frame.helloKey, hw->hello, hw->nonce, frame.hash, frame.arrived);
    co_await std::move(taking);
}

QCoro::Task<void> HellosIn::receiveAtInvite(std::int64_t ident, std::string inviteId, std::string text,
                                            std::string hash, std::function<void()> arrived, Reach reached) {
    auto done = [&arrived] {
        if (arrived) arrived();
    };
    auto [sealKey, payload] = inviteFrameOf(text);
    VeskDb* db = ports.liveDb();
    if (!db) throw StateError("invite: no database");
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    SignalSession* session = ports.signal();
    std::optional<InviteRow> row;
    if (session && ident == session->ident()) row = inviteOf(sql, ident, inviteId);

    auto refuse = [&](std::string word) -> QCoro::Task<void> {
        wire::firstFails().note(word, nowMs());
        auto marking = db->markSeenLong(hash);
        co_await std::move(marking);
        done();
    };

    if (row && payload.starts_with(kHelloB64Start)) {
        auto hw = helloOfWire(payload);
        if (!hw) {
            auto refusing = refuse("wire");
            co_await std::move(refusing);
            co_return;
        }
        auto taking = receiveHello(ident, row, sealKey, hw->hello, hw->nonce, hash, arrived);
        co_await std::move(taking);
        co_return;
    }
    auto decoded = payload.empty() ? std::optional<Bytes>(Bytes{}) : fromBase64(payload);
    if (!decoded) {
        auto refusing = refuse("wire");
        co_await std::move(refusing);
        co_return;
    }
    if (!row) {
        auto refusing = refuse("invite");
        co_await std::move(refusing);
        co_return;
    }
    const bool expired = !row->neverExpires && unixHours(nowMs()) > row->expires + 24;
    if (row->usedAt || expired) {
        bool kept = false;
        if (ports.keptOpening) {
            auto asking = ports.keptOpening(hellosDigest(asBytes(payload)));
            kept = co_await std::move(asking);
        }
        if (!kept) {
            auto refusing = refuse("line");
            co_await std::move(refusing);
            co_return;
        }
    }
    if (decoded->empty() || (*decoded)[0] != 3) {
        auto refusing = refuse("line");
        co_await std::move(refusing);
        co_return;
    }
    InviteArrival arrival;
    arrival.ident = ident;
    arrival.invite = *row;
    arrival.sealKey = sealKey;
    const std::span<const std::uint8_t> message(decoded->data() + 1, decoded->size() - 1);
    if (!ports.helloSealPk || !inviteOpenerHolds(session->lib(), arrival, message, ports.helloSealPk)) {
        auto refusing = refuse("seal");
        co_await std::move(refusing);
        co_return;
    }
    if (sql.one("SELECT 1 FROM hellos WHERE ident = ? AND way = 'pair' AND invite_id = ?", {ident, inviteId})) {
        wire::firstFails().note("held", nowMs());
        throw FirstWaits();
    }
    const auto out =
        sql.one("SELECT peer FROM hellos WHERE ident = ? AND way = 'out' AND invite_id = ?", {ident, inviteId});
    std::string openerKey;
    try {
        openerKey = toHex(lsSpan(session->lib().preKeyMessageInfo(message).identityKey));
    } catch (const std::exception&) {
    }
    if (out && rowTextOr(*out, "peer") != openerKey) {
        auto refusing = refuse("owner");
        co_await std::move(refusing);
        co_return;
    }
    if (!ports.backPair) throw StateError("invite: an opener not filed");
    std::optional<BackPaired> paired;
    std::optional<std::string> refusedWhy;
    try {
        auto pairing = ports.backPair(payload, reached);
        paired = co_await std::move(pairing);
    } catch (const FirstRefused& refused) {
        refusedWhy = refused.reason;
    }
    if (refusedWhy) {
        auto refusing = refuse(*refusedWhy);
        co_await std::move(refusing);
        co_return;
    }
    if (!paired) throw StateError("invite: an opener not filed");
    auto spending = spendOpenedInvite(arrival);
    co_await std::move(spending);
    auto marking = db->markSeen(hash);
    co_await std::move(marking);
    if (paired->route == RouteTo::everyday || paired->route == RouteTo::vault) done();
    if (out) {
        ports.answerNewSession(paired->peer);
        ports.helloAnswered(openerKey);
    }
}

QCoro::Task<void> HellosIn::receiveHello(std::int64_t ident, std::optional<InviteRow> row, std::string sealKey,
                                         LsBytes body, std::int64_t nonce, std::string hash,
                                         std::function<void()> done) {
    auto finish = [&done] {
        if (done) done();
    };
    VeskDb* db = ports.liveDb();
    SignalSession* session = ports.signal();
    if (!db || !session) throw StateError("hello: no database");
    auto refuse = [&](std::optional<std::string> word) -> QCoro::Task<void> {
        if (word) wire::firstFails().note(*word, nowMs());
        auto marking = db->markSeenLong(hash);
        co_await std::move(marking);
        finish();
    };
    const bool roster = row && row->kind == "roster";
    if (!roster && !helloPowHolds(lsSpan(body), nonce)) {
        auto refusing = refuse("pow");
        co_await std::move(refusing);
        co_return;
    }
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    const std::string digest = helloHash(lsSpan(body));
    const bool seen = helloSeen(sql, ident, digest, nowMs());
    const LsBytes myKey = session->identity().publicKey;
    auto sealOp = [this, ident](const std::string& hex) {
        return ports.helloSealPk ? ports.helloSealPk(static_cast<std::int32_t>(ident), hex) : std::string("error");
    };
    const HelloCheck check =
        checkHello(session->lib(), lsSpan(body), row, lsSpan(myKey), sealOp, sealKey, seen, nowMs());
    if (check.fault) {
        {
            auto refusing =
                refuse(check.fault == HelloFault::seen ? std::nullopt : std::optional<std::string>("hello"));
            co_await std::move(refusing);
        }
        co_return;
    }
    const LsHello& hello = *check.hello;
    std::optional<std::vector<std::pair<std::string, std::string>>> fields;
    if (ports.v4Fields) fields = ports.v4Fields(hello.invite);
    const std::string keyText = toHex(lsSpan(hello.invite.identityKey));
    if (!fields) {
        auto refusing = refuse("hello");
        co_await std::move(refusing);
        co_return;
    }
    // Crossing hellos: both sides answer the hello of the key that sorts first.
    const bool mineOut =
        sql.one("SELECT 1 FROM hellos WHERE ident = ? AND way IN ('out', 'want') AND peer = ?", {ident, keyText})
            .has_value();
    if (mineOut && !answerTheirs(lsSpan(myKey), lsSpan(hello.invite.identityKey))) {
        auto refusing = refuse("hello");
        co_await std::move(refusing);
        co_return;
    }
    if (roster) {
        bool member = false, again = false;
        if (ports.rosterKeyIsMember) {
            auto asking = ports.rosterKeyIsMember(keyText);
            member = co_await std::move(asking);
        }
        if (!member) {
            auto refusing = refuse("roster");
            co_await std::move(refusing);
            co_return;
        }
        if (ports.rosterHelloAgain) {
            auto asking = ports.rosterHelloAgain(keyText);
            again = co_await std::move(asking);
        }
        if (again) {
            auto refusing = refuse("again");
            co_await std::move(refusing);
            co_return;
        }
    }
    noteHelloSeen(sql, ident, digest, nowMs());
    auto naming = helloIdOf(hello.invite.identityKey, *fields);
    const std::optional<std::string> id = co_await std::move(naming);
    if (!id) {
        auto refusing = refuse(std::nullopt);
        co_await std::move(refusing);
        co_return;
    }
    auto reading = db->getContact(*id);
    const std::optional<RowMap> contact = co_await std::move(reading);
    const bool known = contact && rowInt(*contact, "accepted") == 1 && rowTextOr(*contact, "ikey") == keyText;
    if (auto cut = restoredAt()) {
        if (static_cast<std::int64_t>(hello.invite.issuedHour) < *cut / kHourMsIn && known) {
            auto refusing = refuse(std::nullopt);
            co_await std::move(refusing);
            co_return;
        }
    }
    if (roster) {
        std::optional<std::string> group;
        if (ports.rosterMemberOf) {
            auto asking = ports.rosterMemberOf(keyText, *id);
            group = co_await std::move(asking);
        }
        if (!group) {
            auto refusing = refuse("roster");
            co_await std::move(refusing);
            co_return;
        }
        if (ports.rosterHelloTaken) {
            auto taking = ports.rosterHelloTaken(keyText);
            co_await std::move(taking);
        }
    }
    sql.exec("INSERT OR REPLACE INTO hellos (ident, way, peer, invite_id, hello, at) VALUES (?, 'in', ?, ?, ?, ?)",
             {ident, keyText, row ? row->id : std::string(kNoInvite), Bytes(body.begin(), body.end()), nowMs()});
    if (!contact) {
        auto adding = db->upsertContact(*id, "", fieldOf(*fields, "xpub").value_or(""), 0);
        co_await std::move(adding);
    }
    auto marking = db->markSeen(hash);
    co_await std::move(marking);
    if (known && rowInt(*contact, "blocked") != 1) {
        ports.afterAccept(*id);
    } else if (roster && ports.answerRosterHello) {
        auto answering = ports.answerRosterHello(*id);
        co_await std::move(answering);
    }
    if (ports.refreshContacts) {
        auto refreshing = ports.refreshContacts();
        co_await std::move(refreshing);
    }
    ports.notify();
    finish();
}

QCoro::Task<std::optional<std::string>> HellosIn::helloIdOf(LsBytes identityKey,
                                                            std::vector<std::pair<std::string, std::string>> fields) {
    std::string id = fieldOf(fields, "id").value_or("");
    const std::string xpub = fieldOf(fields, "xpub").value_or("");
    const std::string keyHex = keyHexOf(lsSpan(identityKey));
    auto refuse = [this](const char* word) {
        wire::firstFails().note(word, nowMs());
        return std::optional<std::string>();
    };
    if (ports.devCardClaim(id, xpub)) co_return refuse("claim");
    if (ports.keyBlockedHere) {
        auto asking = ports.keyBlockedHere(keyHex);
        if (co_await std::move(asking)) co_return refuse("hello");
    }
    VeskDb* db = ports.liveDb();
    auto rowOf = [db](std::string peer) -> QCoro::Task<std::optional<RowMap>> {
        if (!db) co_return std::nullopt;
        auto reading = db->getContact(peer);
        co_return co_await std::move(reading);
    };
    auto binding = boundIdentity(id, rowOf, ports.signal());
    const auto bound = co_await std::move(binding);
    bool tombed = false;
    if (!bound && ports.tombedArriving) {
        auto asking = ports.tombedArriving(id);
        tombed = co_await std::move(asking);
    }
    if ((bound && !eqBytes(*bound, lsSpan(identityKey))) || tombed) {
        id = unboundIdOf(lsSpan(identityKey));
        auto rebinding = boundIdentity(id, rowOf, ports.signal());
        const auto other = co_await std::move(rebinding);
        if (other && !eqBytes(*other, lsSpan(identityKey))) co_return refuse("bound");
    }
    bool blocked = false;
    if (ports.blockedAnywhere) {
        auto asking = ports.blockedAnywhere(id);
        blocked = co_await std::move(asking);
    }
    if (!ports.routesEveryday(id) || ports.notThem(id) || blocked) co_return refuse("hello");
    co_return id;
}

QCoro::Task<void> HellosIn::spendOpenedInvite(InviteArrival arrival) {
    if (!arrival.invite.oneTime()) co_return;
    try {
        VeskDb* db = ports.liveDb();
        SignalSession* session = ports.signal();
        if (!db || !session) throw StateError("no database");
        auto opening = db->open();
        RowSql sql(co_await std::move(opening));
        auto spending = spendOneTime(sql, *session, arrival.invite);
        co_await std::move(spending);
        sql.exec("DELETE FROM hellos WHERE ident = ? AND way = 'out' AND invite_id = ?",
                 {arrival.ident, arrival.invite.id});
        if (ports.unsubscribeFcKey) {
            auto stopping = ports.unsubscribeFcKey(static_cast<std::int32_t>(arrival.ident), arrival.invite.id);
            co_await std::move(stopping);
        }
    } catch (const std::exception& error) {
        noteOf("invite: not spent (" + exceptionTypeName(error) + ")");
    }
}

QCoro::Task<void> HellosIn::answerHello(std::string peer) {
    VeskDb* db = ports.liveDb();
    SignalSession* session = ports.signal();
    if (!db || !session) co_return;
    auto reading = db->getContact(peer);
    const auto contact = co_await std::move(reading);
    if (!contact) co_return;
    const std::string key = rowTextOr(*contact, "ikey");
    const std::int64_t ident = rowInt(*contact, "ident");
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    const auto in = sql.one("SELECT hello FROM hellos WHERE ident = ? AND way = 'in' AND peer = ?", {ident, key});
    if (!in) co_return;
    const RowValue& body = rowValue(*in, "hello");
    const Bytes* bytes = std::get_if<Bytes>(&body);
    if (!bytes) co_return;
    const LsHello hello = session->lib().parseHello(*bytes);
    auto starting = startFromInvite(peer, hello.invite);
    co_await std::move(starting);
    ports.rememberPeerFc(peer, toHex(lsSpan(hello.invite.firstContactKey)));
    sql.exec("DELETE FROM hellos WHERE ident = ? AND way IN ('in', 'want') AND peer = ?", {ident, key});
}

QCoro::Task<void> HellosIn::startFromInvite(std::string peer, LsInvite invite) {
    if (!invite.block) throw std::invalid_argument("hello: the invite carries no prekeys");
    SignalSession* session = ports.signal();
    VeskDb* db = ports.liveDb();
    if (!session || !db) throw StateError("hello: no session layer");
    LsBytes seed(32);
    randombytes_buf(seed.data(), seed.size());
    const std::string key = toHex(lsSpan(invite.identityKey));
    auto processing = session->processBundle(peer, invite.block->bundle, [&key, &seed](RowSql& rows) {
        // The new seed replaces whatever pair of the first devices stood before.
        rows.exec("DELETE FROM pairs WHERE ident = 0 AND peer = ? AND their_device = 1 AND my_device = 1", {key});
        putSeededPair(rows, 0, key, lsSpan(seed));
    });
    co_await std::move(processing);
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    sql.exec("UPDATE contacts SET back_paired = 0 WHERE vesk_id = ?", {peer});
    sql.exec(
        "INSERT OR REPLACE INTO hellos (ident, way, peer, invite_id, fc, at, once) VALUES (0, 'open', ?, ?, ?, ?, ?)",
        {key, toHex(lsSpan(invite.inviteId)), toHex(lsSpan(invite.firstContactKey)), nowMs(),
         std::int64_t{invite.flags & 1}});
    if (ports.pairSeed) {
        auto giving = ports.pairSeed(0, keyHexOf(lsSpan(invite.identityKey)), toHex(lsSpan(seed)));
        const std::string result = co_await std::move(giving);
        if (result != "ok") noteOf("pair: seed not taken (" + result + ")");
    }
}

QCoro::Task<bool> HellosIn::helloWaitsFrom(LsBytes identityKey) {
    SignalSession* session = ports.signal();
    VeskDb* db = ports.liveDb();
    if (ports.quiet() || !session || !session->bootstrapped() || !db) co_return false;
    try {
        auto opening = db->open();
        RowSql sql(co_await std::move(opening));
        co_return sql
            .one("SELECT 1 FROM hellos WHERE ident = 0 AND way = 'in' AND peer = ?", {toHex(lsSpan(identityKey))})
            .has_value();
    } catch (const std::exception& error) {
        noteOf("hello: rows not read (" + exceptionTypeName(error) + ")");
        co_return false;
    }
}

QCoro::Task<void> HellosIn::wantHello(LsBytes answers, std::string fc, LsBytes identityKey) {
    VeskDb* db = ports.liveDb();
    if (!db) co_return;
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    sql.exec("INSERT OR REPLACE INTO hellos (ident, way, peer, invite_id, fc, at) VALUES (0, 'want', ?, ?, ?, ?)",
             {toHex(lsSpan(identityKey)), toHex(lsSpan(answers)), fc, nowMs()});
    ports.sendHellosOwed();
}

QCoro::Task<void> HellosIn::dropHellos(std::set<std::string> keys) {
    SignalSession* session = ports.signal();
    VeskDb* db = ports.liveDb();
    if (keys.empty() || ports.quiet() || !session || !session->bootstrapped() || !db) co_return;
    try {
        auto opening = db->open();
        RowSql sql(co_await std::move(opening));
        for (const auto& key : keys) {
            for (const auto& out :
                 sql.query("SELECT invite_id FROM hellos WHERE ident = 0 AND way = 'out' AND peer = ?", {key})) {
                auto invite = inviteOf(sql, 0, rowTextOr(out, "invite_id"));
                if (!invite) continue;
                InviteArrival arrival;
                arrival.invite = *invite;
                auto spending = spendOpenedInvite(arrival);
                co_await std::move(spending);
            }
            sql.exec("DELETE FROM hellos WHERE ident = 0 AND peer = ?", {key});
        }
    } catch (const std::exception& error) {
        noteOf("hello: rows not let go (" + exceptionTypeName(error) + ")");
    }
}

QCoro::Task<std::set<std::string>> HellosIn::hellosKeysOf(std::string peer, std::set<std::string> keys) {
    std::vector<std::string> texts(keys.begin(), keys.end());
    if (VeskDb* db = ports.liveDb()) {
        auto reading = db->getContact(peer);
        if (auto row = co_await std::move(reading)) texts.push_back(rowTextOr(*row, "xpub"));
    }
    SignalSession* session = ports.signal();
    if (!ports.quiet() && session && session->bootstrapped()) {
        auto reading = seal_.peerXPubOf(peer);
        if (auto key = co_await std::move(reading)) texts.push_back(*key);
    }
    std::set<std::string> out;
    for (const auto& text : texts) {
        auto key = identityKeyHex(hellosTrim(text));
        if (key) out.insert(*key);
    }
    co_return out;
}

}  // namespace zenfa
