// The ports that other code holds instead of the engine facade: `AppIo` for
// the application state, `EngineDeviceWire` and `EngineDeviceListen` for the
// own-device sender and receiver, and `EngineKnocks` for the helper delivery.
// They hold nothing; the one rule they add is the send hold: while the link
// check of this computer runs, or after its link was removed, sends answer
// at once ("error: held", or "held" on the device lanes) and the caller
// keeps the frame for a later try.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/engine/vesk_engine.h"
#include "core/util/encoding.h"

namespace zenfa {

// The link check of a linked computer: nothing while none runs.
enum class LinkCheckStage { checking, readOnly };

// Process-wide state that the own-device layer changes and the ports read.
struct LinkHold {
    std::optional<LinkCheckStage> linkCheck;
    bool linkRemoved = false;  // set once, never cleared while the process runs
    bool sendHeld() const { return linkCheck.has_value() || linkRemoved; }
};
LinkHold& linkHold();

// Puts the engine's own send hold on or off; replaceable (tests, the own-device layer).
std::function<void(bool)>& engineSendHold();

// The everyday-held rule of the device lanes; the application state installs
// its own when it is made (false until then).
std::function<bool()>& everydayHeld();

// The peer identity key named in a stored Signal session (33 bytes with a
// leading key type, or 32), installed by the session layer.
std::function<QCoro::Task<std::optional<Bytes>>(std::string peer)>& sessionIdentityLookup();

// A session identity key as lower-case hex, the key-type byte of a 33-byte key dropped.
std::string sessionKeyHex(const Bytes& key);

class AppIo {
public:
    // Uses the global engine unless one is given (tests).
    explicit AppIo(VeskEngine* engine = nullptr) : engine_(engine) {}

    QCoro::Task<std::string> relaySend(std::int32_t identity, std::string peer, std::string text) const;
    QCoro::Task<std::string> firstContactSend(std::int32_t identity, std::string peer, std::string firstContact,
                                              std::string text) const;
    QCoro::Task<std::string> onionSend(std::string onion, std::string text, bool rest) const;
    QCoro::Task<std::string> typingSend(std::string peer, std::string text) const;

    void listen(std::int32_t identity, const std::string& key, bool fresh = false) const;
    void listenHidden(std::int32_t identity, const std::string& key, bool fresh) const;
    void unlisten(std::int32_t identity, const std::string& key) const;
    QCoro::Task<std::string> letHeld(std::int32_t identity, std::string key, std::string word) const;

    QCoro::Task<std::string> pinFirst(VeskEngine::IdentPeers peers) const;
    QCoro::Task<std::string> markHeld(VeskEngine::IdentPeers peers) const;
    QCoro::Task<std::string> firstChats(VeskEngine::IdentPeers peers) const;

    QCoro::Task<std::optional<std::string>> sessionXPub(std::string peer) const;
    std::string xPub() const;

private:
    VeskEngine& engine() const { return engine_ ? *engine_ : VeskEngine::instance(); }
    VeskEngine* engine_;
};

class EngineDeviceWire {
public:
    explicit EngineDeviceWire(VeskEngine* engine = nullptr) : engine_(engine) {}
    QCoro::Task<std::string> send(std::int32_t identity, std::string tag, std::string text) const;
    QCoro::Task<std::string> sendOpener(std::int32_t identity, std::string tag, std::string text) const;

private:
    VeskEngine& engine() const { return engine_ ? *engine_ : VeskEngine::instance(); }
    VeskEngine* engine_;
};

class EngineDeviceListen {
public:
    explicit EngineDeviceListen(VeskEngine* engine = nullptr) : engine_(engine) {}
    void listen(std::int32_t identity, const std::string& tag) const;
    QCoro::Task<std::string> seed(std::int32_t identity, std::string peer, std::string seedHex) const;
    void unlisten(std::int32_t identity, const std::string& tag) const;

private:
    VeskEngine& engine() const { return engine_ ? *engine_ : VeskEngine::instance(); }
    VeskEngine* engine_;
};

class EngineKnocks {
public:
    explicit EngineKnocks(VeskEngine* engine = nullptr) : engine_(engine) {}
    QCoro::Task<std::string> knockRegister(std::string request) const;
    QCoro::Task<std::string> knockAddresses(std::string hiddenKeys) const;
    QCoro::Task<std::string> knockCheck() const;

private:
    VeskEngine& engine() const { return engine_ ? *engine_ : VeskEngine::instance(); }
    VeskEngine* engine_;
};

}  // namespace zenfa
