// Listening on relays, rooms, device lanes and the onion service. Most calls
// start in the background: nobody waits, and failures (a refused pairing, a
// refusal of the developer gate, an engine error) end the attempt silently.
#include "app/engine/engine_neighbours.h"
#include "app/engine/vesk_engine.h"

namespace zenfa {

std::string VeskEngine::call1(engine::Text1 fn, const std::string& text) {
    NativeArg arg(text);
    return strings_.take(fn(arg.get()));
}

std::string VeskEngine::nostrInit(const std::string& relays) { return call1(bound_.nostrInit, relays); }

int VeskEngine::firstContactRelays() { return lazy_.fcRelays.get(lib_)(); }

QCoro::Task<std::string> VeskEngine::subscribeOnIsolate(std::int32_t identity, std::string peerArg, bool fresh,
                                                        bool hidden) {
    static const char* const functions[2][2] = {{"VeskNostrSubscribe", "VeskNostrSubscribeNew"},
                                                {"VeskNostrSubscribeHidden", "VeskNostrSubscribeHiddenNew"}};
    WorkerJob job;
    job.function = functions[hidden][fresh];
    job.identity = identity;
    job.texts = {std::move(peerArg)};
    job.secretArgs = true;
    co_return co_await onWorker(std::move(job));
}

QCoro::Task<std::string> VeskEngine::subscribePlain(std::int32_t identity, std::string key, bool fresh, bool hidden) {
    std::string peerArg;
    try {
        peerArg = co_await engineNeighbours().pairArgOf(identity, key);
    } catch (const PairRefused&) {
        co_return "error: pair refused";
    }
    co_return co_await subscribeOnIsolate(identity, std::move(peerArg), fresh, hidden);
}

QCoro::Task<std::string> VeskEngine::subscribeGated(std::int32_t identity, std::string key, bool fresh, bool hidden) {
    EngineStep plain = [this, identity, key, fresh, hidden] { return subscribePlain(identity, key, fresh, hidden); };
    EngineKeyStep anonymous = [this, key](std::string anonKey) -> QCoro::Task<std::string> {
        roomSubscribeBg(anonKey, key);
        co_return "ok";
    };
    co_return co_await engineNeighbours().devGate->listen(key, std::move(plain), std::move(anonymous));
}

void VeskEngine::nostrSubscribeBg(std::int32_t identity, const std::string& key, bool fresh) {
    background(subscribeGated(identity, key, fresh, false), "relay listen");
}

void VeskEngine::nostrSubscribeHiddenBg(std::int32_t identity, const std::string& key, bool fresh) {
    background(subscribeGated(identity, key, fresh, true), "relay listen");
}

QCoro::Task<std::string> VeskEngine::unsubscribePaired(std::int32_t identity, std::string key) {
    std::string peerArg;
    try {
        peerArg = co_await engineNeighbours().pairArgOf(identity, key);
    } catch (const PairRefused&) {
        co_return "error: pair refused";
    }
    std::vector<std::string> texts{std::move(peerArg)};
    co_return co_await identFfiOnIsolate("VeskNostrUnsubscribe", identity, std::move(texts));
}

void VeskEngine::nostrUnsubscribeBg(std::int32_t identity, const std::string& key) {
    background(unsubscribePaired(identity, key), "unlisten");
}

QCoro::Task<std::string> VeskEngine::subscribeFcKey(std::int32_t identity, std::string inviteId, std::string keyHex) {
    std::vector<std::string> texts{std::move(inviteId), std::move(keyHex)};
    co_return co_await identFfiOnIsolate("VeskNostrSubscribeFcKey", identity, std::move(texts));
}

QCoro::Task<std::string> VeskEngine::unsubscribeFcKey(std::int32_t identity, std::string inviteId) {
    std::vector<std::string> texts{std::move(inviteId)};
    co_return co_await identFfiOnIsolate("VeskNostrUnsubscribeFcKey", identity, std::move(texts));
}

QCoro::Task<std::string> VeskEngine::fcSubscribeOnIsolate(std::int32_t counter) {
    WorkerJob job;
    job.function = "VeskNostrSubscribeFirstContact";
    job.identity = 0;
    job.secondInt = counter;
    co_return co_await onWorker(std::move(job));
}

void VeskEngine::roomSubscribeFcBg(const std::string& roomPriv) {
    std::vector<std::string> texts{roomPriv};
    background(roomFfiOnIsolate("VeskRoomSubscribeFirstContact", std::move(texts)), "room first contact");
}

QCoro::Task<std::string> VeskEngine::roomUnsubscribe(std::string roomPub) {
    std::vector<std::string> texts{std::move(roomPub)};
    co_return co_await roomFfiOnIsolate("VeskRoomUnsubscribe", std::move(texts));
}

void VeskEngine::roomUnsubscribeBg(const std::string& roomPub) { background(roomUnsubscribe(roomPub), "room unlisten"); }

QCoro::Task<std::string> VeskEngine::roomForget(std::string roomPriv, std::vector<std::string> members) {
    std::vector<std::string> texts{std::move(roomPriv), dumpJson(Json(members))};
    co_return co_await roomFfiOnIsolate("VeskRoomForget", std::move(texts));
}

void VeskEngine::roomForgetBg(const std::string& roomPriv, const std::vector<std::string>& members) {
    background(roomForget(roomPriv, members), "room forget");
}

void VeskEngine::deviceListenBg(std::int32_t identity, const std::string& tag, bool hidden) {
    const auto& n = engineNeighbours();
    if (n.devPairRefused(identity, tag)) return;
    EngineStep step = [this, identity, tag, hidden] { return subscribeOnIsolate(identity, tag, false, hidden); };
    n.deviceTagStep(identity, tag, std::move(step));
}

void VeskEngine::deviceUnlistenBg(std::int32_t identity, const std::string& tag) {
    EngineStep step = [this, identity, tag] {
        std::vector<std::string> texts{tag};
        return identFfiOnIsolate("VeskNostrUnsubscribe", identity, std::move(texts));
    };
    engineNeighbours().deviceTagStep(identity, tag, std::move(step));
}

QCoro::Task<std::string> VeskEngine::startListenerBg(std::string dataFolder) {
    WorkerJob job;
    job.function = "VeskStartListener";
    job.texts = {std::move(dataFolder)};
    co_return co_await onWorker(std::move(job));
}

}  // namespace zenfa
