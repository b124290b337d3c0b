#include "app/pairing/app_state_pairing.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include <sodium.h>

#include "app/contacts/contact_door.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/hellos_in.h"
#include "app/contacts/invite_format.h"
#include "app/db/rows/identity_rows.h"
#include "app/db/rows/signal_stores.h"
#include "app/db/rows/row_text.h"
#include "app/db/rows/row_value.h"
#include "app/db/vesk_db.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/receive_errors.h"
#include "app/signal/signal_session.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/json.h"
#include "core/wire/proof_of_work.h"
#include "core/wire/routing.h"

namespace zenfa {

void FirstOpens::put(const std::string& hash, FirstOpen item) {
    take(hash);
    chars_ += item.plain.size();
    items_.emplace_back(hash, std::move(item));
    while (chars_ > limit_ && items_.size() > 1) {
        chars_ -= items_.front().second.plain.size();
        items_.pop_front();
    }
}

std::optional<FirstOpen> FirstOpens::take(const std::string& hash) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->first != hash) continue;
        FirstOpen item = std::move(it->second);
        chars_ -= item.plain.size();
        items_.erase(it);
        return item;
    }
    return std::nullopt;
}

const FirstOpen* FirstOpens::find(const std::string& hash) const {
    for (const auto& [key, item] : items_)
        if (key == hash) return &item;
    return nullptr;
}

void FirstOpens::clear() {
    items_.clear();
    chars_ = 0;
}

namespace {

bool hexOfSize(const std::optional<std::string>& text, std::size_t size) {
    if (!text || text->size() != size) return false;
    return fromHex(*text).has_value();
}

}  // namespace

std::optional<Bytes> inviteOpenerSeed(const wire::UnwrappedMessage& env, std::span<const std::uint8_t> identityKey,
                                      const std::string& inviteId) {
    try {
        if (env.protoGen != 4 || !hexOfSize(env.addrSeed, 64)) return std::nullopt;
        std::optional<Bytes> seed = fromHex(*env.addrSeed);
        if (!seed || seed->size() != 32) return std::nullopt;
        if (!env.senderEdPub) return seed;
        if (!hexOfSize(env.faceSig, 128) || !hexOfSize(env.senderEdPub, 64)) return std::nullopt;
        const std::optional<Bytes> sig = fromHex(*env.faceSig), edPub = fromHex(*env.senderEdPub),
                                   invite = fromHex(inviteId);
        if (!sig || !edPub || !invite) return std::nullopt;
        const LsBytes face = faceText(identityKey, *invite);
        if (crypto_sign_verify_detached(sig->data(), face.data(), face.size(), edPub->data()) != 0)
            return std::nullopt;
        return seed;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> inviteOnKeys(RowSql& db, std::int64_t ident, const LsPreKeyMessageInfo& info) {
    try {
        for (const RowMap& row :
             db.query("SELECT id, spk_id, kyber_id, ec_id FROM invites WHERE ident = ?", {ident})) {
            const bool named =
                rowIntOr(row, "spk_id") == static_cast<std::int64_t>(info.signedPreKeyId) ||
                (info.kyberPreKeyId && rowIntOr(row, "kyber_id") == static_cast<std::int64_t>(*info.kyberPreKeyId)) ||
                (info.preKeyId && rowIntOr(row, "ec_id") == static_cast<std::int64_t>(*info.preKeyId));
            if (named) return rowTextOr(row, "id");
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

SignalSession& AppStatePairing::signal() {
    SignalSession* session = ports.signal ? ports.signal() : nullptr;
    return session ? *session : SignalSession::global();
}

void AppStatePairing::noteFail(const std::string& reason) {
    wire::firstFails().note(reason, ports.now ? ports.now() : 0);
}

QCoro::Task<std::optional<BackPaired>> AppStatePairing::backPairFromCipher(std::string cipher, Reach reached,
                                                                           std::optional<InviteAnswer> v4) {
    const std::int64_t generation = ports.generation();
    const std::string hash = seenHash(cipher);
    if (!inHand_.insert(hash).second) throw StateError("back-pair: a copy in hand");
    std::optional<FirstOpen> open;
    std::exception_ptr failure;
    std::string why = "unknown";
    std::optional<BackPaired> answer;
    try {
        open = firstOpens.take(hash);
        if (!open) {
            auto opening = openFirst(cipher, std::move(v4));
            std::optional<Opened> got = co_await std::move(opening);
            if (got) open = FirstOpen{got->veskId, std::move(got->plain), std::move(got->env)};
        }
        if (open) {
            auto filing = backPairOpened(*open, reached);
            answer = co_await std::move(filing);
        }
    } catch (const std::exception& error) {
        failure = std::current_exception();
        why = exceptionTypeName(error);
    } catch (...) {
        failure = std::current_exception();
    }
    inHand_.erase(hash);
    if (failure) {
        if (open && ports.generation() == generation) {
            firstOpens.put(hash, *open);
            ports.note("back-pair: kept as opened, not filed (" + why + ")");
        }
        std::rethrow_exception(failure);
    }
    co_return answer;
}

QCoro::Task<void> AppStatePairing::dropPending() {
    VeskDb* db = ports.liveDb();
    if (!db) co_return;
    SignalSession& session = signal();
    auto opening = db->open();
    RowSql sql(co_await std::move(opening));
    sql.transaction([&] {
        LsSessionStore(sql, session.ident(), session.prefix()).remove(kPendingBackPair);
        LsIdentityStore(sql, session.ident(), session.prefix()).removePeerIdentity(kPendingBackPair);
    });
}

QCoro::Task<std::optional<InviteAnswer>> AppStatePairing::inviteAnswerOf(std::string cipher) {
    try {
        const std::optional<Bytes> decoded = fromBase64(cipher);
        if (!decoded || decoded->size() < 2 || (*decoded)[0] != 3) co_return std::nullopt;
        SignalSession& session = signal();
        const LsPreKeyMessageInfo info =
            session.lib().preKeyMessageInfo(std::span<const std::uint8_t>(decoded->data() + 1, decoded->size() - 1));
        VeskDb* db = ports.liveDb();
        if (!db) co_return std::nullopt;
        auto opening = db->open();
        RowSql sql(co_await std::move(opening));
        std::optional<std::string> id = inviteOnKeys(sql, session.ident(), info);
        if (id) co_return InviteAnswer{session.ident(), std::move(*id), {}};
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<bool> AppStatePairing::onInviteKeys(std::string cipher) {
    auto finding = inviteAnswerOf(std::move(cipher));
    co_return (co_await std::move(finding)).has_value();
}

QCoro::Task<bool> AppStatePairing::keepFirst(std::string hash, std::string cipher, Reach reached) {
    const FirstOpen* open = firstOpens.find(hash);
    if (!open) co_return false;
    try {
        VeskDb* db = ports.liveDb();
        if (!db) throw StateError("first contact: no database");
        // No hidden peer is named in the everyday database.
        const std::string peer = ports.route(open->veskId) == RouteTo::everyday ? open->veskId : std::string();
        const std::int64_t at = ports.now ? ports.now() : Clock::current().nowMs();
        std::optional<FirstKept::Reached> window;
        if (reached) window = FirstKept::Reached{reached->from, reached->until};
        auto keeping = db->keepFirst(hash, cipher, at, FirstKept::Opened{open->veskId, open->plain}, peer, window,
                                     open->env.msgUid);
        if (co_await std::move(keeping)) {
            askRoundAt(at + kFirstKeptRetryMs);
            co_return true;
        }
        noteFail("full");
    } catch (const std::exception& e) {
        ports.note("first contact: not kept (" + exceptionTypeName(e) + ")");
        noteFail("unkept");
    }
    co_return false;
}

QCoro::Task<void> AppStatePairing::forgetFirst(VeskDb& db, std::string hash) {
    try {
        co_await db.forgetFirst(hash);
    } catch (const std::exception& e) {
        ports.note("first contact: kept one not let go (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<void> AppStatePairing::forgetAllFirst() {
    try {
        if (VeskDb* live = ports.liveDb()) co_await live->forgetAllFirst();
        if (VeskDb* vault = ports.vaultDb()) co_await vault->forgetAllFirst();
        const std::int64_t at = ports.now ? ports.now() : Clock::current().nowMs();
        if (ports.writeSecure) co_await ports.writeSecure("first_kept_cut", std::to_string(at));
    } catch (const std::exception& e) {
        ports.note("first contact: kept ones not let go (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<void> AppStatePairing::trimFirstIn(VeskDb& db) {
    try {
        if (!ports.readSecure) co_return;
        const std::optional<std::string> cut = co_await ports.readSecure("first_kept_cut");
        if (!cut) co_return;
        std::int64_t at = 0;
        const char* end = cut->data() + cut->size();
        const auto [last, error] = std::from_chars(cut->data(), end, at);
        if (error != std::errc() || last != end) co_return;
        co_await db.forgetFirstBefore(at);
    } catch (const std::exception& e) {
        ports.note("first contact: vault kept ones not read (" + exceptionTypeName(e) + ")");
    }
}

std::int64_t firstRetryGap(std::int64_t tries) {
    const std::int64_t minutes = std::int64_t{1} << std::clamp<std::int64_t>(tries, 0, 9);
    return std::min<std::int64_t>(minutes, 360) * 60'000;
}

QCoro::Task<void> AppStatePairing::retryFirsts(bool all) {
    if (all) firstAgainAll_ = true;
    if (firstRunning_) co_return;
    firstRunning_ = true;
    std::exception_ptr failed;
    try {
        co_await firstRounds();
    } catch (...) {
        failed = std::current_exception();
    }
    firstRunning_ = false;
    if (failed) std::rethrow_exception(failed);
}

QCoro::Task<void> AppStatePairing::firstRounds() {
    do {
        const bool all = std::exchange(firstAgainAll_, false);
        co_await firstRound(all);
    } while (firstAgainAll_);
}

QCoro::Task<void> AppStatePairing::firstRound(bool all) {
    if (ports.quiet()) co_return;
    std::optional<std::int64_t> due;
    for (VeskDb* db : {ports.liveDb(), ports.vaultDb()}) {
        if (!db) continue;
        const std::optional<std::int64_t> at = co_await firstRoundIn(*db, all);
        if (at && (!due || *at < *due)) due = at;
    }
    if (due) askRoundAt(*due);
}

void AppStatePairing::askRoundAt(std::int64_t at) {
    if (ports.firstDueAt) ports.firstDueAt(at);
    else firstDueAt(at);
}

QCoro::Task<std::optional<std::int64_t>> AppStatePairing::firstRoundIn(VeskDb& db, bool all) {
    if (ports.wiping()) co_return std::nullopt;
    std::vector<FirstKept> kept;
    try {
        kept = co_await db.firstKept();
    } catch (const std::exception& e) {
        ports.note("first contact: kept ones not read (" + exceptionTypeName(e) + ")");
        co_return std::nullopt;
    }
    VeskDb* live = ports.liveDb();
    std::optional<std::int64_t> due;
    auto candidate = [&due](std::int64_t at) {
        if (!due || at < *due) due = at;
    };
    for (const FirstKept& frame : kept) {
        if (ports.wiping()) co_return std::nullopt;
        const std::int64_t now = ports.now ? ports.now() : Clock::current().nowMs();
        std::exception_ptr failed;
        bool shelfFull = false;
        try {
            if (live && co_await live->alreadySeen(frame.hash)) {
                co_await forgetFirst(db, frame.hash);
                continue;
            }
            if (now - frame.at < kFirstKeptLifeMs) {
                if (!all && now < frame.nextAt) {
                    candidate(frame.nextAt);
                    continue;
                }
                // The opened form goes with it, so the frame is not opened a second time.
                if (frame.opened && !firstOpens.find(frame.hash))
                    firstOpens.put(frame.hash, FirstOpen{frame.opened->id, frame.opened->plain,
                                                         wire::unwrapMessage(frame.opened->plain)});
                Reach reached;
                if (frame.reached) reached = wire::Reached{frame.reached->from, frame.reached->until};
                if (!ports.receiveAgain) throw StateError("first contact: no receive path");
                co_await ports.receiveAgain(frame.cipher, reached);
                co_await forgetFirst(db, frame.hash);
            } else {
                noteFail("expired");
                if (live) co_await live->markSeenLong(frame.hash);
                co_await forgetFirst(db, frame.hash);
            }
        } catch (const ShelfFull&) {
            failed = std::current_exception();
            shelfFull = true;
        } catch (...) {
            failed = std::current_exception();
        }
        if (!failed) continue;
        const std::int64_t tries = shelfFull || now < frame.nextAt ? frame.tries : frame.tries + 1;
        if (tries < kFirstKeptTriesMax) {
            const std::int64_t next = now + firstRetryGap(tries);
            try {
                co_await db.retryFirstAt(frame.hash, tries, next);
            } catch (const std::exception&) {
            }
            candidate(next);
        } else {
            noteFail("gave up");
            try {
                if (live) co_await live->markSeenLong(frame.hash);
            } catch (const std::exception&) {
            }
            co_await forgetFirst(db, frame.hash);
        }
    }
    co_return due;
}

void AppStatePairing::firstDueAt(std::int64_t at) {
    if (firstTimer_.isActive() && firstTimerAt_ <= at) return;
    firstTimer_.stop();
    firstTimerAt_ = at;
    const std::int64_t now = ports.now ? ports.now() : Clock::current().nowMs();
    firstTimer_.start(Millis(std::max<std::int64_t>(0, at - now)), false, [this] {
        runDetached(retryFirsts(), [this](std::exception_ptr e) {
            ports.note(failureNote("first contact", "no retry round", e));
        });
    });
}

QCoro::Task<void> AppStatePairing::keepOpenedSession(std::string veskId, LsBytes record, AlsoInTx also) {
    auto keeping = signal().keepOpenedSession(std::move(veskId), std::move(record), std::move(also));
    co_await std::move(keeping);
}

QCoro::Task<std::optional<AppStatePairing::Opened>> AppStatePairing::openFirst(std::string cipher,
                                                                              std::optional<InviteAnswer> v4) {
    std::optional<std::string> refused;
    std::optional<Opened> answer;
    std::exception_ptr failure;
    std::string why = "unknown";
    // Each ending that gives up without refusing: a reason noted, nothing answered.
    std::optional<std::string> failed;
    try {
        do {
            if (!v4) {
                auto asking = onInviteKeys(cipher);
                if (co_await std::move(asking)) {
                    refused = "invite";
                    break;
                }
            }
            auto clearing = dropPending();
            co_await std::move(clearing);
            auto opening = ports.decrypt(kPendingBackPair, cipher);
            std::optional<std::string> plain = co_await std::move(opening);
            if (!plain) {
                failed = "decrypt";
                break;
            }
            if (v4 && v4->spend) {
                auto spending = v4->spend();
                co_await std::move(spending);
            }
            wire::UnwrappedMessage env = wire::unwrapMessage(*plain);
            if (!env.senderVeskId || env.senderVeskId->empty() || !env.senderEdPub || env.senderEdPub->empty()) {
                refused = "shape";
                break;
            }
            std::string veskId = *env.senderVeskId;
            if (!ports.idFromEdPub || ports.idFromEdPub(*env.senderEdPub) != veskId) {
                refused = "id";
                break;
            }
            if (ports.devCardClaim(veskId, env.senderXPub.value_or(""))) {
                refused = "claim";
                break;
            }
            SignalSession& session = signal();
            std::optional<LsBytes> record;
            if (VeskDb* db = ports.liveDb()) {
                auto reading = db->open();
                RowSql sql(co_await std::move(reading));
                record = LsSessionStore(sql, session.ident(), session.prefix()).load(kPendingBackPair);
            }
            std::optional<LsBytes> identity;
            if (record) identity = session.lib().sessionInfo(*record).peerIdentity;
            if (!record || !identity || identity->empty()) {
                failed = "key";
                break;
            }
            if (env.senderXPub) {
                const std::optional<Bytes> fromEnv = xIdentity(lowered(*env.senderXPub));
                if (!fromEnv || !eqBytes(*fromEnv, lsSpan(*identity))) {
                    failed = "key";
                    break;
                }
            }
            const std::string keyHex = keyHexOf(lsSpan(*identity));
            if (ports.keyBlockedHere) {
                auto asking = ports.keyBlockedHere(keyHex);
                if (co_await std::move(asking)) {
                    bool live = false;
                    if (ports.keyBlockedLive) {
                        auto liveAsking = ports.keyBlockedLive(keyHex);
                        live = co_await std::move(liveAsking);
                    }
                    refused = live ? "blocked" : "decrypt";
                    break;
                }
            }
            std::optional<Bytes> bound;
            if (ports.boundIdentity) {
                auto binding = ports.boundIdentity(veskId);
                bound = co_await std::move(binding);
            }
            const bool differs = bound && !eqBytes(*bound, lsSpan(*identity));
            bool keepId = false;
            if (differs && wire::firstPowHolds(env) && ports.nameFree) {
                auto asking = ports.nameFree(veskId);
                keepId = co_await std::move(asking);
                if (keepId && ports.releaseName) {
                    auto releasing = ports.releaseName(veskId);
                    co_await std::move(releasing);
                }
            }
            bool unbind = differs && !keepId;
            if (!bound && ports.tombedArriving) {
                auto asking = ports.tombedArriving(veskId);
                unbind = co_await std::move(asking);
            }
            if (unbind) {
                veskId = unboundIdOf(lsSpan(*identity));
                std::optional<Bytes> other;
                if (ports.boundIdentity) {
                    auto binding = ports.boundIdentity(veskId);
                    other = co_await std::move(binding);
                }
                if (other && !eqBytes(*other, lsSpan(*identity))) {
                    failed = "bound";
                    break;
                }
            }
            std::optional<Bytes> seed;
            if (v4) {
                seed = inviteOpenerSeed(env, lsSpan(*identity), v4->inviteId);
                if (!seed) {
                    refused = "seed";
                    break;
                }
            }
            AlsoInTx also;
            if (seed) {
                const std::int64_t ident = v4->ident;
                const std::string peer = hexOfBytes(lsSpan(*identity));
                const Bytes pairSeed = *seed;
                also = [ident, peer, pairSeed](RowSql& sql) {
                    sql.exec("DELETE FROM pairs WHERE ident = ? AND peer = ? AND their_device = 1 AND my_device = 1",
                             {ident, peer});
                    putSeededPair(sql, ident, peer, pairSeed);
                };
            }
            auto keeping = keepOpenedSession(veskId, *record, std::move(also));
            co_await std::move(keeping);
            auto clearingAfter = dropPending();
            co_await std::move(clearingAfter);
            if (seed && ports.pairSeed) {
                auto handing = ports.pairSeed(static_cast<std::int32_t>(v4->ident), keyHex, toHex(*seed));
                const std::string taken = co_await std::move(handing);
                if (taken != "ok") ports.note("back-pair: seed not taken (" + taken + ")");
            }
            answer = Opened{std::move(env), std::move(veskId), std::move(*plain)};
        } while (false);
    } catch (const FirstRefused&) {
        failure = std::current_exception();
    } catch (const std::exception& error) {
        failure = std::current_exception();
        why = exceptionTypeName(error);
    } catch (...) {
        failure = std::current_exception();
    }
    if (answer) co_return answer;
    // The scratch address never keeps state after an opening.
    try {
        auto clearing = dropPending();
        co_await std::move(clearing);
    } catch (const std::exception&) {
    }
    if (refused) throw FirstRefused(*refused);
    if (failure) {
        // A refusal raised further down goes on unchanged, after the scratch is cleared.
        try {
            std::rethrow_exception(failure);
        } catch (const FirstRefused&) {
            throw;
        } catch (...) {
        }
        ports.note("back-pair error: " + why);
        failed = "open";
    }
    if (failed) noteFail(*failed);
    co_return std::nullopt;
}

QCoro::Task<bool> AppStatePairing::hiddenKeyDiffers(const std::string& veskId, const wire::UnwrappedMessage& env) {
    std::optional<std::string> xpub = ports.hiddenXPub(veskId);
    if (!xpub) {
        if (VeskDb* vault = ports.vaultDb()) {
            auto reading = vault->getContact(veskId);
            const std::optional<RowMap> row = co_await std::move(reading);
            if (row) xpub = rowTextOr(*row, "xpub");
        }
    }
    if (!xpub || xpub->empty()) co_return false;
    const std::optional<Bytes> held = xIdentity(lowered(*xpub));
    const std::optional<Bytes> sent = env.senderXPub ? xIdentity(lowered(*env.senderXPub)) : std::nullopt;
    co_return !sent || !held || !eqBytes(*held, *sent);
}

QCoro::Task<std::optional<std::string>> AppStatePairing::refileFirstContact(std::string veskId) {
    std::optional<std::string> answer;
    try {
        SignalSession& session = signal();
        VeskDb* db = ports.liveDb();
        if (!db) throw StateError("no database");
        std::optional<LsBytes> record;
        bool known = false;
        {
            auto opening = db->open();
            RowSql sql(co_await std::move(opening));
            known = LsIdentityStore(sql, session.ident(), session.prefix()).getIdentity(veskId).has_value();
            if (!known) record = LsSessionStore(sql, session.ident(), session.prefix()).load(veskId);
        }
        if (known) co_return veskId;
        if (!record) co_return std::nullopt;
        const std::optional<LsBytes> identity = session.lib().sessionInfo(*record).peerIdentity;
        if (!identity || identity->empty()) co_return std::nullopt;
        {
            auto opening = db->open();
            RowSql sql(co_await std::move(opening));
            LsSessionStore(sql, session.ident(), session.prefix()).remove(veskId);
        }
        const std::string newId = unboundIdOf(lsSpan(*identity));
        if (ports.boundIdentity) {
            auto binding = ports.boundIdentity(newId);
            const std::optional<Bytes> other = co_await std::move(binding);
            if (other && !eqBytes(*other, lsSpan(*identity))) co_return std::nullopt;
        }
        auto keeping = keepOpenedSession(newId, *record);
        co_await std::move(keeping);
        answer = newId;
    } catch (const std::exception& error) {
        ports.note("back-pair: not refiled (" + exceptionTypeName(error) + ")");
        co_return std::nullopt;
    }
    co_return answer;
}

QCoro::Task<bool> AppStatePairing::saidHeldHere(std::string id, VeskDb* db) {
    std::set<VeskDb*> dbs{ports.liveDb(), db};
    for (VeskDb* one : dbs) {
        if (!one) continue;
        auto reading = one->getContact(id);
        if (co_await std::move(reading)) co_return true;
        if (ports.tombedIn) {
            auto asking = ports.tombedIn(id, one);
            if (co_await std::move(asking)) co_return true;
        }
    }
    co_return false;
}

QCoro::Task<std::optional<BackPaired>> AppStatePairing::backPairOpened(FirstOpen& open, Reach reached) {
    const wire::UnwrappedMessage& env = open.env;
    if (ports.devCardClaim(open.veskId, env.senderXPub.value_or(""))) co_return std::nullopt;
    if (ports.afterClose) {
        auto waiting = ports.afterClose();
        co_await std::move(waiting);
    }
    if (!open.refiled && env.senderVeskId == open.veskId) {
        auto asking = hiddenKeyDiffers(open.veskId, env);
        if (co_await std::move(asking)) {
            auto refiling = refileFirstContact(open.veskId);
            const std::optional<std::string> moved = co_await std::move(refiling);
            if (!moved) co_return std::nullopt;
            open.veskId = *moved;
            open.refiled = true;
        }
    }
    const std::string peer = open.veskId;
    RouteTo route = ports.route(peer);
    VeskDb* db = ports.liveDb();
    if (route == RouteTo::vault) db = ports.vaultDb();
    if (!db) throw StateError("back-pair: no database");
    const bool counts = routeCounts(route);
    if (env.msgUid && counts) {
        auto looking = db->messageExists(*env.msgUid);
        const bool stored = co_await std::move(looking);
        bool gone = false;
        if (!stored) {
            auto asking = db->goneFrom(peer, *env.msgUid);
            gone = co_await std::move(asking);
        }
        if (stored || gone) {
            if (stored && ports.sendReceipt) {
                auto accepting = db->isAccepted(peer);
                if (co_await std::move(accepting)) {
                    auto sending = ports.sendReceipt(peer, *env.msgUid);
                    co_await std::move(sending);
                }
            }
            co_return BackPaired{peer, RouteTo::dropped};
        }
    }
    const std::string xpub = lowered(env.senderXPub.value_or(""));
    if (counts) {
        bool blocked = false;
        if (!xpub.empty() && ports.keyBlockedHere) {
            auto asking = ports.keyBlockedHere(xpub);
            blocked = co_await std::move(asking);
        }
        if (ports.notThem(peer) || blocked) co_return BackPaired{peer, RouteTo::dropped};
        if (!open.isNew) {
            auto reading = db->getContact(peer);
            open.isNew = !(co_await std::move(reading)).has_value();
        }
        auto upserting = db->upsertContact(peer, env.senderOnion.value_or(""), xpub, 0);
        co_await std::move(upserting);
        if (env.senderVeskId && *env.senderVeskId != peer) {
            auto asking = saidHeldHere(*env.senderVeskId, db);
            if (co_await std::move(asking)) {
                const Json finding{{"code", "other_key"}, {"who", *env.senderVeskId}};
                auto marking = db->setShield(peer, finding, Json::array({finding}));
                co_await std::move(marking);
            }
        }
    }
    std::map<std::string, std::string>* tags = ports.tagPeers();
    if (!open.tagLooked) {
        open.tagLooked = true;
        if (tags && !xpub.empty()) {
            auto it = tags->find(xpub);
            if (it != tags->end()) open.tagBefore = it->second;
        }
    }
    if (route != RouteTo::dropped && !xpub.empty()) {
        if (tags) (*tags)[xpub] = peer;
        ports.listen(peer, xpub, route == RouteTo::vault);
    }
    VeskDb* heldIn = nullptr;
    bool noProof = false;
    try {
        auto applying = ports.apply(peer, env, open.plain, reached);
        route = co_await std::move(applying);
    } catch (const arrival::HeldIn& held) {
        heldIn = held.db;
    } catch (const NoProof&) {
        noProof = true;
    }
    if (noProof) {
        ports.dropSession(peer);
        if (open.isNew.value_or(false)) {
            auto forgetting = db->forgetRequest(peer);
            co_await std::move(forgetting);
            if (tags && !xpub.empty()) {
                auto it = tags->find(xpub);
                if (it != tags->end() && it->second == peer) {
                    if (open.tagBefore) {
                        it->second = *open.tagBefore;
                    } else {
                        tags->erase(it);
                        ports.unlisten(xpub);
                    }
                }
            }
        }
        co_return BackPaired{peer, RouteTo::dropped};
    }
    if (heldIn && ports.hold) {
        auto holding = ports.hold(*heldIn, peer, open.plain, env);
        co_await std::move(holding);
    }
    if (routeCounts(route)) {
        if (ports.refreshContacts) {
            auto refreshing = ports.refreshContacts();
            co_await std::move(refreshing);
        }
        ports.notify();
        ports.forgetPeerFc(peer);
    }
    ports.note("back-pair: done for " + peer);
    co_return BackPaired{peer, route};
}

}  // namespace zenfa
