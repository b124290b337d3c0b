#include "app/send/app_state_outbox.h"

#include <algorithm>
#include <coroutine>
#include <exception>

#include "app/db/vesk_db.h"
#include "app/engine/engine_ports.h"
#include "app/send/app_state_route.h"
#include "app/send/side_frames.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"
#include "core/wire/proof_of_work.h"

namespace zenfa {

namespace {
constexpr std::int64_t kRowSettleMs = 45'000;        // a first send may still be under way
constexpr std::int64_t kAnsweredLately = 59'999;     // a session answered this lately lets a young row go
constexpr std::int64_t kCardWaitMs = 600'000;        // a try while the card is awaited comes back no sooner
constexpr std::int64_t kRouteBackEvery = 59'999;     // route-back clears the back-off at most once a minute
constexpr Millis kPassWait{30'000};

std::string typeOf(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return exceptionTypeName(e);
    } catch (...) {
    }
    return "unknown";
}
}  // namespace

std::int64_t outboxWaitMs(std::int64_t triesBefore) {
    const std::int64_t doublings = std::clamp<std::int64_t>(triesBefore, 0, 4);
    return std::min<std::int64_t>(45'000LL << doublings, 600'000);
}

ShownChat& shownChat() {
    static ShownChat shown;
    return shown;
}

AppStateOutbox::AppStateOutbox(AppState& state)
    : state_(state), frames_(std::make_unique<SideFrames>(state, *this)) {
    wireDefaultPorts(ports_, state.io(), state.engine());
    // The side drains in their order; the owners of the other queues (held
    // replays, own frames and answers, group lanes, pairing acks, start-afresh
    // asks, device sends, owed notes) add theirs around these.
    SideFrames* frames = frames_.get();
    AppStateOutbox* self = this;
    ports_.drainMedia = [self](RowMap row, VeskDb* db) { return self->_redeliverMediaRow(std::move(row), db); };
    ports_.waitsForCard = [self](const std::string& peer) { return self->waitsForCard(peer); };
    ports_.askForMissingSlices = [self] { self->runAskPass(); };
    ports_.needRouteUp = [self] { self->catchup_.routeUp(self->now(), self->ports_.catchupState().second); };
    ports_.sideDrains = {{"replays", [self] { self->runReplays(); }},
                         {"edits", [frames] { frames->_drainEdits(); }},
                         {"pins", [frames] { frames->_drainPins(); }},
                         {"frames", [frames] { frames->_drainFrames(); }}};
}

AppStateOutbox::~AppStateOutbox() { *alive_ = false; }

QCoro::Task<> AppStateOutbox::runDrain() {
    try {
        co_await drainOutbox();
    } catch (const std::exception& e) {
        traceFailure("outbox", "pass not run", e);
    }
}

QCoro::Task<> AppStateOutbox::runReplays() {
    try {
        co_await _replayHeld();
    } catch (const std::exception& e) {
        traceFailure("outbox", "held replays not run", e);
    }
}

QCoro::Task<> AppStateOutbox::runAskPass() {
    try {
        co_await askForMissingSlices();
    } catch (const std::exception& e) {
        traceFailure("need", "asks not run", e);
    }
}

// ---- chat revisions and the chat on screen ----------------------------------

std::int64_t AppStateOutbox::chatRevOf(const std::string& chatId) const {
    auto it = chatRevs_.find(chatId);
    return it == chatRevs_.end() ? 0 : it->second;
}

void AppStateOutbox::chatChanged(const std::string& chatId) {
    _bumpChatRev(chatId);
    state_.notifyListeners();
}

void AppStateOutbox::claimChat(const std::string& chatId, const void* liveContainer) {
    ShownChat& shown = shownChat();
    if (shown.chat != chatId) trace("chat open");
    shown.chat = chatId;
    shown.container = liveContainer;
    chatFirst(chatId);
}

void AppStateOutbox::releaseChat(const std::string& chatId) {
    ShownChat& shown = shownChat();
    if (shown.chat != chatId) return;
    trace("chat closed");
    shown = ShownChat{};
    chatFirst(std::nullopt);
}

QCoro::Task<std::int64_t> AppStateOutbox::_helloGrind(std::string payload) {
    std::optional<std::int64_t> nonce = co_await wire::grindPowOnWorker(std::move(payload), 1);
    co_return nonce.value_or(0);
}

// ---- the everyday send hold -----------------------------------------------

bool AppStateOutbox::everydayHeld() const {
    return ports_.liveQuiet() || decoyHold || linkHold().sendHeld();
}

void AppStateOutbox::_resumeEveryday() {
    if (everydayHeld() || state_.wipeBegun) return;
    drainOutbox();
    ports_.askForMissingSlices();
    ports_.resumeOthers();
}

QCoro::Task<> AppStateOutbox::readDecoyMark() {
    struct Done {
        bool finished = false;
    };
    auto done = std::make_shared<Done>();
    auto alive = alive_;
    [](AppStateOutbox* self, std::shared_ptr<Done> d, std::shared_ptr<bool> live) -> QCoro::Task<> {
        try {
            co_await self->_readMark();
        } catch (const std::exception& e) {
            if (*live) traceFailure("decoy mark", "not read", e);
        }
        d->finished = true;
    }(this, done, alive);
    // Waits up to 10 s for the reader, in 100 ms steps.
    for (int i = 0; i < 100 && !done->finished; ++i) co_await sleepFor(Millis(100));
    if (!*alive || done->finished || markTaken || sessionChosen) co_return;
    const bool pins = co_await ports_.pinTableExists();
    if (!*alive) co_return;
    // Hold while a PIN table exists and the mark is not settled.
    if (!markTaken && !sessionChosen) decoyHold = pins;
}

QCoro::Task<> AppStateOutbox::_readMark() {
    auto alive = alive_;
    for (std::int64_t i = 1; *alive && !sessionChosen; ++i) {
        std::optional<bool> quiet;
        try {
            quiet = co_await ports_.readQuietFlag();
        } catch (const std::exception&) {
            quiet.reset();
        }
        if (!*alive) co_return;
        if (quiet) {
            bool pins = false;
            if (*quiet) pins = co_await ports_.pinTableExists();
            if (*alive) _takeMark(*quiet && pins);
            co_return;
        }
        if (!co_await ports_.pinTableExists()) {
            if (*alive) _takeMark(false);
            co_return;
        }
        co_await sleepFor(Millis(2'000 * std::min<std::int64_t>(i, 30)));
    }
}

void AppStateOutbox::_takeMark(bool value) {
    if (sessionChosen) return;
    markTaken = true;
    const bool was = decoyHold;
    decoyHold = value;
    ports_.refreshTransfers();
    if (was && !value) _resumeEveryday();
}

// ---- counts --------------------------------------------------------------

struct AppStateOutbox::Counted {
    std::set<std::string> held;
    OutboxQueue q, vq;
    RowList rows, vRows;
    VeskDb* v = nullptr;
};

QCoro::Task<OutboxQueue> AppStateOutbox::_queueOf(const RowList& rows, VeskDb* db) {
    OutboxQueue queue;
    queue.total = static_cast<std::int64_t>(rows.size());
    for (const RowMap& row : rows) {
        const std::string peer = rowTextOr(row, "peer_id");
        if (peer.empty()) continue;
        ++queue.perChat[peer];
        if (!rowTextOr(row, "group_id").empty()) continue;
        auto known = queue.backPaired.find(peer);
        if (known == queue.backPaired.end()) {
            bool paired = false;
            if (db) paired = co_await db->isBackPaired(peer);
            known = queue.backPaired.emplace(peer, paired).first;
        }
        if (!known->second) ++queue.unpaired;
    }
    co_return queue;
}

QCoro::Task<AppStateOutbox::Counted> AppStateOutbox::_countOutbox() {
    Counted c;
    VeskDb* live = ports_.liveDb();
    try {
        c.held = co_await ports_.heldOf(live);
    } catch (const std::exception&) {
        c.held.clear();  // key-held peers that cannot be read count as none
    }
    if (live) {
        // A failure here ends the pass before anything is sent.
        c.rows = co_await live->unsentOutbox(c.held);
        c.q = co_await _queueOf(c.rows, live);
    }
    VeskDb* vault = ports_.vaultDb();
    if (vault && vault != live) {
        try {
            std::set<std::string> vaultHeld;
            try {
                vaultHeld = co_await ports_.heldOf(vault);
            } catch (const std::exception&) {
                vaultHeld.clear();
            }
            c.held.insert(vaultHeld.begin(), vaultHeld.end());
            c.vRows = co_await vault->unsentOutbox(vaultHeld);
            c.vq = co_await _queueOf(c.vRows, vault);
            c.v = vault;
        } catch (const std::exception&) {
            c.vRows.clear();
            c.vq = OutboxQueue{};
            c.v = nullptr;
        }
        // The vault may have closed while the rows were read.
        if (ports_.vaultDb() != vault) {
            c.vRows.clear();
            c.vq = OutboxQueue{};
            c.v = nullptr;
        }
    }
    if (!c.q.same(liveQueue_) || !c.vq.same(vaultQueue_)) {
        liveQueue_ = c.q;
        vaultQueue_ = c.vq;
        state_.notifyListeners();
    } else {
        liveQueue_.backPaired = c.q.backPaired;
        vaultQueue_.backPaired = c.vq.backPaired;
    }
    co_return c;
}

std::int64_t AppStateOutbox::queued() const {
    if (ports_.liveQuiet()) return 0;
    return liveQueue_.total + vaultQueue_.total;
}

std::int64_t AppStateOutbox::parkedQueued() const {
    if (ports_.liveQuiet()) return 0;
    return liveQueue_.unpaired + vaultQueue_.unpaired;
}

std::int64_t AppStateOutbox::queuedFor(const std::string& chatId) const {
    if (ports_.liveQuiet()) return 0;
    auto of = [&](const OutboxQueue& q) {
        auto it = q.perChat.find(chatId);
        return it == q.perChat.end() ? 0 : it->second;
    };
    return of(liveQueue_) + of(vaultQueue_);
}

// ---- one pass --------------------------------------------------------------

// The attempts of one pass: when the last one ends, the touched chats are
// bumped once and a waiting pass goes on.
struct AppStateOutbox::PassEnd {
    int left = 0;
    bool allStarted = false;
    bool finished = false;
    std::set<std::string> peers;
    std::coroutine_handle<> waiter;
    Clock::TimerId timer = 0;
    std::function<void(const std::set<std::string>&)> onAllEnded;

    void ended() {
        --left;
        settleIfDone();
    }
    void settleIfDone() {
        if (!allStarted || left > 0 || finished) return;
        finished = true;
        if (onAllEnded) std::exchange(onAllEnded, nullptr)(peers);
        if (timer) Clock::current().cancel(std::exchange(timer, 0));
        if (waiter) std::exchange(waiter, nullptr).resume();
    }
};

namespace {
// Resumes when the pass's attempts have all ended, or after 30 s. It holds a
// plain pointer (the pass keeps the record alive while it waits): g++ 12 may
// destroy temporaries of a co_await expression twice.
template <typename End>
struct PassAwait {
    End* end;
    bool await_ready() const { return end->finished; }
    void await_suspend(std::coroutine_handle<> h) {
        end->waiter = h;
        End* e = end;
        end->timer = Clock::current().schedule(kPassWait, [e] {
            e->timer = 0;
            if (e->waiter) std::exchange(e->waiter, nullptr).resume();
        });
    }
    void await_resume() const {}
};
}  // namespace

QCoro::Task<> AppStateOutbox::drainOutbox(bool wait) {
    auto alive = alive_;
    Counted c = co_await _countOutbox();
    if (!*alive) co_return;
    if (!state_.transport().linkUp()) {
        routeSeen = false;
        co_return;
    }
    routeSeen = true;
    ports_.hellosOwed();
    if (everydayHeld()) co_return;
    for (auto& [name, start] : ports_.sideDrains) {
        try {
            if (start) start();
        } catch (const std::exception& e) {
            traceFailure("outbox", name + " not started", e);
        }
    }
    if (c.rows.empty() && c.vRows.empty()) {
        if (!tries_.empty()) {
            tries_.clear();
            nextAt_.clear();
            peerOf_.clear();
        }
        co_return;
    }
    // Back-off is kept only for rows still queued.
    std::set<std::string> queuedIds;
    for (const RowList* list : {&c.rows, &c.vRows})
        for (const RowMap& row : *list)
            if (auto uid = rowText(row, "msg_uid")) queuedIds.insert(*uid);
    for (auto* map : {&tries_, &nextAt_})
        std::erase_if(*map, [&](const auto& kv) { return !queuedIds.contains(kv.first); });
    std::erase_if(peerOf_, [&](const auto& kv) { return !queuedIds.contains(kv.first); });

    std::map<std::string, bool> blockCache;
    auto end = std::make_shared<PassEnd>();
    end->onAllEnded = [this, alive](const std::set<std::string>& peers) {
        if (!*alive || peers.empty()) return;
        for (const auto& peer : peers) _bumpChatRev(peer);
        state_.notifyListeners();
    };
    bool stop = false, started = false;
    for (int side = 0; side < 2 && !stop; ++side) {
        const RowList& rows = side == 0 ? c.rows : c.vRows;
        VeskDb* db = side == 0 ? ports_.liveDb() : c.v;
        for (const RowMap& row : rows) {
            if (!*alive) co_return;
            const std::optional<std::string> uid = rowText(row, "msg_uid");
            if (!uid || uid->empty()) continue;
            if (sending(*uid) || ports_.mediaInFlight(*uid)) continue;
            // The hold can start while the pass waits: asked again before every row.
            if (everydayHeld()) {
                stop = true;
                break;
            }
            const std::string peer = rowTextOr(row, "peer_id");
            const bool oneToOne = !peer.empty() && rowTextOr(row, "group_id").empty();
            if (oneToOne) {
                auto cached = blockCache.find(peer);
                if (cached == blockCache.end()) {
                    bool blocked = false;
                    try {
                        blocked = co_await ports_.blockedAnywhere(peer);
                    } catch (const std::exception&) {
                        blocked = false;
                    }
                    if (!*alive) co_return;
                    cached = blockCache.emplace(peer, blocked).first;
                }
                if (cached->second) {
                    try {
                        bool blockedHere = false;
                        if (db) blockedHere = co_await db->isBlocked(peer);
                        if (blockedHere) {
                            co_await db->holdBack(*uid);
                            if (*alive) _bumpChatRev(peer);
                        }
                    } catch (const std::exception& e) {
                        trace("outbox: blocked row not held back (" + exceptionTypeName(e) + ")");
                    }
                    continue;
                }
            }
            if (c.held.contains(peer)) continue;
            if (oneToOne && ports_.linkedToPhone() && ports_.answersViaPhone(peer)) continue;
            const std::int64_t t = now();
            if (t - rowInt(row, "sent_at") < kRowSettleMs) {
                std::optional<std::int64_t> answered = peer.empty() ? std::nullopt : ports_.answeredAt(peer);
                const bool lately = answered && *answered <= t && t - *answered <= kAnsweredLately;
                if (!lately) continue;
            }
            if (auto due = nextAt_.find(*uid); due != nextAt_.end() && t < due->second) continue;
            if (!claimSend(*uid)) continue;
            const std::int64_t n = tries_.contains(*uid) ? tries_[*uid] : 0;
            nextAt_[*uid] = t + outboxWaitMs(n);
            tries_[*uid] = n + 1;
            peerOf_[*uid] = peer;
            if (oneToOne) end->peers.insert(peer);
            ++end->left;
            started = true;
            attempt(row, db, *uid, n, t, end);
        }
    }
    end->allStarted = true;
    if (!started) {
        end->onAllEnded = nullptr;
        co_return;
    }
    end->settleIfDone();
    if (wait) co_await PassAwait<PassEnd>{end.get()};
}

QCoro::Task<> AppStateOutbox::attempt(RowMap row, VeskDb* db, std::string uid, std::int64_t triesBefore,
                                      std::int64_t passNow, std::shared_ptr<PassEnd> end) {
    auto alive = alive_;
    ++attempts_;
    std::exception_ptr failure;
    try {
        co_await _drainOne(row, db);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) trace("outbox: " + typeOf(failure));
    if (*alive) {
        const std::string peer = rowTextOr(row, "peer_id");
        if (!peer.empty() && ports_.waitsForCard(peer)) {
            std::int64_t due = 0;
            try {
                due = (co_await ports_.askDueAt(peer)).value_or(0);
            } catch (const std::exception& e) {
                trace("outbox: ask time not read (" + exceptionTypeName(e) + ")");
            }
            if (*alive && ports_.waitsForCard(peer)) {
                // A try while the card is awaited does not count.
                tries_[uid] = triesBefore;
                nextAt_[uid] = std::max(passNow + kCardWaitMs, due);
            }
        }
        if (*alive) {
            releaseSend(uid);
            --attempts_;
        }
    }
    end->ended();
}

// ---- timers, route back and flush ------------------------------------------

void AppStateOutbox::startOutboxDrain() {
    outboxTimer_ = std::make_unique<Timer>();
    outboxTimer_->start(Millis(20'000), true, [this] { tick20(); });
    sliceAskTimer_.reset();
    _needRouteUp();
    sliceAskTimer_ = std::make_unique<Timer>();
    sliceAskTimer_->start(Millis(15'000), true, [this] { tick15(); });
}

void AppStateOutbox::tick20() {
    if (state_.wipeBegun) return;
    runDrain();
    ports_.tickUpkeep();
}

void AppStateOutbox::tick15() {
    if (state_.wipeBegun) return;
    ports_.askForMissingSlices();
}

void AppStateOutbox::forgetBackOff() {
    tries_.clear();
    nextAt_.clear();
}

void AppStateOutbox::outboxRouteBack() {
    if (state_.wipeBegun) return;
    if (!state_.transport().linkUp()) {
        routeSeen = false;
        return;
    }
    const std::int64_t t = now();
    if (!routeBackAt_ || t - *routeBackAt_ > kRouteBackEvery || *routeBackAt_ > t) {
        routeBackAt_ = t;
        std::erase_if(nextAt_, [&](const auto& kv) {
            auto peer = peerOf_.find(kv.first);
            return peer == peerOf_.end() || !ports_.waitsForCard(peer->second);
        });
    }
    routeBackPass();
}

QCoro::Task<> AppStateOutbox::routeBackPass() {
    try {
        co_await drainOutbox();
    } catch (const std::exception& e) {
        trace("outbox: route back (" + exceptionTypeName(e) + ")");
    }
}

QCoro::Task<> AppStateOutbox::flushOutboxNow() {
    if (flushing_) co_return;
    auto alive = alive_;
    flushing_ = true;
    state_.notifyListeners();
    std::exception_ptr failure;
    try {
        nextAt_.clear();
        tries_.clear();
        ports_.clearAckRetries();
        co_await drainOutbox(true);
        if (*alive) co_await _countOutbox();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    flushing_ = false;
    state_.notifyListeners();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zenfa

namespace zenfa {

// Made on first use, so the state's own start-up order is untouched.
AppStateOutbox& AppState::outbox() {
    if (!outbox_) outbox_ = std::make_shared<AppStateOutbox>(*this);
    return *outbox_;
}

}  // namespace zenfa
