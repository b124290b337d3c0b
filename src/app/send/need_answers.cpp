// Answers to a contact's new session, the small opener that lets a pending
// session be answered, the end of a card wait, and answers to a contact's
// ask for missing media slices.
#include <algorithm>
#include <exception>

#include "app/db/vesk_db.h"
#include "app/send/app_state_outbox.h"
#include "app/state/app_state.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {
constexpr std::int64_t kNewSessionGuardMs = 30'000;
constexpr std::size_t kNewSessionTrimAbove = 500;
constexpr std::int64_t kNewSessionAgeMs = 300'000;
constexpr std::size_t kNewSessionKeptMax = 4096;
constexpr std::int64_t kNeedSpacingMs = 60'000;
constexpr std::int64_t kNeedAnswersCap = 8;
constexpr std::size_t kNeedAtTrimAbove = 200;
constexpr std::int64_t kNeedAtAgeMs = 86'400'000;
constexpr std::int64_t kSliceBytes = 12'288;
constexpr std::int64_t kStarterPowBits = 20;
}  // namespace

QCoro::Task<> AppStateOutbox::_answerNewSession(std::string peer) {
    if (ports_.isDevChat(peer)) co_return;
    auto alive = alive_;
    const std::int64_t t = now();
    if (auto last = newSessionAnsweredAt.find(peer);
        last != newSessionAnsweredAt.end() && t - last->second < kNewSessionGuardMs)
        co_return;
    newSessionAnsweredAt[peer] = t;
    if (newSessionAnsweredAt.size() > kNewSessionTrimAbove)
        std::erase_if(newSessionAnsweredAt, [&](const auto& kv) { return kv.second < t - kNewSessionAgeMs; });
    // A flood of new sessions within minutes still keeps the guard bounded:
    // the oldest answers go first (their 30 s have long passed).
    while (newSessionAnsweredAt.size() > kNewSessionKeptMax) {
        auto oldest = std::min_element(newSessionAnsweredAt.begin(), newSessionAnsweredAt.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        newSessionAnsweredAt.erase(oldest);
    }
    try {
        std::optional<PeerReach> reach = co_await ports_.reach(peer);
        if (!*alive || !reach || !reach->backPaired) co_return;
        VeskDb* db = reach->db ? reach->db : ports_.liveDb();
        if (!db || !co_await db->isAccepted(peer) || !*alive) co_return;
        wire::WrapOptions options;
        options.sender = _mySender();
        options.writtenAt = now();
        co_await _sendOneEnvelope(peer, wire::wrapMessage("", options));
    } catch (const std::exception& e) {
        trace(std::string("send: a new session not answered (") + e.what() + ")");
    }
}

QCoro::Task<> AppStateOutbox::_sendStarter(std::string peer) {
    if (!startersInFlight.insert(peer).second) co_return;
    auto alive = alive_;
    try {
        std::optional<PeerReach> reach = co_await ports_.reach(peer);
        if (reach && *alive) {
            wire::WrapOptions options;
            if (!reach->backPaired) {
                options.powNonce = co_await _helloGrind("");
                options.powBitsUsed = kStarterPowBits;
            }
            if (*alive) {
                options.sender = _mySender();
                options.writtenAt = now();
                co_await _sendOneEnvelope(peer, wire::wrapMessage("", options));
            }
        }
    } catch (const std::exception& e) {
        trace(std::string("send: the small opener did not go (") + e.what() + ")");
    }
    if (*alive) startersInFlight.erase(peer);
}

void AppStateOutbox::_cardCame(const std::string& peer) {
    const bool waited = cardWaits.erase(peer) > 0;
    bool due = false;
    for (const auto& [uid, of] : peerOf_) {
        if (of != peer) continue;
        tries_.erase(uid);
        nextAt_.erase(uid);
        due = true;
    }
    if (waited || due) {
        _bumpChatRev(peer);
        runDrain();
    }
    _ackDueNow(peer);
}

void AppStateOutbox::_ackDueNow(const std::string& peer) {
    std::map<std::string, std::int64_t>* schedule = ports_.ackSchedule();
    if (!schedule) return;
    const std::string tail = "|" + peer;
    const auto removed = std::erase_if(*schedule, [&](const auto& kv) { return kv.first.ends_with(tail); });
    if (removed > 0) ports_.drainAcks();
}

void AppStateOutbox::_trimNeedAnswers(std::int64_t t) {
    if (needAnsweredAt.size() > kNeedAtTrimAbove)
        std::erase_if(needAnsweredAt, [&](const auto& kv) { return kv.second < t - kNeedAtAgeMs; });
    if (needAnswers.size() <= kNeedAnswersMax) return;
    // Ids not answered for a day go first, then the longest unanswered.
    std::erase_if(needAnswers, [&](const auto& kv) { return !needAnsweredAt.contains(kv.first); });
    while (needAnswers.size() > kNeedAnswersMax) {
        auto oldest = needAnswers.begin();
        std::int64_t oldestAt = needAnsweredAt[oldest->first];
        for (auto it = needAnswers.begin(); it != needAnswers.end(); ++it) {
            const std::int64_t at = needAnsweredAt[it->first];
            if (at < oldestAt) oldest = it, oldestAt = at;
        }
        needAnsweredAt.erase(oldest->first);
        needAnswers.erase(oldest);
    }
}

QCoro::Task<> AppStateOutbox::_answerNeed(std::string peer, wire::NeedFrame need, VeskDb* db) {
    auto alive = alive_;
    const std::string id = need.mediaId;
    if (everydayHeld()) {
        AppStateOutbox* self = this;
        parkedResends[id] = [self, peer, need, db] { self->_answerNeed(peer, need, db); };
        co_return;
    }
    if (!db) co_return;
    std::optional<RowMap> row = co_await db->sentMediaRow(id);
    if (!*alive) co_return;
    const std::int64_t t = now();
    if (row && rowInt(*row, "sent") != -1) {
        const std::int64_t last = needAnsweredAt.contains(id) ? needAnsweredAt[id] : 0;
        const std::int64_t count = needAnswers.contains(id) ? needAnswers[id] : 0;
        const std::optional<std::string> groupId = rowText(*row, "group_id");
        const std::optional<std::string> to = rowText(*row, "peer_id");
        const bool allowed = rowTextOr(*row, "direction") == "out" && (!groupId || groupId->empty()) && to &&
                             *to == peer && count < kNeedAnswersCap && (last < 1 || t - last >= kNeedSpacingMs);
        if (allowed) {
            const std::string filePath = rowTextOr(*row, "file_path");
            const bool isFile = !filePath.empty();
            const std::string path = isFile ? filePath : rowTextOr(*row, "media_path");
            if (path.empty()) co_return;
            const std::optional<std::uint64_t> size = co_await ports_.fileSize(path);
            if (!size || !*alive) co_return;
            const std::int64_t total =
                (static_cast<std::int64_t>(*size) + kSliceBytes - 1) / kSliceBytes;
            std::set<std::int64_t> wanted;
            for (std::int64_t slice : need.slices)
                if (slice >= 0 && slice < total) wanted.insert(slice);
            if (wanted.empty()) co_return;
            needAnsweredAt[id] = t;
            ++needAnswers[id];
            _trimNeedAnswers(t);
            trace("need " + id + ": resending " + std::to_string(wanted.size()) + " of " + std::to_string(total));
            co_await _drainMedia(*row, peer, id, path, isFile, db, wanted);
            co_return;
        }
    }
    trace("need " + id + ": not answered");
}

}  // namespace zenfa
