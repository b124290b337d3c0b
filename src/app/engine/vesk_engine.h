// VeskEngine: the one facade over the engine library.
//
// Quick engine functions are called synchronously on the main thread; blocking
// ones run on a worker of their own (`ffiOnIsolate` and its kin), which opens
// the library itself and passes only texts and integers in and one text out.
// Twenty-six functions are bound when the facade is made and must all exist;
// others are bound on first use (a library that lacks one still serves every
// other operation) or looked up at each call. The facade keeps no caches and
// no flags of its own: the engine's state is process-wide.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/engine/engine_forms.h"
#include "core/native/engine_strings.h"
#include "core/native/native_libs.h"
#include "core/runtime/clock.h"
#include "core/util/json.h"

namespace zenfa {

// A function bound on first use: looked up the first time and then kept; a
// failed lookup keeps nothing, so the next use looks it up again.
template <typename Fn>
class LazyBinding {
public:
    explicit LazyBinding(const char* name) : name_(name) {}
    Fn get(const NativeLibrary& library) {
        if (!fn_) fn_ = library.function<Fn>(name_);
        return fn_;
    }
    const char* name() const { return name_; }

private:
    const char* name_;
    Fn fn_ = nullptr;
};

class VeskEngine {
public:
    // Opens the library at `libraryPath` and binds the twenty-six functions;
    // throws LibraryLoadError or SymbolLookupError and then no facade exists.
    explicit VeskEngine(const std::string& libraryPath);
    VeskEngine(const VeskEngine&) = delete;
    VeskEngine& operator=(const VeskEngine&) = delete;

    // The global facade over the library beside the executable, made on first
    // use. When making it fails the error reaches the caller and the next call
    // tries again.
    static VeskEngine& instance();

    const NativeLibrary& library() const { return lib_; }
    EngineStrings& strings() { return strings_; }

    // --- worker calls ------------------------------------------------------
    // Runs `function` with up to three texts on a worker; after `timeout` the
    // answer is "error: <what> timeout" while the call runs on to its end.
    QCoro::Task<std::string> ffiOnIsolate(std::string function, std::vector<std::string> texts, Millis timeout,
                                          std::string what = "registry");
    // Runs `function` with one to four texts on a worker, as long as it takes;
    // the argument copies are zero-filled (they carry room private keys).
    QCoro::Task<std::string> roomFfiOnIsolate(std::string function, std::vector<std::string> texts);
    // Runs `function` with an identity number and one to three texts on a
    // worker, as long as it takes; the argument copies are zero-filled.
    QCoro::Task<std::string> identFfiOnIsolate(std::string function, std::int32_t identity,
                                               std::vector<std::string> texts);
    // Lets a worker call run on with nobody waiting; its answer and failure are dropped.
    static void background(QCoro::Task<std::string> call, std::string area);

    // --- identity, keys and seals ------------------------------------------
    std::string generateIdentity();
    std::string restoreIdentity(const std::string& edPriv, const std::string& xPriv);
    std::string myEdPubkey();
    std::string myXPubkey();
    std::string myEdPrivkey();
    std::string myXPrivkey();
    std::string identityPut(std::int32_t identity, const std::string& xPrivHex);

    std::string idFromEdPub(const std::string& edPubHex);
    std::string onionOfKey(const std::string& edPubHex);
    std::string faceSign(const std::string& bytesHex);
    std::string helloSealPk(std::int32_t identity, const std::string& keyHex);
    std::string fcKeyPk(const std::string& secretHex);
    std::string firstContactPk(std::int32_t counter);

    std::optional<std::pair<std::string, std::string>> roomKeygen();  // (private, public)
    std::string roomFcPk(const std::string& roomPriv);

    std::pair<std::string, std::string> vaultKeys();  // (private, public)
    std::vector<std::optional<std::string>> vaultOpenMany(const std::string& priv,
                                                          const std::vector<std::string>& items);
    std::string vaultSeal(const std::string& pub, const std::string& base64);

    std::optional<Json> quietIdentity();
    std::optional<Json> quietDescribe(const std::string& edPriv, const std::string& xPriv,
                                      const std::string& onionKeyHex);
    std::string quietFirstContactPk(const std::string& xPriv);
    std::string decoyLaneNew();

    std::string pushSeal(const std::string& pub, const std::string& text);
    Json memStats();
    bool traceCrash(const std::string& path);
    void appFront(bool inFront);

private:
    // Synchronous call helpers: copy arguments, call, take the result.
    std::string call(engine::Text0 fn, bool secretResult = false);
    std::optional<Json> quietJson(char* result);

    NativeLibrary lib_;
    EngineStrings strings_;

    // Bound when the facade is made.
    struct Bound {
        engine::Text0 version, genIdentity;
        engine::Text2 restoreIdentity;
        engine::Text0 myId, myEdPub, myXPub, myEdPriv, myXPriv;
        engine::TextITT encryptFor, decryptFrom;
        engine::Text1 start;
        engine::Text0 drainInbox, getStatus, nostrKick, memStats;
        engine::Text1 nostrInit;
        engine::TextIT nostrSubscribe;
        engine::Text0 nostrPoll;
        engine::TextII fcPk;
        engine::Text0 txState;
        engine::Int0 torPaused;
        engine::Text0 restartTor;
        engine::Text1 setMode, idFromEdPub;
        engine::Text2 decryptBackup;
        engine::VoidI setDebug;
    } bound_;

public:
    // Bound on first use (the operations of the other families use these).
    struct Lazy {
        LazyBinding<engine::Text1> nostrFirst{"VeskNostrFirst"};
        LazyBinding<engine::TextI> appFront{"VeskAppFront"};
        LazyBinding<engine::Text1> doorFocus{"VeskDoorFocus"};
        LazyBinding<engine::Text1> doorAwake{"VeskDoorAwake"};
        LazyBinding<engine::Text0> startSteps{"VeskStartSteps"};
        LazyBinding<engine::Text0> startCaught{"VeskStartCaught"};
        LazyBinding<engine::Text0> warmHello{"VeskNostrWarmHello"};
        LazyBinding<engine::Text0> catchupState{"VeskCatchupState"};
        LazyBinding<engine::Text0> lastReconnect{"VeskLastReconnect"};
        LazyBinding<engine::Text2> setBridgeMode{"VeskSetBridgeMode"};
        LazyBinding<engine::Text2> restoreBridgeMode{"VeskRestoreBridgeMode"};
        LazyBinding<engine::Text0> bridgeStatus{"VeskBridgeStatus"};
        LazyBinding<engine::Text0> transportMode{"VeskTransportMode"};
        LazyBinding<engine::Text0> bridgeRetry{"VeskBridgeRetry"};
        LazyBinding<engine::Text0> lineChecks{"VeskBridgeLineChecks"};
        LazyBinding<engine::TextI> networkState{"VeskNetworkState"};
        LazyBinding<engine::TextI> connectivitySeen{"VeskConnectivitySeen"};
        LazyBinding<engine::Text1> networkDetail{"VeskNetworkDetail"};
        LazyBinding<engine::TextI> checkInWindow{"VeskCheckIn"};
        LazyBinding<engine::Text0> decoyLaneNew{"VeskDecoyLaneNew"};
        LazyBinding<engine::Text1> fcKeyPk{"VeskFcKeyPk"};
        LazyBinding<engine::Text1> faceSign{"VeskFaceSign"};
        LazyBinding<engine::Text1> onionOfKey{"VeskOnionOfKey"};
        LazyBinding<engine::TextIT> helloSealPk{"VeskHelloSealPk"};
        LazyBinding<engine::TextIT> identityPut{"VeskIdentityPut"};
        LazyBinding<engine::TextIT> addrCaught{"VeskAddrCaught"};
        LazyBinding<engine::TextI> sendHold{"VeskSendHold"};
        LazyBinding<engine::TextI> devicePairsOn{"VeskDevicePairsOn"};
        LazyBinding<engine::Text2> pairJoin{"VeskPairJoin"};
        LazyBinding<engine::Int0> fcRelays{"VeskFirstContactRelays"};
        LazyBinding<engine::Text1> fileProgress{"VeskFileProgress"};
        LazyBinding<engine::Text1> fileCancel{"VeskFileCancel"};
        LazyBinding<engine::Text2> nostrAck{"VeskNostrAck"};
        LazyBinding<engine::Text0> quietNew{"VeskQuietIdentity"};
        LazyBinding<engine::Text3> quietDescribe{"VeskQuietDescribe"};
        LazyBinding<engine::TextTI> quietFc{"VeskQuietFirstContactPk"};
        LazyBinding<engine::Text0> vaultKeys{"VeskVaultKeys"};
        LazyBinding<engine::Text2> vaultSeal{"VeskVaultSeal"};
        LazyBinding<engine::Text2> vaultOpenMany{"VeskVaultOpenMany"};
    };
    Lazy& lazy() { return lazy_; }
    const Bound& bound() const { return bound_; }

private:
    Lazy lazy_;
};

// The failure raised for engine answers the program cannot use (vault keys
// without a key pair, a wrong count of opened items).
class EngineStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zenfa
