#include "app/chat/read_burns.h"

#include <algorithm>

#include "app/chat/seen_timers.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

ReadBurns::ReadBurns(Ports ports) : ports_(std::move(ports)) {}

ReadBurns::~ReadBurns() { dispose(); }

std::int64_t ReadBurns::backOffMs(int failures) {
    const int k = std::clamp(failures, 0, 5);
    return std::min<std::int64_t>(2000LL << k, 60'000);
}

std::vector<std::string> ReadBurns::openNow() const {
    std::vector<std::string> out;
    for (auto& uid : ports_.openUids())
        if (!flight_.contains(uid) && !done_.contains(uid)) out.push_back(uid);
    return out;
}

void ReadBurns::look() {
    if (disposed_) return;
    if (retryAt_ > Clock::current().steadyMs()) return;
    if (openNow().empty()) return;
    if (beat_) beat_->poke();
    check();
}

void ReadBurns::check() {
    if (disposed_ || !ports_.shown()) return;
    if (retryAt_ > Clock::current().steadyMs()) return;
    const std::vector<std::string> open = openNow();
    if (open.empty()) return;
    const std::set<std::string> seen = ports_.inView(open);
    std::vector<std::string> uids;
    for (const auto& uid : open)
        if (seen.contains(uid)) uids.push_back(uid);
    if (!uids.empty()) lightNow(std::move(uids));
}

void ReadBurns::touched(const std::string& uid) {
    if (disposed_ || uid.empty() || !ports_.mayLight()) return;
    const std::vector<std::string> open = openNow();
    if (std::find(open.begin(), open.end(), uid) == open.end()) return;
    lightNow({uid});
}

QCoro::Task<> ReadBurns::lightNow(std::vector<std::string> uids) {
    if (!ports_.light) co_return;
    auto alive = alive_;
    for (const auto& u : uids) flight_.insert(u);
    try {
        auto lighting = ports_.light(uids);
        Lit lit = co_await std::move(lighting);
        if (!*alive) co_return;
        failures_ = 0;
        retryAt_ = 0;
        // A uid the answer leaves out has nothing to light: it is not asked again.
        for (const auto& u : uids)
            if (!lit.contains(u)) done_.insert(u);
    } catch (const std::exception& e) {
        if (!*alive) co_return;
        const std::int64_t wait = backOffMs(failures_);
        ++failures_;
        retryAt_ = Clock::current().steadyMs() + wait;
        trace("read burn: not lit, again in " + std::to_string(wait / 1000) + "s (" + e.what() + ")");
    }
    for (const auto& u : uids) flight_.erase(u);
    if (beat_) beat_->poke();
}

void ReadBurns::keepTime(SeenTimers& timers) {
    beat_ = timers.until(
        [this]() -> std::optional<Millis> {
            if (disposed_ || openNow().empty()) return std::nullopt;
            const std::int64_t rest = retryAt_ - Clock::current().steadyMs();
            return Millis(std::max<std::int64_t>(500, rest));
        },
        [this](bool back) {
            if (back) look();
            else check();
        });
}

void ReadBurns::dispose() {
    disposed_ = true;
    *alive_ = false;
}

}  // namespace zenfa
