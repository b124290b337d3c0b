#include "app/engine/conn_trail.h"

namespace zenfa {

void ConnTrail::noteBridge(const BridgeStatus& previous, const BridgeStatus& current) {
    if (current.method.empty() || previous.phase == "not_tor_mode" || current.phase == "not_tor_mode") return;
    if (!previous.method.empty() && previous.method != current.method && previous.phase != "connected")
        add(previous.method, previous.errorCode.empty() ? "no_answer" : previous.errorCode);
    if (current.phase == "exhausted" && previous.phase != "exhausted")
        add(current.method, current.errorCode.empty() ? "exhausted" : current.errorCode);
}

void ConnTrail::add(const std::string& method, const std::string& why) {
    Step step{codeOf(method), codeOf(why)};
    if (!steps_.empty() && steps_.back() == step) return;
    steps_.push_back(std::move(step));
    if (steps_.size() > kMaxSteps) steps_.erase(steps_.begin());
}

std::int64_t ConnTrail::tryStarted(std::int64_t timeMs) {
    if (!tryStart_) tryStart_ = timeMs;
    return *tryStart_;
}

void ConnTrail::ready(std::int64_t timeMs) {
    const auto start = tryStart_;
    tryStart_.reset();
    if (start && timeMs >= *start) lastConnectMs_ = timeMs - *start;
}

ConnTrail& connTrail() {
    static ConnTrail trail;
    return trail;
}

}  // namespace zenfa
