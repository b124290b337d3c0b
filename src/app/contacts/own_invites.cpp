#include "app/contacts/own_invites.h"

#include <cstdlib>

#include "app/contacts/hellos_in.h"
#include "app/contacts/invite_format.h"
#include "app/contacts/invite_upkeep.h"
#include "app/db/rows/identity_rows.h"
#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"
#include "app/signal/signal_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"

namespace zenfa {

namespace {

constexpr std::int64_t kPassGapMs = 3'599'999;
constexpr std::int64_t kHelloInKeptMs = 691'200'000;
constexpr std::string_view kOnionAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

}  // namespace

std::optional<LsBytes> onionKeyOf(std::string_view address,
                                  const std::function<std::string(const std::string& keyHex)>& onionOfKey) {
    if (address.ends_with(".onion")) address.remove_suffix(6);
    if (address.size() != 56) return std::nullopt;
    LsBytes bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : address) {
        const auto at = kOnionAlphabet.find(c);
        if (at == std::string_view::npos) return std::nullopt;
        buffer = (buffer << 5) | static_cast<std::uint32_t>(at);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    if (bytes.size() != 35 || bytes[34] != 3) return std::nullopt;
    LsBytes key(bytes.begin(), bytes.begin() + 32);
    if (!onionOfKey) return std::nullopt;
    try {
        if (onionOfKey(toHex(lsSpan(key))) != std::string(address) + ".onion") return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return key;
}

void OwnInvites::noteOf(const std::string& text) const {
    if (ports.note)
        ports.note(text);
    else
        trace(text);
}

std::int64_t OwnInvites::nowMs() const { return ports.now ? ports.now() : Clock::current().nowMs(); }

std::string OwnInvites::fcPkOfKey(std::span<const std::uint8_t> secret) {
    if (!ports.fcKeyPk) return "error: no engine";
    try {
        return ports.fcKeyPk(toHex(secret));
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

std::optional<InviteFace> OwnInvites::mainInviteFace() {
    auto onionKey = onionKeyOf(ports.ownOnion(), ports.onionOfKey);
    const std::string edPub = ports.ownEdPub();
    if (!onionKey || edPub.size() != 64) return std::nullopt;
    auto edBytes = fromHex(edPub);
    if (!edBytes) return std::nullopt;
    InviteFace face;
    face.onionKey = *onionKey;
    face.faceKey = LsBytes(edBytes->begin(), edBytes->end());
    auto faceSign = ports.faceSign;
    face.sign = [faceSign](std::span<const std::uint8_t> bytes) {
        const std::string signature = faceSign ? faceSign(toHex(bytes)) : std::string();
        auto decoded = signature.size() == 128 ? fromHex(signature) : std::nullopt;
        if (!decoded) throw StateError("no face signature");
        return LsBytes(decoded->begin(), decoded->end());
    };
    return face;
}

void OwnInvites::keepMyInvitesDue() {
    const bool faceAppeared = faceMissing_ && mainInviteFace().has_value();
    if (pass_) return;
    if (!faceAppeared && std::llabs(nowMs() - lastPassAt_) <= kPassGapMs) return;
    [](OwnInvites* self) -> QCoro::Task<void> {
        try {
            auto keeping = self->keepMyInvites();
            co_await std::move(keeping);
        } catch (const std::exception& error) {
            self->noteOf("invites: not kept (" + exceptionTypeName(error) + ")");
        }
    }(this);
}

QCoro::Task<void> OwnInvites::keepMyInvites() {
    if (pass_) {
        co_await *pass_;
        co_return;
    }
    auto running = runPass(false);
    co_await std::move(running);
}

QCoro::Task<void> OwnInvites::runPass(bool reset) {
    Completer done;
    pass_ = done;
    std::exception_ptr error;
    try {
        if (reset) {
            auto resetting = resetPass();
            co_await std::move(resetting);
        } else {
            auto keeping = keepPass();
            co_await std::move(keeping);
        }
    } catch (...) {
        error = std::current_exception();
    }
    pass_.reset();
    done.complete();
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> OwnInvites::keepPass() {
    SignalSession* session = ports.signal ? ports.signal() : nullptr;
    VeskDb* db = ports.liveDb();
    if (ports.quiet() || !session || !session->bootstrapped() || !db) co_return;
    const std::int64_t now = nowMs();
    lastPassAt_ = now;
    const std::optional<InviteFace> face = mainInviteFace();
    faceMissing_ = !face;
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    FcKeyOp fcKey = [this](std::span<const std::uint8_t> secret) { return fcPkOfKey(secret); };
    if (face) {
        auto keeping = keepInvites(sql, *session, ports.devMode(), *face, fcKey, now);
        const InviteUpkeep up = co_await std::move(keeping);
        auto going = invitesGone(sql, up.droppedIds);
        co_await std::move(going);
        sql.exec("DELETE FROM hellos WHERE way = 'in' AND at < ?", {now - kHelloInKeptMs});
        if (ports.dropPairsHeld) {
            auto dropping = ports.dropPairsHeld();
            co_await std::move(dropping);
        }
        auto listening = listenMyInvites(sql);
        co_await std::move(listening);
        noteShown(sql);
        if (up.madeRoster && ports.tellRosterInviteAll) {
            auto telling = ports.tellRosterInviteAll(*up.madeRoster);
            co_await std::move(telling);
        }
        if (ports.rosterWork) {
            auto working = ports.rosterWork();
            co_await std::move(working);
        }
        ports.sendHellosOwed();
    } else if (!ports.linkedToPhone()) {
        auto dropping = dropForeignInvites(sql, *session);
        const std::vector<std::string> dropped = co_await std::move(dropping);
        auto going = invitesGone(sql, dropped);
        co_await std::move(going);
        auto listening = listenMyInvites(sql);
        co_await std::move(listening);
        noteShown(sql);  // a dropped invite is no longer shown
    }
}

QCoro::Task<void> OwnInvites::listenMyInvites(RowSql& sql) {
    const auto keys = fcKeysOf(sql, 0);
    const std::set<std::string> paired = sql.texts("SELECT invite_id FROM hellos WHERE ident = 0 AND way = 'pair'");
    const std::int64_t hour = unixHours(nowMs());
    for (const InviteRow& invite : invitesOf(sql, 0)) {
        const auto key = keys.find(invite.id);
        if (key == keys.end() || invite.usedAt || paired.contains(invite.id)) continue;
        if (!invite.neverExpires && hour > invite.expires + 24) continue;
        if (!ports.subscribeFcKey) continue;
        auto listening = ports.subscribeFcKey(0, invite.id, toHex(lsSpan(key->second)));
        const std::string result = co_await std::move(listening);
        if (result != "ok") noteOf("invites: not listened on (" + result + ")");
    }
}

QCoro::Task<void> OwnInvites::invitesGone(RowSql& sql, std::vector<std::string> ids) {
    for (const auto& id : ids) {
        if (ports.unsubscribeFcKey) {
            auto stopping = ports.unsubscribeFcKey(0, id);
            co_await std::move(stopping);
        }
        sql.exec("DELETE FROM hellos WHERE ident = 0 AND way = 'out' AND invite_id = ?", {id});
    }
}

QCoro::Task<void> OwnInvites::resetMyInvite() {
    if (ports.quiet() || ports.devMode()) co_return;
    auto open = [this] {
        SignalSession* session = ports.signal ? ports.signal() : nullptr;
        return session && session->bootstrapped();
    };
    if (!open() && ports.signalReady) {
        auto waiting = ports.signalReady();
        co_await std::move(waiting);
    }
    if (!open()) throw StateError("signal not ready");
    while (pass_) co_await *pass_;
    auto resetting = runPass(true);
    co_await std::move(resetting);
}

QCoro::Task<void> OwnInvites::resetPass() {
    SignalSession* session = ports.signal();
    VeskDb* db = ports.liveDb();
    if (!db) throw StateError("invites: no database");
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    FcKeyOp fcKey = [this](std::span<const std::uint8_t> secret) { return fcPkOfKey(secret); };
    auto resetting = resetMainInvite(sql, *session, mainInviteFace(), fcKey, nowMs());
    const InviteUpkeep up = co_await std::move(resetting);
    for (const auto& id : up.droppedIds) {
        if (!ports.unsubscribeFcKey) break;
        auto stopping = ports.unsubscribeFcKey(0, id);
        co_await std::move(stopping);
    }
    auto listening = listenMyInvites(sql);
    co_await std::move(listening);
    noteShown(sql);
}

void OwnInvites::noteShown(RowSql& sql) {
    const auto invite = currentMainInvite(sql, 0);
    std::optional<std::string> link, qr;
    if (invite && !invite->link.empty()) link = inviteLink(invite->link);
    if (invite && invite->qr && !invite->qr->empty()) qr = inviteLink(*invite->qr);
    if (link == shownLink_ && qr == shownQr_) return;
    shownLink_ = std::move(link);
    shownQr_ = std::move(qr);
    if (ports.inviteShown) ports.inviteShown();
}

QCoro::Task<std::optional<std::string>> OwnInvites::myV4Invite(bool qr) {
    VeskDb* db = ports.liveDb();
    if (!db) co_return std::nullopt;
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    const auto invite = currentMainInvite(sql, 0);
    if (!invite) co_return std::nullopt;
    const Bytes body = qr ? invite->qr.value_or(Bytes{}) : invite->link;
    if (body.empty()) co_return std::nullopt;
    co_return inviteLink(body);
}

}  // namespace zenfa
