// What the engine operations ask of other parts of the program before they
// reach the engine: the developer gate, the pairing argument of a peer, the
// rumor padding, the device-lane refusal and the per-lane step queue. Each is
// a small replaceable service with a default that suits a program in which
// the owning part has not installed its own (no developer key, no pairing
// seeds, no hidden peers).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <QCoroTask>

namespace zenfa {

// A step that the gate may run: answers an engine text.
using EngineStep = std::function<QCoro::Task<std::string>()>;
// A step given a key (the developer chat's anonymous private key).
using EngineKeyStep = std::function<QCoro::Task<std::string>(std::string key)>;

// The pairing of a peer is refused (it belongs to another identity, or its
// stored seed is unusable); carries a short reason.
class PairRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decides whether a frame goes the plain way, the developer's anonymous way or
// not at all ("error: not sent").
class DevGate {
public:
    virtual ~DevGate() = default;
    virtual QCoro::Task<std::string> sendTo(std::string onion, EngineStep plain) = 0;
    virtual QCoro::Task<std::string> nostrSend(std::string peer, std::string text, EngineStep plain,
                                               EngineKeyStep anonymous) = 0;
    virtual QCoro::Task<std::string> listen(std::string key, EngineStep plain, EngineKeyStep anonymous) = 0;
    virtual QCoro::Task<std::string> roomSend(std::string roomKey, std::string peer, std::string text,
                                              EngineStep plain) = 0;
    virtual QCoro::Task<std::string> roomListen(std::string roomPriv, std::string member, EngineStep step) = 0;
    virtual QCoro::Task<std::string> sendFirstContact(std::string peer, std::string firstContact, std::string text,
                                                      EngineStep plain, EngineKeyStep anonymous) = 0;
    virtual QCoro::Task<std::string> roomSendFirstContact(std::string roomKey, std::string creator,
                                                          std::string firstContact, std::string text,
                                                          EngineStep plain) = 0;
};

// The gate of a program without a developer key: every frame goes plainly.
class PlainDevGate final : public DevGate {
public:
    QCoro::Task<std::string> sendTo(std::string onion, EngineStep plain) override;
    QCoro::Task<std::string> nostrSend(std::string peer, std::string text, EngineStep plain,
                                       EngineKeyStep anonymous) override;
    QCoro::Task<std::string> listen(std::string key, EngineStep plain, EngineKeyStep anonymous) override;
    QCoro::Task<std::string> roomSend(std::string roomKey, std::string peer, std::string text,
                                      EngineStep plain) override;
    QCoro::Task<std::string> roomListen(std::string roomPriv, std::string member, EngineStep step) override;
    QCoro::Task<std::string> sendFirstContact(std::string peer, std::string firstContact, std::string text,
                                              EngineStep plain, EngineKeyStep anonymous) override;
    QCoro::Task<std::string> roomSendFirstContact(std::string roomKey, std::string creator, std::string firstContact,
                                                  std::string text, EngineStep plain) override;
};

struct EngineNeighbours {
    std::shared_ptr<DevGate> devGate = std::make_shared<PlainDevGate>();
    // (identity, peer key) -> the peer argument; throws PairRefused.
    std::function<QCoro::Task<std::string>(std::int32_t identity, std::string peer)> pairArgOf;
    // Pads a relay-borne text to its size bucket.
    std::function<std::string(const std::string& text)> padRumor;
    // Relay sends to this peer use the hidden variant.
    std::function<bool(const std::string& peer)> hiddenSendPeer;
    // A developer lane tag that is not one of mine.
    std::function<bool(std::int32_t identity, const std::string& tag)> devPairRefused;
    // Runs `step` after the earlier steps of the same lane, one at a time.
    std::function<void(std::int32_t identity, const std::string& tag, EngineStep step)> deviceTagStep;
};

// The services in force; `resetEngineNeighbours` puts the defaults back.
EngineNeighbours& engineNeighbours();
void resetEngineNeighbours();

// The default pairing argument: the peer key in lower case.
QCoro::Task<std::string> plainPairArg(std::int32_t identity, std::string peer);

// The default lane queue: steps of one lane (identity, tag up to its first
// ".", and kind "seeded" or "opener") run one after another; an error or an
// answer other than "ok" is swallowed.
void queueDeviceTagStep(std::int32_t identity, const std::string& tag, EngineStep step);

}  // namespace zenfa
