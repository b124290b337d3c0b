#include "app/chat/accept_acks.h"

#include <algorithm>

#include "app/db/vesk_db.h"
#include "app/session/completer.h"
#include "app/signal/signal_session.h"
#include "core/runtime/clock.h"

namespace zenfa {

namespace {
std::string ackError(const std::exception& e) { return typeid(e).name(); }
}  // namespace

std::int64_t AcceptAcks::pauseAfter(int n) { return std::min<std::int64_t>(45'000LL << std::min(n, 4), 600'000); }

AcceptAcks::AcceptAcks(AcceptAckPorts ports) : ports_(std::move(ports)) {}

AcceptAcks::~AcceptAcks() { *alive_ = false; }

std::int64_t AcceptAcks::nowMs() const { return ports_.now ? ports_.now() : Clock::current().nowMs(); }

int AcceptAcks::attemptsOf(const std::string& key) const {
    auto it = attempts_.find(key);
    return it == attempts_.end() ? 0 : it->second;
}

std::optional<std::int64_t> AcceptAcks::dueOf(const std::string& key) const {
    auto it = due_.find(key);
    if (it == due_.end()) return std::nullopt;
    return it->second;
}

QCoro::Task<> AcceptAcks::drain() {
    if (run_) {
        // The round that runs: wait for its end.
        const Completer running = *run_;
        co_await running;
        co_return;
    }
    run_ = Completer();
    Completer mine = *run_;
    auto alive = alive_;
    try {
        co_await round();
    } catch (...) {
    }
    if (*alive) run_.reset();
    mine.complete();
}

QCoro::Task<> AcceptAcks::round() {
    auto alive = alive_;
    std::vector<QCoro::Task<>> sends;
    const auto mayGo = [this] { return ports_.mayTry() && !ports_.quiet(); };
    for (VeskDb* db : ports_.databases()) {
        if (!db || !mayGo()) break;
        std::vector<std::string> peers;
        try {
            peers = co_await db->ackOwed();
        } catch (const std::exception& e) {
            ports_.note("accept ack: none read (" + ackError(e) + ")");
            continue;
        }
        if (!*alive) co_return;
        for (const std::string& peer : peers) {
            if (!mayGo()) break;
            if (ports_.ownerOf(peer) != db) continue;
            const std::string key = ports_.keyOf(db, peer);
            if (inFlight_.contains(key)) continue;
            if (auto due = dueOf(key); due && *due > nowMs()) continue;
            const int n = attemptsOf(key);
            if (n < kMaxSends) {
                attempts_[key] = n + 1;
                due_[key] = nowMs() + pauseAfter(n);
                sends.push_back(counted(db, peer, key, n));
            } else {
                sends.push_back(letGo(db, peer, key));
            }
        }
    }
    for (auto& s : sends) co_await std::move(s);
}

QCoro::Task<> AcceptAcks::counted(VeskDb* db, std::string peer, std::string key, int n) {
    auto alive = alive_;
    const std::optional<bool> sent = co_await sendAckOf(db, peer);
    if (!*alive || sent) co_return;
    // A held send does not count; it waits the long pause.
    attempts_[key] = n;
    due_[key] = nowMs() + kHeldPauseMs;
}

QCoro::Task<std::optional<bool>> AcceptAcks::sendAckOf(VeskDb* db, std::string peer) {
    const std::string key = ports_.keyOf(db, peer);
    if (!inFlight_.insert(key).second) co_return false;
    auto alive = alive_;
    std::optional<bool> answer = false;
    try {
        const bool owed = co_await db->isAckOwed(peer);
        if (!owed) {
            answer = true;
        } else {
            bool took = false;
            bool held = false;
            try {
                took = co_await ports_.wire(peer);
            } catch (const KeyHeld&) {
                held = true;
            } catch (const StartingAfresh&) {
                held = true;
            }
            if (held) answer = std::nullopt;
            else if (took) {
                co_await db->setAckOwed(peer, false);
                if (*alive) {
                    attempts_.erase(key);
                    due_.erase(key);
                }
                answer = true;
            }
        }
    } catch (const std::exception& e) {
        ports_.note("accept ack: " + ackError(e));
        answer = false;
    }
    if (*alive) inFlight_.erase(key);
    co_return answer;
}

QCoro::Task<> AcceptAcks::letGo(VeskDb* db, std::string peer, std::string key) {
    auto alive = alive_;
    try {
        co_await db->loseAck(peer);
    } catch (const std::exception& e) {
        ports_.note("accept ack: not let go (" + ackError(e) + ")");
    }
    if (!*alive) co_return;
    attempts_.erase(key);
    due_.erase(key);
    if (ports_.ownerOf(peer) == db) {
        ports_.bumpChatRev(peer);
        ports_.notify();
    }
}

QCoro::Task<> AcceptAcks::retryAck(std::string peer) {
    if (ports_.quiet()) co_return;
    VeskDb* db = ports_.ownerOf(peer);
    if (!db) co_return;
    auto alive = alive_;
    bool changed = false;
    try {
        changed = co_await db->retryAck(peer);
    } catch (const std::exception& e) {
        ports_.note("accept ack: not owed again (" + ackError(e) + ")");
        co_return;
    }
    if (!*alive || !changed) co_return;
    const std::string tail = "|" + peer;
    const auto ofPeer = [&](const auto& kv) {
        return kv.first.size() >= tail.size() && kv.first.compare(kv.first.size() - tail.size(), tail.size(), tail) == 0;
    };
    std::erase_if(attempts_, ofPeer);
    std::erase_if(due_, ofPeer);
    ports_.bumpChatRev(peer);
    ports_.notify();
    co_await drain();
}

}  // namespace zenfa
