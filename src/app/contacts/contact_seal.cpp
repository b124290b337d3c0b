#include "app/contacts/contact_seal.h"

#include <algorithm>
#include <cctype>

#include <sodium.h>

#include "app/contacts/contact_door.h"
#include "app/db/rows/identity_rows.h"
#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"
#include "core/wire/padding.h"

namespace zenfa {

namespace {

constexpr std::size_t kSealOpenedBeforeLimit = 64;

std::string sealDigestOf(const std::string& text) {
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return toHex(std::span<const std::uint8_t>(digest, sizeof digest));
}

}  // namespace

bool isDevPeer(const std::string& peer) {
    std::string id = peer;
    const auto first = id.find_first_not_of(" \t\r\n");
    id = first == std::string::npos ? std::string() : id.substr(first);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    return id.rfind("dev:", 0) == 0;
}


void ContactSeal::noteOf(const std::string& text) const {
    if (ports.note)
        ports.note(text);
    else
        trace(text);
}

bool ContactSeal::hasIdentStores() const { return !identStores().empty(); }

std::int64_t ContactSeal::identOfPeer(const std::string& peer) const { return door_.identOf(peer).value_or(0); }

QCoro::Task<SignalSession*> ContactSeal::signalOfIdent(std::int64_t ident) {
    if (ident == 0) co_return ports.mainSignal();
    if (auto it = identStores().find(ident); it != identStores().end()) co_return it->second.get();
    VeskDb* db = ports.liveDb();
    if (!db) throw SessionStateError("signal: no row for identity " + std::to_string(ident));
    auto layer = std::make_shared<SignalSession>(ident);
    ports.prepare(*layer);
    auto booting = layer->bootstrapIdentity(*db);
    co_await std::move(booting);
    try {
        auto opening = db->open();
        RowSql sql(co_await std::move(opening));
        if (auto row = identityRow(sql, ident)) {
            const std::string put = ports.identityPut(static_cast<std::int32_t>(ident), toHex(lsSpan(row->xPriv)));
            if (put.rfind("error", 0) == 0) throw std::runtime_error(put);
        }
    } catch (const std::exception& error) {
        noteOf("door: identity " + std::to_string(ident) + " not in the engine (" + exceptionTypeName(error) + ")");
    }
    // Another call may have cached one meanwhile: the first one cached wins.
    auto [it, fresh] = identStores().emplace(ident, layer);
    co_return it->second.get();
}

QCoro::Task<SignalSession*> ContactSeal::signalFor(std::string peer) {
    if (isDevPeer(peer)) co_return ports.devSignal(peer);
    auto choosing = signalOfIdent(identOfPeer(peer));
    co_return co_await std::move(choosing);
}

QCoro::Task<std::optional<std::string>> ContactSeal::peerXPubOf(std::string peer) {
    auto choosing = signalFor(peer);
    SignalSession* session = co_await std::move(choosing);
    if (!session) co_return std::nullopt;
    auto reading = session->peerXPubHex(peer);
    co_return co_await std::move(reading);
}

QCoro::Task<bool> ContactSeal::hasSessionWith(std::string peer) {
    auto choosing = signalFor(peer);
    SignalSession* session = co_await std::move(choosing);
    if (!session) co_return false;
    auto asking = session->hasSession(peer);
    co_return co_await std::move(asking);
}

void ContactSeal::noteOpenedBefore(const std::string& wire) {
    const std::string digest = sealDigestOf(wire);
    openedBefore_.erase(std::remove(openedBefore_.begin(), openedBefore_.end(), digest), openedBefore_.end());
    openedBefore_.push_back(digest);
    while (openedBefore_.size() > kSealOpenedBeforeLimit) openedBefore_.pop_front();
}

bool ContactSeal::takeOpenedBefore(const std::string& wire) {
    const std::string digest = sealDigestOf(wire);
    auto it = std::find(openedBefore_.begin(), openedBefore_.end(), digest);
    if (it == openedBefore_.end()) return false;
    openedBefore_.erase(it);
    return true;
}

QCoro::Task<SealResult> ContactSeal::signalSeal(std::string peer, std::string payload, bool onlySettled, bool unheld) {
    if (isDevPeer(peer)) {
        if (onlySettled) throw NotSettled();
        if (!ports.devSeal) throw NotSettled();
        auto sealing = ports.devSeal(peer, payload);
        co_return SealResult{co_await std::move(sealing), 0};
    }
    const bool linked = ports.linkedRole();
    if (linked && ports.inboxChatHere(peer)) {
        if (!ports.ownAnswerSeal) throw DeviceCannotReach();
        auto handing = ports.ownAnswerSeal(peer, payload);
        co_await std::move(handing);
        throw DeviceHanded();
    }
    std::string text = payload;
    if (ports.shotsOnWire) {
        auto adding = ports.shotsOnWire(peer, text);
        text = co_await std::move(adding);
    }
    if (ports.openerFields) {
        auto adding = ports.openerFields(peer, text, identOfPeer(peer));
        text = co_await std::move(adding);
    }
    auto framing = door_.doorFor(peer, text);
    auto [ident, wire] = co_await std::move(framing);
    auto choosing = signalOfIdent(ident);
    SignalSession* session = co_await std::move(choosing);
    if (!session) throw NotSettled();
    if (linked) {
        // A linked computer never encrypts to a contact with an identity session.
        if (!onlySettled && ports.deviceSealHere) {
            auto sending = ports.deviceSealHere(peer, wire);
            if (co_await std::move(sending)) throw DeviceSent();
        }
        throw DeviceCannotReach();
    }
    if (!onlySettled && ports.deviceSeal) {
        auto copying = ports.deviceSeal(ident, *session, peer, wire);
        if (auto cipher = co_await std::move(copying)) co_return SealResult{*cipher, ident};
    }
    SealOptions options;
    options.onlySettled = onlySettled;
    if (ports.afreshCard) {
        auto card = ports.afreshCard;
        options.afresh = [card, peer]() { return card(peer); };
    }
    if (!unheld && ports.keyHeld) {
        auto held = ports.keyHeld;
        options.held = [held, peer]() { return held(peer); };
    }
    if (ports.flagKeyChanged) {
        auto flag = ports.flagKeyChanged;
        options.keyMoved = [flag, peer]() { flag(peer); };
    }
    auto sealing = session->encryptTo(peer, wire, std::move(options));
    std::string cipher = co_await std::move(sealing);
    co_return SealResult{std::move(cipher), ident};
}

QCoro::Task<std::optional<LsBytes>> ContactSeal::open(SignalSession& session, std::string peer, int type, LsBytes body,
                                                      SignalSession::Check check, bool flagKeyChange,
                                                      std::function<void()> keyChanged, SignalSession::Opened opened) {
    if (type == 3) {
        if (!flagKeyChange && peer != kPendingBackPair) {
            auto reading = storedIdentity(session, peer);
            auto stored = co_await std::move(reading);
            if (!stored) co_return std::nullopt;
            const auto info = session.lib().preKeyMessageInfo(lsSpan(body));
            if (!eqBytes(*stored, lsSpan(info.identityKey))) co_return std::nullopt;
        }
    } else if (type != 2) {
        co_return std::nullopt;
    }
    auto opening =
        session.open(peer, type, std::move(body), std::move(check), std::move(keyChanged), std::move(opened));
    co_return co_await std::move(opening);
}

QCoro::Task<std::optional<std::string>> ContactSeal::signalDecrypt(std::string peer, std::string wire,
                                                                   bool flagKeyChange,
                                                                   std::function<bool(const std::string&)> keep) {
    auto choosing = signalFor(peer);
    SignalSession* session = co_await std::move(choosing);
    if (!session) co_return std::nullopt;
    auto decoded = fromBase64(wire);
    if (!decoded || decoded->empty()) co_return std::nullopt;
    const int type = (*decoded)[0];
    LsBytes body(decoded->begin() + 1, decoded->end());
    sodium_memzero(decoded->data(), decoded->size());

    auto keyChanged = std::make_shared<bool>(false);
    auto seat = std::make_shared<std::optional<std::pair<LsBytes, LsBytes>>>();
    SignalSession::Check check;
    if (keep) {
        check = [keep](const LsBytes& plain) {
            if (!keep(wire::unpad(asText(lsSpan(plain))))) throw ShelfFull(std::nullopt, "");
        };
    }
    const bool special = isDevPeer(peer) || peer == kPendingBackPair;
    std::optional<LsBytes> plain;
    std::exception_ptr failure;
    try {
        auto opening = open(
            *session, peer, type, std::move(body), check, flagKeyChange, [keyChanged] { *keyChanged = true; },
            [seat](const LsBytes& key, const LsBytes& record) { *seat = std::make_pair(key, record); });
        plain = co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*keyChanged && !special && ports.flagKeyChanged) {
        try {
            auto flagging = ports.flagKeyChanged(peer);
            co_await std::move(flagging);
        } catch (const std::exception& error) {
            noteOf(failureNote("signalDecrypt", "key change not flagged", error));
        }
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ShelfFull&) {
            throw;
        } catch (const LsError& error) {
            switch (error.code) {
                case 6:
                    noteOf("signalDecrypt: duplicate from " + peer + ", dropped");
                    noteOpenedBefore(wire);
                    break;
                case 7:
                    break;
                case 8:
                    noteOf("signalDecrypt: prekey gone for " + peer);
                    break;
                case 9:
                    noteOf("signalDecrypt: a classic opener from " + peer + ", refused");
                    break;
                default:
                    noteOf(std::string("signalDecrypt: ") + error.what());
            }
        } catch (const std::exception& error) {
            noteOf(std::string("signalDecrypt: ") + error.what());
        }
        co_return std::nullopt;
    }
    if (!plain) co_return std::nullopt;
    if (*seat && ports.devOpened) ports.devOpened(peer, (*seat)->first, (*seat)->second);
    std::string text = wire::unpad(asText(lsSpan(*plain)));
    sodium_memzero(plain->data(), plain->size());
    co_return text;
}

}  // namespace zenfa
