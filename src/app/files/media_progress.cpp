#include "app/files/media_progress.h"

#include <algorithm>

#include "core/runtime/clock.h"

namespace zenfa {

void MediaProgress::bump() {
    ++revision_;
    changed();
}

void MediaProgress::incomingUpdate(const std::string& chatKey, std::int64_t done, std::int64_t total,
                                   const std::string& uid, std::int64_t bytes) {
    IncomingMedia next;
    next.uid = uid;
    next.total = std::max<std::int64_t>(total, 0);
    next.done = std::clamp<std::int64_t>(done, 0, next.total);
    next.bytes = std::max<std::int64_t>(bytes, 0);
    const auto at = incoming_.find(chatKey);
    const bool grew = at == incoming_.end() || at->second.uid != uid || next.done > at->second.done;
    next.movedAt = grew ? Clock::current().steadyMs() : at->second.movedAt;
    if (at != incoming_.end() && at->second == next) return;
    incoming_[chatKey] = next;
    bump();
}

void MediaProgress::incomingDone(const std::string& chatKey) {
    if (incoming_.erase(chatKey)) bump();
}

void MediaProgress::preparingSet(const std::string& uid, bool preparing) {
    const bool moved = preparing ? preparing_.insert(uid).second : preparing_.erase(uid) > 0;
    if (moved) bump();
}

void MediaProgress::outgoingUpdate(const std::string& uid, double share) {
    share = std::clamp(share, 0.0, 1.0);
    const auto at = outgoing_.find(uid);
    if (at != outgoing_.end() && at->second == share) return;
    outgoing_[uid] = share;
    bump();
}

void MediaProgress::outgoingDone(const std::string& uid) {
    const bool had = outgoing_.erase(uid) > 0;
    const bool was = preparing_.erase(uid) > 0;
    if (had || was) bump();
}

std::optional<IncomingMedia> MediaProgress::incomingOf(const std::string& chatKey) const {
    const auto at = incoming_.find(chatKey);
    if (at == incoming_.end()) return std::nullopt;
    return at->second;
}

std::optional<IncomingMedia> MediaProgress::incomingForUid(const std::string& uid) const {
    for (const auto& [key, entry] : incoming_)
        if (entry.uid == uid) return entry;
    return std::nullopt;
}

std::map<std::string, double> MediaProgress::incomingShares() const {
    std::map<std::string, double> out;
    for (const auto& [key, entry] : incoming_) out[key] = entry.share();
    return out;
}

std::set<std::string> MediaProgress::stalled(std::int64_t nowSteadyMs, std::int64_t quietMs) const {
    std::set<std::string> out;
    for (const auto& [key, entry] : incoming_)
        if (nowSteadyMs - entry.movedAt >= quietMs) out.insert(key);
    return out;
}

std::optional<double> MediaProgress::outgoingOf(const std::string& uid) const {
    const auto at = outgoing_.find(uid);
    if (at == outgoing_.end()) return std::nullopt;
    return at->second;
}

}  // namespace zenfa
