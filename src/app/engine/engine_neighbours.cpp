// Default services in front of the engine operations.
#include "app/engine/engine_neighbours.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <tuple>

namespace zenfa {

QCoro::Task<std::string> PlainDevGate::sendTo(std::string, EngineStep plain) { co_return co_await plain(); }
QCoro::Task<std::string> PlainDevGate::nostrSend(std::string, std::string, EngineStep plain, EngineKeyStep) {
    co_return co_await plain();
}
QCoro::Task<std::string> PlainDevGate::listen(std::string, EngineStep plain, EngineKeyStep) {
    co_return co_await plain();
}
QCoro::Task<std::string> PlainDevGate::roomSend(std::string, std::string, std::string, EngineStep plain) {
    co_return co_await plain();
}
QCoro::Task<std::string> PlainDevGate::roomListen(std::string, std::string, EngineStep step) {
    co_return co_await step();
}
QCoro::Task<std::string> PlainDevGate::sendFirstContact(std::string, std::string, std::string, EngineStep plain,
                                                        EngineKeyStep) {
    co_return co_await plain();
}
QCoro::Task<std::string> PlainDevGate::roomSendFirstContact(std::string, std::string, std::string, std::string,
                                                            EngineStep plain) {
    co_return co_await plain();
}

QCoro::Task<std::string> plainPairArg(std::int32_t, std::string peer) {
    std::transform(peer.begin(), peer.end(), peer.begin(), [](unsigned char c) { return std::tolower(c); });
    co_return peer;
}

namespace {

using LaneKey = std::tuple<std::int32_t, std::string, bool>;

std::map<LaneKey, std::deque<EngineStep>>& laneQueues() {
    static std::map<LaneKey, std::deque<EngineStep>> queues;
    return queues;
}

QCoro::Task<> drainLane(LaneKey key) {
    auto& queues = laneQueues();
    while (true) {
        auto it = queues.find(key);
        if (it == queues.end() || it->second.empty()) break;
        EngineStep step = it->second.front();
        try {
            co_await step();
        } catch (...) {
            // A failed lane step is dropped; the next one still runs.
        }
        it = queues.find(key);
        if (it != queues.end() && !it->second.empty()) it->second.pop_front();
        if (it != queues.end() && it->second.empty()) {
            queues.erase(it);
            break;
        }
    }
}

}  // namespace

void queueDeviceTagStep(std::int32_t identity, const std::string& tag, EngineStep step) {
    const auto dot = tag.find('.');
    LaneKey key{identity, tag.substr(0, dot), dot != std::string::npos};
    auto& queue = laneQueues()[key];
    queue.push_back(std::move(step));
    if (queue.size() == 1) drainLane(key);
}

namespace {
EngineNeighbours defaults() {
    EngineNeighbours n;
    n.pairArgOf = plainPairArg;
    n.padRumor = [](const std::string& text) { return text; };
    n.hiddenSendPeer = [](const std::string&) { return false; };
    n.devPairRefused = [](std::int32_t, const std::string&) { return false; };
    n.deviceTagStep = queueDeviceTagStep;
    return n;
}
}  // namespace

EngineNeighbours& engineNeighbours() {
    static EngineNeighbours neighbours = defaults();
    return neighbours;
}

void resetEngineNeighbours() { engineNeighbours() = defaults(); }

}  // namespace zenfa
