#include "app/contacts/contact_requests.h"

#include <sodium.h>

#include "app/contacts/contact_seal.h"
#include "app/db/vesk_db.h"
#include "app/session/completer.h"
#include "core/runtime/trace.h"
#include "core/util/encoding.h"

namespace zenfa {

struct LetInRun {
    Completer done;
    std::exception_ptr error;
};

namespace {

std::string requestsDigest(const std::string& text) {
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return toHex(std::span<const std::uint8_t>(digest, sizeof digest));
}

}  // namespace

void ContactRequests::noteOf(const std::string& text) const {
    if (ports.note)
        ports.note(text);
    else
        trace(text);
}

QCoro::Task<void> ContactRequests::afterAccept(std::string peer) {
    if (ports.quiet()) {
        if (ports.oweAck) {
            auto owing = ports.oweAck(peer);
            co_await std::move(owing);
        }
        if (ports.refreshContacts) {
            auto refreshing = ports.refreshContacts();
            co_await std::move(refreshing);
        }
        co_return;
    }
    trace("request accepted");
    steps_.clear();
    auto step = [this](const std::string& label) {
        steps_.push_back(label);
        trace("accept: " + label);
    };
    if (ports.answerHello) {
        try {
            auto answering = ports.answerHello(peer);
            co_await std::move(answering);
        } catch (const std::exception& error) {
            trace("hello answer failed: " + exceptionTypeName(error));
            noteOf("hello: not answered (" + exceptionTypeName(error) + ")");
        }
    }
    step("hello answered");
    // Listening and the acknowledgement run on without being waited for.
    using Start = std::function<QCoro::Task<void>(std::string)>;
    auto detached = [](Start work, std::string who, std::function<void()> after) -> QCoro::Task<void> {
        try {
            auto running = work(who);
            co_await std::move(running);
        } catch (const std::exception& error) {
            trace(failureNote("accept", "a step", error));
        }
        after();
    };
    if (ports.subscribePeer) detached(ports.subscribePeer, peer, [step] { step("listening"); });
    if (ports.ackOnAccept) detached(ports.ackOnAccept, peer, [step] { step("ack sent"); });

    auto marking = relayLeft(peer, "mark");
    co_await std::move(marking);
    step("relay marked");

    auto count = std::make_shared<std::size_t>(0);
    auto heldOf = ports.heldOf;
    auto forgetHeld = ports.forgetHeld;
    auto letting = letHeldIn(
        peer,
        [heldOf, peer, count]() -> QCoro::Task<std::vector<HeldCipher>> {
            if (!heldOf) co_return std::vector<HeldCipher>{};
            auto reading = heldOf(peer);
            auto rows = co_await std::move(reading);
            *count = rows.size();
            co_return rows;
        },
        [forgetHeld, peer](std::int64_t id) -> QCoro::Task<void> {
            if (!forgetHeld) co_return;
            auto forgetting = forgetHeld(peer, id);
            co_await std::move(forgetting);
        });
    co_await std::move(letting);
    step("held let in (" + std::to_string(*count) + ")");

    auto freeing = relayLeft(peer, "free");
    co_await std::move(freeing);
    step("relay freed");

    ports.bumpChatRev(peer);
    if (ports.refreshContacts) {
        auto refreshing = ports.refreshContacts();
        co_await std::move(refreshing);
    }
    ports.notify();
    step("list read");
    ports.photoSweep();
    step("photos swept");
}

QCoro::Task<void> ContactRequests::letHeldIn(std::string peer,
                                             std::function<QCoro::Task<std::vector<HeldCipher>>()> source,
                                             std::function<QCoro::Task<void>(std::int64_t id)> forget,
                                             std::function<bool()> still) {
    std::shared_ptr<LetInRun> before;
    if (auto it = heldLetIns_.find(peer); it != heldLetIns_.end()) before = it->second;
    auto run = std::make_shared<LetInRun>();
    heldLetIns_[peer] = run;
    letIn(peer, before, std::move(source), std::move(forget), std::move(still));
    co_await run->done;
    if (run->error) std::rethrow_exception(run->error);
}

QCoro::Task<void> ContactRequests::letIn(std::string peer, std::shared_ptr<LetInRun> before,
                                         std::function<QCoro::Task<std::vector<HeldCipher>>()> source,
                                         std::function<QCoro::Task<void>(std::int64_t id)> forget,
                                         std::function<bool()> still) {
    auto run = heldLetIns_[peer];
    // Let-ins of one peer never overlap; an earlier one's failure is its own.
    if (before) co_await before->done;
    try {
        auto reading = source();
        const std::vector<HeldCipher> rows = co_await std::move(reading);
        for (const auto& row : rows) {
            if (still && !still()) break;
            try {
                std::optional<std::string> envelope;
                const bool opened = !row.cipher.starts_with("wire:");
                if (!opened) {
                    envelope = row.cipher.substr(5);
                } else {
                    auto opening = seal_.signalDecrypt(peer, row.cipher, false);
                    envelope = co_await std::move(opening);
                }
                if (envelope) {
                    if (ports.fileArrival) {
                        auto filing = ports.fileArrival(peer, wire::unwrapMessage(*envelope), *envelope, row.at);
                        co_await std::move(filing);
                    }
                    if (opened) {
                        if (VeskDb* everyday = ports.everydayDb()) {
                            auto marking = everyday->markSeen(requestsDigest(row.cipher));
                            co_await std::move(marking);
                        }
                    }
                }
                auto forgetting = forget(row.id);
                co_await std::move(forgetting);
            } catch (const std::exception& error) {
                noteOf("held: could not open one for " + peer + " (" + error.what() + ")");
            }
        }
    } catch (...) {
        run->error = std::current_exception();
    }
    if (auto it = heldLetIns_.find(peer); it != heldLetIns_.end() && it->second == run) heldLetIns_.erase(it);
    run->done.complete();
}

QCoro::Task<void> ContactRequests::letHeldIn(VeskDb* db) {
    auto stillOpen = [this, db] {
        return !ports.wipeBegun() && db && (db == ports.everydayDb() || db == ports.vaultDb());
    };
    if (!stillOpen()) co_return;
    const bool vaultSide = db != ports.everydayDb();
    bool any = false;
    try {
        auto reading = db->heldOfAccepted();
        const std::vector<std::string> peers = co_await std::move(reading);
        for (const auto& peer : peers) {
            if (!stillOpen()) break;
            if (vaultSide && !ports.vaultTakes(peer)) continue;
            auto marking = relayLeft(peer, "mark");
            co_await std::move(marking);
            auto letting = letHeldIn(
                peer,
                [db, peer]() -> QCoro::Task<std::vector<HeldCipher>> {
                    auto rows = db->heldOf(peer);
                    co_return co_await std::move(rows);
                },
                [db](std::int64_t id) -> QCoro::Task<void> {
                    auto forgetting = db->forgetHeld(id);
                    co_await std::move(forgetting);
                },
                stillOpen);
            co_await std::move(letting);
            ports.bumpChatRev(peer);
            any = true;
        }
        if (any && ports.refreshContacts) {
            auto refreshing = ports.refreshContacts();
            co_await std::move(refreshing);
        }
        if (vaultSide && stillOpen()) {
            auto marking = markHeldOf(db);
            co_await std::move(marking);
        }
    } catch (const std::exception& error) {
        noteOf(std::string("held: left for the next time (") + error.what() + ")");
    }
    if (any) ports.notify();
}

QCoro::Task<void> ContactRequests::markHeldOf(VeskDb* db) {
    if (ports.quiet() || !db || !ports.markHeld) co_return;
    auto reading = db->contacts();
    const RowList rows = co_await std::move(reading);
    std::set<std::pair<std::int32_t, std::string>> pairs;
    for (const auto& row : rows) {
        if (rowInt(row, "accepted") != 1) continue;
        const std::string peer = rowTextOr(row, "vesk_id");
        auto keying = xPubFor(peer, rowText(row, "xpub"));
        auto key = co_await std::move(keying);
        if (key) pairs.emplace(static_cast<std::int32_t>(seal_.identOfPeer(peer)), *key);
    }
    if (pairs.empty()) co_return;
    auto telling = ports.markHeld(VeskEngine::IdentPeers(pairs.begin(), pairs.end()));
    co_await std::move(telling);
}

QCoro::Task<void> ContactRequests::markHeldAtStart() {
    try {
        auto marking = markHeldOf(ports.everydayDb());
        co_await std::move(marking);
    } catch (const std::exception& error) {
        noteOf("held: not marked (" + exceptionTypeName(error) + ")");
    }
}

QCoro::Task<void> ContactRequests::declineRequest(std::string peer) {
    const bool quiet = ports.quiet();
    std::set<std::string> tags;
    if (!quiet && ports.notifTagsOf) {
        try {
            auto reading = ports.notifTagsOf(peer);
            tags = co_await std::move(reading);
        } catch (const std::exception& error) {
            noteOf("decline: tags not read (" + exceptionTypeName(error) + ")");
        }
    }
    if (ports.declineInDb) {
        auto declining = ports.declineInDb(peer);
        co_await std::move(declining);
    }
    if (!quiet && ports.clearNotifications) {
        auto clearing = ports.clearNotifications(peer, tags);
        co_await std::move(clearing);
    }
}

bool ContactRequests::hiddenWhileShut(const std::string& peer) const {
    return ports.vaultDb() == nullptr && ports.vaultCard(peer).has_value();
}

QCoro::Task<std::optional<PeerReach>> ContactRequests::reach(std::string peer) {
    for (VeskDb* db : {ports.everydayDb(), ports.vaultDb()}) {
        if (!db) continue;
        auto reading = db->getContact(peer);
        auto row = co_await std::move(reading);
        if (!row) continue;
        PeerReach out;
        const std::string bundle = rowTextOr(*row, "peer_bundle");
        if (!rowIsNull(*row, "peer_bundle")) out.bundle = bundle;
        out.db = db;
        out.onion = rowTextOr(*row, "onion");
        out.xPub = rowTextOr(*row, "xpub");
        auto paired = db->isBackPaired(peer);
        out.backPaired = co_await std::move(paired);
        co_return out;
    }
    if (auto card = ports.vaultCard(peer)) {
        card->bundle.reset();
        card->db = nullptr;
        co_return card;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> ContactRequests::xPubFor(std::string peer, std::optional<std::string> xpub) {
    if (xpub && !xpub->empty()) co_return xpub;
    if (!ports.signalOpen()) co_return std::nullopt;
    auto reading = seal_.peerXPubOf(peer);
    auto key = co_await std::move(reading);
    if (!key || key->empty()) co_return std::nullopt;
    co_return key;
}

QCoro::Task<void> ContactRequests::relayLeft(std::string peer, std::string mode) {
    if (ports.quiet() || !ports.letHeld) co_return;
    try {
        auto reaching = reach(peer);
        auto reached = co_await std::move(reaching);
        auto keying = xPubFor(peer, reached ? std::optional<std::string>(reached->xPub) : std::nullopt);
        auto key = co_await std::move(keying);
        if (!key) co_return;
        auto telling = ports.letHeld(static_cast<std::int32_t>(seal_.identOfPeer(peer)), *key, mode);
        co_await std::move(telling);
    } catch (const std::exception& error) {
        noteOf("held: the relay not told (" + exceptionTypeName(error) + ")");
    }
}

}  // namespace zenfa
