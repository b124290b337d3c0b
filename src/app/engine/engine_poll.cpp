// Polling, acknowledging and draining what waits inside the engine, the relay
// holds, the focus calls and the small engine state calls.
#include "app/engine/engine_neighbours.h"
#include "app/engine/vesk_engine.h"

namespace zenfa {

RelayPoll VeskEngine::nostrPoll() {
    // Frames carry cipher texts and peer keys: the engine's buffer is zero-filled.
    std::string answer = strings_.takeSecret(bound_.nostrPoll());
    RelayPoll poll = parseRelayPoll(answer);
    wipe(answer);
    return poll;
}

std::string VeskEngine::nostrAck(const std::string& token, const std::vector<int>& failed,
                                 const std::vector<std::string>& mediaIds, const std::vector<int>& held) {
    auto fn = lazy_.nostrAck.get(lib_);
    NativeArg tokenArg(token), body(ackBody(failed, mediaIds, held));
    return strings_.take(fn(tokenArg.get(), body.get()));
}

std::vector<std::string> VeskEngine::drainInbox() { return splitLines(call(bound_.drainInbox)); }

QCoro::Task<std::string> VeskEngine::letHeldPaired(std::int32_t identity, std::string peer, std::string word) {
    std::string peerArg;
    try {
        peerArg = co_await engineNeighbours().pairArgOf(identity, peer);
    } catch (const PairRefused&) {
        co_return "error: pair refused";
    }
    std::vector<std::string> texts{std::move(peerArg), std::move(word)};
    co_return co_await identFfiOnIsolate("VeskNostrLetHeld", identity, std::move(texts));
}

QCoro::Task<std::string> VeskEngine::nostrLetHeld(std::int32_t identity, std::string peer, std::string word) {
    co_return co_await letHeldPaired(identity, std::move(peer), std::move(word));
}

QCoro::Task<std::string> VeskEngine::identPeersCall(std::string function, IdentPeers peers) {
    Json body = Json::array();
    for (const auto& [identity, peer] : peers) {
        std::string arg;
        try {
            arg = co_await engineNeighbours().pairArgOf(identity, peer);
        } catch (const PairRefused&) {
            continue;  // left out; the others still go
        }
        Json item = Json::object();
        item["i"] = identity;
        const auto dot = arg.find('.');
        if (dot != std::string::npos && arg.find('.', dot + 1) == std::string::npos) {
            item["x"] = arg.substr(0, dot);
            if (dot + 1 < arg.size()) item["s"] = arg.substr(dot + 1);
        } else {
            item["x"] = arg;
        }
        wipe(arg);
        body.push_back(std::move(item));
    }
    std::vector<std::string> texts{dumpJson(body)};
    for (auto& item : body)
        if (item.contains("s")) wipe(item["s"].get_ref<std::string&>());
    co_return co_await roomFfiOnIsolate(std::move(function), std::move(texts));
}

QCoro::Task<std::string> VeskEngine::nostrMarkHeld(IdentPeers peers) {
    co_return co_await identPeersCall("VeskNostrMarkHeld", std::move(peers));
}
QCoro::Task<std::string> VeskEngine::nostrFirstChats(IdentPeers peers) {
    co_return co_await identPeersCall("VeskNostrFirstChats", std::move(peers));
}
QCoro::Task<std::string> VeskEngine::nostrPinned(IdentPeers peers) {
    co_return co_await identPeersCall("VeskNostrPinned", std::move(peers));
}

void VeskEngine::focusCall(LazyBinding<engine::Text1>& binding, const std::string& text) {
    try {
        call1(binding.get(lib_), text);
    } catch (...) {
        // Telling the engine what is on screen is a hint; a failure changes nothing.
    }
}

void VeskEngine::nostrFirst(const std::string& relayKey) { focusCall(lazy_.nostrFirst, relayKey); }
void VeskEngine::doorFocus(const std::string& onion) { focusCall(lazy_.doorFocus, onion); }
void VeskEngine::doorAwake(const std::string& onion) { focusCall(lazy_.doorAwake, onion); }

std::string VeskEngine::nostrKick() { return call(bound_.nostrKick); }

void VeskEngine::nostrWarmHello() {
    try {
        call(lazy_.warmHello.get(lib_));
    } catch (...) {
    }
}

std::pair<std::int64_t, std::int64_t> VeskEngine::catchupState() {
    try {
        return parseCatchupState(call(lazy_.catchupState.get(lib_)));
    } catch (...) {
        return {0, 0};
    }
}

std::string VeskEngine::addrCaught(const std::string& peerArg) {
    try {
        auto fn = lazy_.addrCaught.get(lib_);
        NativeArg arg(peerArg, true);
        const std::string answer = strings_.take(fn(0, arg.get()));
        return answer == "1" || answer == "p" ? answer : "0";
    } catch (...) {
        return "0";
    }
}

std::string VeskEngine::devicePairsOn() { return strings_.take(lazy_.devicePairsOn.get(lib_)(1)); }

void VeskEngine::sendHold(bool on) {
    try {
        strings_.take(lazy_.sendHold.get(lib_)(on ? 1 : 0));
    } catch (...) {
    }
}

}  // namespace zenfa
