// Which relay keys the engine listens on, and the map from relay key to peer
// that tells the relay pass who sent a frame.
#include "app/contacts/stranger_gate.h"
#include "app/db/rows/identity_rows.h"
#include "app/db/rows/row_sql.h"
#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/app_folders.h"
#include "app/lock/within.h"
#include "app/receive/capture_sweep.h"
#include "app/receive/app_state_receive.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"
#include "core/store/key_store.h"
#include "core/util/encoding.h"
#include "core/util/json.h"

namespace zenfa {

namespace {

constexpr Millis kFirstPassLate{2000}, kAfterFrame{300}, kAgainAfter{30'000};

}  // namespace

VeskEngine& AppStateReceive::engineForListen() const { return listenEngine ? *listenEngine : state_.engine(); }

void AppStateReceive::listenAtStart() {
    if (listenStarted) return;
    listenStarted = true;
    listenLate_.start(kFirstPassLate, false, [this] {
        if (!listened && !listenSoon_.isActive()) return frameDrawn();
        listenSoon_.stop();
        if (!listened) runDetached(listenNow());
    });
}

void AppStateReceive::frameDrawn() {
    if (!listenStarted || listened || listenSoon_.isActive()) return;
    listenSoon_.start(kAfterFrame, false, [this] {
        listenLate_.stop();
        if (!listened) runDetached(listenNow());
    });
}

QCoro::Task<void> AppStateReceive::listenNow() {
    if (hooks.beforeListen) {
        try {
            co_await hooks.beforeListen();
        } catch (const std::exception& e) {
            trace("listen: first chats not read (" + exceptionTypeName(e) + ")");
        }
    }
    // Once per start, beside the rest of the pass: what earlier runs left.
    if (!sweptLeftovers_) {
        sweptLeftovers_ = true;
        const AppFolders folders = appFolders();
        runDetached(sweepCaptures({folders.support, folders.temp, hooks.shareFacilityFolder(), hooks.sweepPickers}));
    }
    if (!hooks.quiet()) {
        try {
            RowList contacts = co_await live().contacts();
            co_await firstChats(std::move(contacts));
        } catch (const std::exception& e) {
            trace("listen: first chats not read (" + exceptionTypeName(e) + ")");
        }
    }
    co_await pushPairSeeds();
    Listened pass;
    try {
        pass = co_await listenKnown(true);
    } catch (const std::exception& e) {
        trace(std::string("contacts: boot subscribe failed: ") + e.what());
        pass = {{}, true};
    }
    if (pass.shortPass) listenAgainLater(pass.keys);
    listened = true;
}

QCoro::Task<void> AppStateReceive::pushPairSeeds() {
    const ReceiveDbs d = dbs();
    for (VeskDb* db : {d.live, d.vault == d.live ? nullptr : d.vault}) {
        if (!db) continue;
        try {
            std::vector<SeededPair> pairs;
            {
                auto opening = db->open();
                RowSql sql(co_await std::move(opening));
                pairs = seededPairs(sql);
            }
            // The seeds are zero-filled when `pairs` goes, however this ends
            // (their bytes free themselves that way).
            for (const SeededPair& pair : pairs) {
                auto handing = engineForListen().pairSeed(static_cast<std::int32_t>(pair.ident), pair.peer.substr(2),
                                                          toHex(lsSpan(pair.seed)));
                const std::string answer = co_await std::move(handing);
                if (answer != "ok") trace("pairs: a seed not taken (" + answer + ")");
            }
        } catch (const std::exception& e) {
            trace("pairs: seeds not read (" + exceptionTypeName(e) + ")");
        }
    }
}

void AppStateReceive::listenAgainLater(std::set<std::string> skip) {
    listenAgain_.start(kAgainAfter, false, [this, skip] {
        if (hooks.wipeBegun()) return;
        auto again = [](AppStateReceive* self, std::set<std::string> keys) -> QCoro::Task<void> {
            try {
                const Listened pass = co_await self->listenKnown(true, keys);
                if (pass.shortPass) self->listenShort = true;
                trace(std::string("contacts: listened again") + (pass.shortPass ? ", still short" : ""));
            } catch (const std::exception& e) {
                self->listenShort = true;
                trace(std::string("contacts: listen again failed: ") + e.what());
            }
        };
        runDetached(again(this, skip));
    });
}

QCoro::Task<AppStateReceive::Listened> AppStateReceive::listenKnown(bool cache, std::set<std::string> skip) {
    VeskDb& db = live();
    const RowList contacts = co_await db.contacts();
    const RowList vouched = co_await db.vouchedPending();
    RowList requests = co_await db.pendingRequests();
    for (auto& row : co_await db.parkedRequests()) requests.push_back(std::move(row));
    RowList blocked;
    for (auto& row : co_await db.blockedRows(Clock::current().nowMs()))
        if (rowInt(row, "listen") == 1) blocked.push_back(std::move(row));
    const RowList rows = bootSubscribeRows(contacts, blocked, requests, vouched);
    co_await pinFirst(rows);

    Listened pass;
    std::map<std::string, std::string> takenBy, remembered;
    SignalSession& layer = hooks.signal ? *hooks.signal : SignalSession::global();
    for (const auto& row : rows) {
        const std::string id = rowTextOr(row, "vesk_id");
        if (id.empty()) continue;
        std::exception_ptr error;
        try {
            std::string key = rowTextOr(row, "xpub");
            if (key.empty()) {
                if (!layer.bootstrapped()) pass.shortPass = true;
                key = (co_await layer.peerXPubHex(id)).value_or("");
                if (!key.empty()) {
                    try {
                        co_await db.setContactXPub(id, key);
                    } catch (const std::exception& e) {
                        trace("listen: key not kept on the row (" + exceptionTypeName(e) + ")");
                    }
                }
            }
            if (key.empty()) continue;
            if (rowInt(row, "blocked") == 1) {
                auto owner = peerOfKey.find(key);
                if (owner != peerOfKey.end() && owner->second != id) continue;
            }
            if (auto taken = takenBy.find(key); taken != takenBy.end() && taken->second != id) continue;
            if (rowInt(row, "accepted") == 1) takenBy[key] = id;
            peerOfKey[key] = id;
            if (!skip.contains(key) && !hooks.linkedRole()) listen(hooks.identOfPeer(id), key);
            remembered[key] = id;
            pass.keys.insert(key);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            trace("listen: one not listened for (" + exceptionTypeName(error) + ")");
            pass.shortPass = true;
        }
    }
    for (const auto& [key, peer] : hooks.listenFor()) {
        try {
            peerOfKey[key] = peer;
            if (!skip.contains(key)) {
                hiddenKeys.insert(key);
                engineForListen().nostrSubscribeHiddenBg(hooks.identOfPeer(peer), key, false);
            }
            pass.keys.insert(key);
        } catch (const std::exception& e) {
            trace("listen: a hidden one not listened for (" + exceptionTypeName(e) + ")");
            pass.shortPass = true;
        }
    }
    if (cache) {
        try {
            Json map = Json::object();
            for (const auto& [key, peer] : remembered) map[key] = peer;
            keyStore().write("xpub_cache", dumpJson(map));
        } catch (const std::exception& e) {
            trace(std::string("xpub cache write: ") + e.what());
        }
    }
    co_return pass;
}

void AppStateReceive::listen(std::int32_t identity, const std::string& key, bool fresh, std::optional<bool> hidden) {
    const bool hide = hidden ? *hidden : (hooks.hidesKey(key) || hiddenKeys.contains(key));
    VeskEngine& engine = engineForListen();
    if (hide) {
        hiddenKeys.insert(key);
        engine.nostrSubscribeHiddenBg(identity, key, fresh);
    } else {
        hiddenKeys.erase(key);
        engine.nostrSubscribeBg(identity, key, fresh);
    }
}

void AppStateReceive::relistenMoved(const std::set<std::string>& out) {
    try {
        for (const auto& [key, peer] : hooks.listenFor())
            if (!hiddenKeys.contains(key)) listen(hooks.identOfPeer(peer), key);
        const std::set<std::string> hidden = hiddenKeys;
        for (const auto& key : hidden) {
            if (hooks.hidesKey(key) || !out.contains(key)) continue;
            hiddenKeys.erase(key);
            if (auto peer = peerOfKey.find(key); peer != peerOfKey.end())
                engineForListen().nostrSubscribeBg(hooks.identOfPeer(peer->second), key, false);
        }
    } catch (const std::exception& e) {
        trace("listen: moved chats not listened again (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<void> AppStateReceive::unlistenOldBlocks() {
    if (hooks.quiet()) co_return;
    try {
        std::set<std::string> quietBlocks;
        for (const auto& row : co_await live().blockedRows(Clock::current().nowMs()))
            if (rowInt(row, "listen") != 1) quietBlocks.insert(rowTextOr(row, "vesk_id"));
        const auto hidden = hooks.listenFor();
        const auto keys = peerOfKey;
        for (const auto& [key, peer] : keys) {
            bool stop = false;
            if (hooks.vaultKeeps(peer)) {
                auto listened = hidden.find(key);
                stop = quietBlocks.contains(peer) && (listened == hidden.end() || listened->second != peer);
            } else {
                stop = quietBlocks.contains(peer);
            }
            if (!stop) continue;
            peerOfKey.erase(key);
            engineForListen().nostrUnsubscribeBg(hooks.identOfPeer(peer), key);
        }
    } catch (const std::exception& e) {
        trace(std::string("old blocks: still listened on (") + e.what() + ")");
    }
}

QCoro::Task<bool> AppStateReceive::listenedFirst(Millis wait) {
    if (!listenStarted) co_return listened;
    const std::int64_t until = Clock::current().steadyMs() + wait.count();
    while (!listened && Clock::current().steadyMs() < until) co_await sleepFor(Millis(100));
    co_return listened;
}

}  // namespace zenfa
