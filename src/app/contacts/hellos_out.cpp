#include "app/contacts/hellos_out.h"

#include <sodium.h>

#include "app/contacts/contact_door.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/hello.h"
#include "app/contacts/invite_format.h"
#include "app/db/rows/identity_rows.h"
#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"
#include "app/signal/signal_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"
#include "core/wire/proof_of_work.h"

namespace zenfa {

namespace {

constexpr std::int64_t kAskGapMs = 300'000;
constexpr std::int64_t kWantKeptMs = 604'800'000;
constexpr std::int64_t kOnceHeldMs = 1'295'999'999;
constexpr std::size_t kRestampLimit = 64;

LsBytes outBytesOfHex(const std::string& hex) {
    auto bytes = fromHex(hex);
    return bytes ? LsBytes(bytes->begin(), bytes->end()) : LsBytes{};
}

}  // namespace

bool helloFailsAlone(const std::string& result) {
    return result.starts_with("error: bad ") || result.starts_with("error: wrap: ");
}

TraceSteps::TraceSteps(std::string label) : label_(std::move(label)) {
    if (traceFile()) start_ = std::chrono::steady_clock::now();
}

void TraceSteps::step(const std::string& text) const {
    if (!start_ || !traceFile()) return;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *start_).count();
    trace(label_ + ": " + text + " +" + std::to_string(ms) + "ms");
}

void HellosOut::noteOf(const std::string& text) const {
    if (ports.note)
        ports.note(text);
    else
        trace(text);
}

std::int64_t HellosOut::nowMs() const { return ports.now ? ports.now() : Clock::current().nowMs(); }

QCoro::Task<void> HellosOut::sendHellosOwed(bool due) {
    const std::int64_t now = nowMs();
    if (due && lastAsk_ && now - *lastAsk_ < kAskGapMs) co_return;
    lastAsk_ = now;
    if (!pass_) {
        pass_ = Completer();
        Completer running = *pass_;
        [](HellosOut* self, Completer done) -> QCoro::Task<void> {
            auto passing = self->sendHellos();
            co_await std::move(passing);
            self->pass_.reset();
            done.complete();
        }(this, running);
    }
    if (pass_) co_await *pass_;
}

QCoro::Task<void> HellosOut::sendHellos() {
    SignalSession* session = ports.signal ? ports.signal() : nullptr;
    VeskDb* db = ports.liveDb();
    if (ports.quiet() || ports.everydayHeld() || !session || !session->bootstrapped() || !db) co_return;
    try {
        auto opening = db->open();
        RowSql sql(co_await std::move(opening));
        sql.exec("DELETE FROM hellos WHERE way = 'want' AND at < ?", {nowMs() - kWantKeptMs});
        if (ports.oweOldPeerHellos) {
            auto owing = ports.oweOldPeerHellos();
            co_await std::move(owing);
        }
        const RowList rows = sql.query("SELECT * FROM hellos WHERE ident = 0 AND way = 'want' ORDER BY at");
        for (const auto& row : rows) {
            if (ports.everydayHeld()) break;
            auto sending = sendOneHello(row);
            if (!co_await std::move(sending)) break;
        }
    } catch (const std::exception& error) {
        noteOf("hello: not sent (" + exceptionTypeName(error) + ")");
    }
}

QCoro::Task<bool> HellosOut::sendOneHello(RowMap row) {
    const std::string peer = rowTextOr(row, "peer");
    const std::string answers = rowTextOr(row, "invite_id");
    const std::string fc = rowTextOr(row, "fc");
    SignalSession& session = *ports.signal();
    auto opening = ports.liveDb()->open();
    RowSql sql(co_await std::move(opening));
    auto dropWant = [&] {
        sql.exec("DELETE FROM hellos WHERE ident = 0 AND way = 'want' AND peer = ? AND invite_id = ?", {peer, answers});
    };
    const auto contact = sql.one("SELECT vesk_id, blocked FROM contacts WHERE ikey = ? LIMIT 1", {peer});
    bool useless = !contact || rowInt(*contact, "blocked") == 1;
    if (!useless && ports.keyBlockedHere) {
        auto asking = ports.keyBlockedHere(peer.size() > 2 ? peer.substr(2) : peer);
        useless = co_await std::move(asking);
    }
    if (!useless) {
        auto asking = seal_.hasSessionWith(rowTextOr(*contact, "vesk_id"));
        useless = co_await std::move(asking);
    }
    if (useless) {
        dropWant();
        co_return true;
    }
    std::optional<InviteFace> face = ports.inviteFace ? ports.inviteFace() : std::nullopt;
    if (!face) co_return false;
    auto making = makeHello(sql, session, outBytesOfHex(answers), face, ports.fcKey, outBytesOfHex(peer));
    const MadeHello made = co_await std::move(making);
    std::string text;
    bool tooLong = false;
    try {
        if (ports.rosterHelloTo(peer)) {
            text = helloWireOf(lsSpan(made.hello), 0);
        } else {
            auto forming = helloWire(made.hello);
            text = co_await std::move(forming);
        }
    } catch (const std::invalid_argument&) {
        tooLong = true;
    }
    if (tooLong) {
        auto spending = spendOneTime(sql, session, made.invite);
        co_await std::move(spending);
        dropWant();
        co_return true;
    }
    sql.exec("INSERT OR REPLACE INTO hellos (ident, way, peer, invite_id, fc, at) VALUES (0, 'out', ?, ?, ?, ?)",
             {peer, made.invite.id, fc, nowMs()});
    const auto keys = fcKeysOf(sql, 0);
    if (auto key = keys.find(made.invite.id); key != keys.end() && ports.subscribeFcKey) {
        auto listening = ports.subscribeFcKey(0, made.invite.id, toHex(lsSpan(key->second)));
        co_await std::move(listening);
    }
    std::string result = "error: no hello route";
    if (ports.sendHello) {
        auto sending = ports.sendHello(peer.size() > 2 ? peer.substr(2) : peer, fc, text);
        result = co_await std::move(sending);
    }
    if (result == "ok") {
        dropWant();
        co_return true;
    }
    noteOf("hello: not sent (" + result + ")");
    auto spending = spendOneTime(sql, session, made.invite);
    co_await std::move(spending);
    if (ports.unsubscribeFcKey) {
        auto stopping = ports.unsubscribeFcKey(0, made.invite.id);
        co_await std::move(stopping);
    }
    sql.exec("DELETE FROM hellos WHERE ident = 0 AND way = 'out' AND invite_id = ?", {made.invite.id});
    co_return helloFailsAlone(result);
}

QCoro::Task<std::string> HellosOut::helloWire(LsBytes body) {
    // Too long a body fails before any work is done.
    helloWireOf(lsSpan(body), 0);
    const std::string seed = helloPowSeed(lsSpan(body));
    std::int64_t nonce = 0;
    if (ports.grind) {
        auto grinding = ports.grind(seed);
        nonce = co_await std::move(grinding);
    } else {
        auto grinding = wire::grindPowOnWorker(seed, 1);
        auto found = co_await std::move(grinding);
        if (!found) throw std::runtime_error("hello: no proof of work");
        nonce = *found;
    }
    co_return helloWireOf(lsSpan(body), nonce);
}

QCoro::Task<std::optional<OpenHello>> HellosOut::openHello(std::string peer) {
    VeskDb* db = ports.liveDb();
    if (!db) co_return std::nullopt;
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    const auto contact = sql.one("SELECT xpub, back_paired, ident FROM contacts WHERE vesk_id = ? LIMIT 1", {peer});
    if (!contact) co_return std::nullopt;
    const auto key = identityKeyHex(rowText(*contact, "xpub"));
    if (!key) co_return std::nullopt;
    const std::int64_t ident = rowInt(*contact, "ident");
    const auto open =
        sql.one("SELECT invite_id FROM hellos WHERE ident = ? AND way = 'open' AND peer = ? LIMIT 1", {ident, *key});
    if (!open) co_return std::nullopt;
    if (rowInt(*contact, "back_paired") == 1) {
        sql.exec("DELETE FROM hellos WHERE ident = ? AND way = 'open' AND peer = ?", {ident, *key});
        co_return std::nullopt;
    }
    const PairRow pair = pairOf(sql, ident, *key);
    if (pair.conv != 4 || !pair.seed) co_return std::nullopt;
    co_return OpenHello{ident, rowTextOr(*open, "invite_id"), *key, *pair.seed};
}

QCoro::Task<bool> HellosOut::v4OpenerWaits(std::string peer) {
    try {
        auto asking = openHello(peer);
        co_return (co_await std::move(asking)).has_value();
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<std::string> HellosOut::v4OpenerFields(std::string peer, std::string text) {
    const std::string_view prefix = "vesk/1:";
    if (!text.starts_with(prefix)) co_return text;
    std::optional<OpenHello> open;
    try {
        auto asking = openHello(peer);
        open = co_await std::move(asking);
    } catch (const std::exception& error) {
        noteOf("v4 opener: rows not read (" + exceptionTypeName(error) + ")");
        co_return text;
    }
    if (!open) co_return text;
    Json object = Json::parse(text.substr(prefix.size()));
    object["pg"] = 4;
    object["as"] = toHex(lsSpan(open->seed));
    if (open->ident == 0 && object.contains("e")) {
        SignalSession* session = ports.signal ? ports.signal() : nullptr;
        const LsBytes identity = session ? session->identity().publicKey : LsBytes{};
        const LsBytes face = faceText(lsSpan(identity), lsSpan(outBytesOfHex(open->invite)));
        const std::string signature = ports.faceSign ? ports.faceSign(toHex(lsSpan(face))) : std::string();
        if (signature.size() != 128) throw OtherIdentity(std::string("no face signature"));
        object["fs"] = signature;
    }
    co_return std::string(prefix) + object.dump();
}

QCoro::Task<bool> HellosOut::onceOpenerWent(std::string peer) {
    try {
        VeskDb* db = ports.liveDb();
        if (!db) co_return false;
        auto opening = db->open();
        RowSql sql(co_await std::move(opening));
        const auto contact = sql.one("SELECT xpub, back_paired, ident FROM contacts WHERE vesk_id = ? LIMIT 1", {peer});
        if (!contact || rowInt(*contact, "back_paired") == 1) co_return false;
        const auto key = identityKeyHex(rowText(*contact, "xpub"));
        if (!key) co_return false;
        const std::int64_t ident = rowInt(*contact, "ident");
        const auto open =
            sql.one("SELECT went_at, fc FROM hellos WHERE ident = ? AND way = 'open' AND peer = ? AND once = 1 LIMIT 1",
                    {ident, *key});
        if (!open || rowIsNull(*open, "went_at")) co_return false;
        const std::int64_t now = nowMs();
        const std::int64_t since = now - rowInt(*open, "went_at");
        if (since >= 0 && since <= kOnceHeldMs) co_return true;
        sql.exec("UPDATE hellos SET went_at = ? WHERE ident = ? AND way = 'open' AND peer = ? AND once = 1",
                 {now, ident, *key});
        const std::string fc = rowTextOr(*open, "fc");
        if (!fc.empty()) restampFor_[peer] = {fc, now};
        co_return false;
    } catch (const std::exception& error) {
        noteOf("v4 opener: rows not read (" + exceptionTypeName(error) + ")");
        co_return false;
    }
}

void HellosOut::onceSealed(const std::string& peer, const std::optional<std::string>& sealed) {
    auto it = restampFor_.find(peer);
    if (it == restampFor_.end()) return;
    const auto entry = it->second;
    restampFor_.erase(it);
    if (!sealed) {
        onceNotWent(entry.first, entry.second);
        return;
    }
    while (restampOf_.size() > kRestampLimit - 1) restampOf_.pop_front();
    restampOf_.emplace_back(*sealed, entry);
}

QCoro::Task<std::string> HellosOut::sendFirstContactNoted(std::int32_t ident, std::string key, std::string fc,
                                                          std::string text) {
    std::string result = "error: no first-contact route";
    if (ports.firstContactSend) {
        auto sending = ports.firstContactSend(ident, key, fc, text);
        result = co_await std::move(sending);
    }
    std::optional<std::pair<std::string, std::int64_t>> entry;
    for (auto it = restampOf_.begin(); it != restampOf_.end(); ++it) {
        if (it->first != text) continue;
        entry = it->second;
        restampOf_.erase(it);
        break;
    }
    if (result == "ok") {
        auto noting = noteOnceWent(fc);
        co_await std::move(noting);
    } else if (entry) {
        auto taking = onceNotWent(entry->first, entry->second);
        co_await std::move(taking);
    }
    co_return result;
}

QCoro::Task<void> HellosOut::noteOnceWent(std::string fc) {
    try {
        VeskDb* db = ports.liveDb();
        if (!db) co_return;
        auto opening = db->open();
        RowSql sql(co_await std::move(opening));
        sql.exec("UPDATE hellos SET went_at = ? WHERE way = 'open' AND fc = ? AND once = 1 AND went_at IS NULL",
                 {nowMs(), fc});
    } catch (const std::exception& error) {
        noteOf("v4 opener: not marked (" + exceptionTypeName(error) + ")");
    }
}

QCoro::Task<void> HellosOut::onceNotWent(std::string fc, std::int64_t stamp) {
    try {
        VeskDb* db = ports.liveDb();
        if (!db) co_return;
        auto opening = db->open();
        RowSql sql(co_await std::move(opening));
        sql.exec("UPDATE hellos SET went_at = NULL WHERE way = 'open' AND fc = ? AND once = 1 AND went_at = ?",
                 {fc, stamp});
    } catch (const std::exception& error) {
        noteOf("v4 opener: stamp not taken back (" + exceptionTypeName(error) + ")");
    }
}

}  // namespace zenfa
