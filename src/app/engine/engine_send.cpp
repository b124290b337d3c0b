// Sending frames through the engine: onion sends, relay sends, room sends,
// device-lane sends, first-contact sends, hellos and typing notices. Each
// runs one blocking engine call on a worker of its own with a time-out; the
// developer gate, the pair-argument step and the rumor padding stand in front.
#include "app/engine/engine_neighbours.h"
#include "app/engine/vesk_engine.h"
#include "core/runtime/trace.h"

namespace zenfa {

using namespace std::chrono_literals;

namespace {
const char* const kRelayTimeout = "error: relay timeout";
constexpr Millis kRelayWait = 60s;
}  // namespace

QCoro::Task<std::string> VeskEngine::sendOnIsolate(std::string peer, std::string text, bool hidden,
                                                   std::int32_t identity, bool relay, bool rest, Millis timeout,
                                                   std::string timeoutAnswer) {
    WorkerJob job;
    if (relay) {
        job.function = hidden ? "VeskNostrSendHidden" : "VeskNostrSend";
        job.identity = identity;
    } else if (rest) {
        job.function = "VeskSendToAs";
        job.identity = 2;
    } else {
        job.function = "VeskSendTo";
    }
    job.texts = {std::move(peer), std::move(text)};
    // Peer arguments may carry pairing seeds: the copies are zero-filled.
    job.secretArgs = true;
    co_return co_await onWorker(std::move(job), timeout, std::move(timeoutAnswer));
}

QCoro::Task<std::string> VeskEngine::sendTo(std::string onion, std::string text, bool rest) {
    EngineStep plain = [this, onion, text, rest] {
        return sendOnIsolate(onion, text, false, 0, false, rest, 15s, "error: onion timeout");
    };
    co_return co_await engineNeighbours().devGate->sendTo(onion, std::move(plain));
}

QCoro::Task<std::string> VeskEngine::nostrSendPlain(std::int32_t identity, std::string peer, std::string text) {
    std::string peerArg;
    try {
        peerArg = co_await engineNeighbours().pairArgOf(identity, peer);
    } catch (const PairRefused&) {
        co_return "error: pair refused";
    }
    const auto& n = engineNeighbours();
    std::string padded = n.padRumor(text);
    const bool hidden = n.hiddenSendPeer(peer);
    co_return co_await sendOnIsolate(std::move(peerArg), std::move(padded), hidden, identity, true, false, kRelayWait,
                                     kRelayTimeout);
}

QCoro::Task<std::string> VeskEngine::nostrSend(std::int32_t identity, std::string peer, std::string text) {
    EngineStep plain = [this, identity, peer, text] { return nostrSendPlain(identity, peer, text); };
    EngineKeyStep anonymous = [this, peer, text](std::string key) { return roomSend(key, peer, text); };
    co_return co_await engineNeighbours().devGate->nostrSend(peer, text, std::move(plain), std::move(anonymous));
}

QCoro::Task<std::string> VeskEngine::roomSendPlain(std::string roomKey, std::string peer, std::string text) {
    WorkerJob job;
    job.function = "VeskRoomSend";
    job.texts = {std::move(roomKey), std::move(peer), engineNeighbours().padRumor(text)};
    job.secretArgs = true;
    co_return co_await onWorker(std::move(job), kRelayWait, kRelayTimeout);
}

QCoro::Task<std::string> VeskEngine::roomSend(std::string roomKey, std::string peer, std::string text) {
    EngineStep plain = [this, roomKey, peer, text] { return roomSendPlain(roomKey, peer, text); };
    co_return co_await engineNeighbours().devGate->roomSend(roomKey, peer, text, std::move(plain));
}

QCoro::Task<std::string> VeskEngine::nostrSendDevice(std::int32_t identity, std::string tag, std::string text,
                                                     bool opener) {
    if (engineNeighbours().devPairRefused(identity, tag)) co_return "error: not sent";
    WorkerJob job;
    job.function = opener ? "VeskNostrSendDeviceOpener" : "VeskNostrSend";
    job.identity = identity;
    job.texts = {std::move(tag), engineNeighbours().padRumor(text)};
    job.secretArgs = true;
    co_return co_await onWorker(std::move(job), kRelayWait, kRelayTimeout);
}

QCoro::Task<std::string> VeskEngine::sendFirstContactPlain(std::int32_t identity, std::string peer,
                                                           std::string firstContact, std::string text) {
    std::string peerArg;
    try {
        peerArg = co_await engineNeighbours().pairArgOf(identity, peer);
    } catch (const PairRefused&) {
        co_return "error: pair refused";
    }
    WorkerJob job;
    job.function = "VeskNostrSendFirstContact";
    job.identity = identity;
    job.texts = {std::move(peerArg), std::move(firstContact), engineNeighbours().padRumor(text)};
    job.secretArgs = true;
    co_return co_await onWorker(std::move(job), kRelayWait, kRelayTimeout);
}

QCoro::Task<std::string> VeskEngine::sendFirstContact(std::int32_t identity, std::string peer,
                                                      std::string firstContact, std::string text) {
    EngineStep plain = [this, identity, peer, firstContact, text] {
        return sendFirstContactPlain(identity, peer, firstContact, text);
    };
    EngineKeyStep anonymous = [this, peer, firstContact, text](std::string key) {
        return roomSendFirstContact(key, peer, firstContact, text);
    };
    co_return co_await engineNeighbours().devGate->sendFirstContact(peer, firstContact, text, std::move(plain),
                                                                    std::move(anonymous));
}

QCoro::Task<std::string> VeskEngine::roomSendFirstContactPlain(std::string roomKey, std::string creator,
                                                               std::string firstContact, std::string text) {
    WorkerJob job;
    job.function = "VeskRoomSendFirstContact";
    job.texts = {std::move(roomKey), std::move(creator), std::move(firstContact), engineNeighbours().padRumor(text)};
    job.secretArgs = true;
    co_return co_await onWorker(std::move(job), kRelayWait, kRelayTimeout);
}

QCoro::Task<std::string> VeskEngine::roomSendFirstContact(std::string roomKey, std::string creator,
                                                          std::string firstContact, std::string text) {
    EngineStep plain = [this, roomKey, creator, firstContact, text] {
        return roomSendFirstContactPlain(roomKey, creator, firstContact, text);
    };
    co_return co_await engineNeighbours().devGate->roomSendFirstContact(roomKey, creator, firstContact, text,
                                                                        std::move(plain));
}

QCoro::Task<std::string> VeskEngine::sendHello(std::string peer, std::string firstContact, std::string hello) {
    WorkerJob job;
    job.function = "VeskNostrSendHello";
    job.identity = 0;  // hellos always go from the main identity
    job.texts = {std::move(peer), std::move(firstContact), engineNeighbours().padRumor(hello)};
    job.secretArgs = true;
    co_return co_await onWorker(std::move(job), kRelayWait, kRelayTimeout);
}

QCoro::Task<std::string> VeskEngine::sendTyping(std::string peer, std::string text) {
    std::vector<std::string> texts{std::move(peer), std::move(text)};
    try {
        co_return co_await ffiOnIsolate("VeskSendTyping", std::move(texts), 10s, "typing");
    } catch (const std::exception& e) {
        co_return "error: typing (" + exceptionTypeName(e) + ")";
    }
}

}  // namespace zenfa
