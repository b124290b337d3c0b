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

#include "app/engine/engine_answers.h"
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

    // One engine call on a worker of its own, in any of the forms above; with
    // a time-out the caller gets `timeoutAnswer` when it runs out.
    struct WorkerJob {
        std::string function;
        std::optional<std::int32_t> identity;   // a leading i32
        std::optional<std::int32_t> secondInt;  // (i32, i32) form, no texts
        std::optional<std::int64_t> handle;     // (i64) form, no texts
        std::vector<std::string> texts;
        bool secretArgs = false;    // argument copies zero-filled before release
        bool secretResult = false;  // the answer's buffer zero-filled before release
    };
    QCoro::Task<std::string> onWorker(WorkerJob job);
    QCoro::Task<std::string> onWorker(WorkerJob job, Millis timeout, std::string timeoutAnswer);

    // Listens in the background to a room for one member.
    void roomSubscribeBg(const std::string& roomPriv, const std::string& member);

    // --- sends -----------------------------------------------------------
    QCoro::Task<std::string> sendTo(std::string onion, std::string text, bool rest = false);
    QCoro::Task<std::string> nostrSend(std::int32_t identity, std::string peer, std::string text);
    QCoro::Task<std::string> roomSend(std::string roomKey, std::string peer, std::string text);
    QCoro::Task<std::string> nostrSendDevice(std::int32_t identity, std::string tag, std::string text,
                                             bool opener = false);
    QCoro::Task<std::string> sendFirstContact(std::int32_t identity, std::string peer, std::string firstContact,
                                              std::string text);
    QCoro::Task<std::string> roomSendFirstContact(std::string roomKey, std::string creator,
                                                  std::string firstContact, std::string text);
    QCoro::Task<std::string> sendHello(std::string peer, std::string firstContact, std::string hello);
    QCoro::Task<std::string> sendTyping(std::string peer, std::string text);

    // --- listening ---------------------------------------------------------
    std::string nostrInit(const std::string& relays);
    int firstContactRelays();
    void nostrSubscribeBg(std::int32_t identity, const std::string& key, bool fresh);
    void nostrSubscribeHiddenBg(std::int32_t identity, const std::string& key, bool fresh);
    void nostrUnsubscribeBg(std::int32_t identity, const std::string& key);
    QCoro::Task<std::string> subscribeOnIsolate(std::int32_t identity, std::string peerArg, bool fresh = false,
                                                bool hidden = false);
    QCoro::Task<std::string> subscribeFcKey(std::int32_t identity, std::string inviteId, std::string keyHex);
    QCoro::Task<std::string> unsubscribeFcKey(std::int32_t identity, std::string inviteId);
    QCoro::Task<std::string> fcSubscribeOnIsolate(std::int32_t counter);
    void roomSubscribeFcBg(const std::string& roomPriv);
    QCoro::Task<std::string> roomUnsubscribe(std::string roomPub);
    void roomUnsubscribeBg(const std::string& roomPub);
    QCoro::Task<std::string> roomForget(std::string roomPriv, std::vector<std::string> members);
    void roomForgetBg(const std::string& roomPriv, const std::vector<std::string>& members);
    void deviceListenBg(std::int32_t identity, const std::string& tag, bool hidden = false);
    void deviceUnlistenBg(std::int32_t identity, const std::string& tag);
    QCoro::Task<std::string> startListenerBg(std::string dataFolder);

    // --- polling, acknowledging, relay holds, engine state ------------------
    RelayPoll nostrPoll();
    std::string nostrAck(const std::string& token, const std::vector<int>& failed,
                         const std::vector<std::string>& mediaIds, const std::vector<int>& held);
    std::vector<std::string> drainInbox();
    QCoro::Task<std::string> nostrLetHeld(std::int32_t identity, std::string peer, std::string word);
    using IdentPeers = std::vector<std::pair<std::int32_t, std::string>>;
    QCoro::Task<std::string> nostrMarkHeld(IdentPeers peers);
    QCoro::Task<std::string> nostrFirstChats(IdentPeers peers);
    QCoro::Task<std::string> nostrPinned(IdentPeers peers);
    void nostrFirst(const std::string& relayKey);
    void doorFocus(const std::string& onion);
    void doorAwake(const std::string& onion);
    std::string nostrKick();
    void nostrWarmHello();
    std::pair<std::int64_t, std::int64_t> catchupState();
    std::string addrCaught(const std::string& peerArg);
    std::string devicePairsOn();
    void sendHold(bool on);

    // --- files -------------------------------------------------------------
    QCoro::Task<std::string> fileSend(std::string job);
    QCoro::Task<std::string> fileFetch(std::string job);
    QCoro::Task<std::string> fileGot(std::string host, std::string dropId, std::string token);
    QCoro::Task<std::string> fileTakeBack(std::string job);
    QCoro::Task<std::string> fileValues(std::string job);
    std::optional<FileProgress> fileProgressOf(const std::string& key);
    std::optional<std::pair<std::int64_t, std::int64_t>> fileProgress(const std::string& key);
    void fileCancel(const std::string& key);
    // Tells the engine where its file-drop hosts are: a JSON object of host
    // label to address ({"f1": "https://..."}); empty clears them.
    std::string fileInit(const std::string& hosts);

    // --- pairing codes and handles -------------------------------------------
    QCoro::Task<std::string> pairShare(std::vector<std::uint8_t> bytes);
    std::string pairJoin(const std::string& code, const std::vector<std::uint8_t>& bytes);
    QCoro::Task<std::string> pairStep(std::int64_t handle);
    QCoro::Task<std::string> pairClose(std::int64_t handle);
    QCoro::Task<std::string> pairSeed(std::int32_t identity, std::string peer, std::string seedHex);
    QCoro::Task<std::string> decoyPairLook(std::string codePrefix);
    QCoro::Task<std::string> handleClaim(std::string handle, std::string invite, std::string bio);
    QCoro::Task<std::string> handleRelease(std::string handle);
    QCoro::Task<std::string> handleCheck(std::string handle);
    QCoro::Task<std::string> decoyHandleCheck(std::string handle);
    QCoro::Task<std::string> handleListing(std::string handle, bool listed, std::string name);
    QCoro::Task<std::string> ownHandleGetJson(std::string address);

    // --- web requests over Tor -------------------------------------------------
    QCoro::Task<std::string> torGetJsonOnIsolate(std::string address);
    QCoro::Task<std::string> torStrictGetOnIsolate(std::string address);
    QCoro::Task<std::string> updateGetOnIsolate(std::string address);
    QCoro::Task<std::string> decoyTorGetJson(std::string address);
    QCoro::Task<std::string> gifPost(std::string body);
    QCoro::Task<std::string> gifGet(std::string address);
    QCoro::Task<std::string> gifGetFile(std::string address, std::string path);
    QCoro::Task<std::string> searchPost(std::string address, std::string body);
    QCoro::Task<std::string> decoyTorPost(std::string address, std::string body);
    // The relay service's base address ("scheme://host"), a deployment setting.
    static void setRelayService(std::string base);
    static std::string gifSearchAddress();

    // --- knocks ------------------------------------------------------------
    QCoro::Task<std::string> knockRegister(std::string request);
    QCoro::Task<std::string> knockAddresses(std::string hiddenKeys);
    QCoro::Task<std::string> knockCheck();

    // --- Tor, transport and bridges --------------------------------------------
    std::string bridgeStatus();
    std::string setBridgeMode(const std::string& mode, const std::string& json);
    std::string restoreBridgeMode(const std::string& mode, const std::string& json);
    std::string bridgeLineChecks();
    void bridgeRetry();
    std::vector<std::string> builtinBridges();
    std::string bridgeCache();
    std::string autoMemory();
    std::string setBridgeCache(const std::string& text);
    std::string setAutoMemory(const std::string& text);
    Json transportState();
    std::string transportMode();
    std::string setTransportMode(const std::string& mode);
    std::string getStatus();
    std::vector<std::string> startSteps();
    bool startCaught();
    bool torPaused();
    std::string lastReconnect();
    void networkChanged(bool online = true);
    void connectivitySeen(bool online);
    void networkDetail(const std::string& text);
    void checkInWindow(bool open, int ago = 0);
    QCoro::Task<std::string> reconnectNow();
    QCoro::Task<std::string> reconnectForWait();
    // A Tor control without arguments on a worker; "error: timeout" after 70 s.
    QCoro::Task<std::string> torCtlOnIsolate(std::string symbol);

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
    std::string call1(engine::Text1 fn, const std::string& text);
    std::optional<Json> quietJson(char* result);

    // Plain paths behind the developer gate and the pair-argument step.
    QCoro::Task<std::string> sendOnIsolate(std::string peer, std::string text, bool hidden, std::int32_t identity,
                                           bool relay, bool rest, Millis timeout, std::string timeoutAnswer);
    QCoro::Task<std::string> nostrSendPlain(std::int32_t identity, std::string peer, std::string text);
    QCoro::Task<std::string> roomSendPlain(std::string roomKey, std::string peer, std::string text);
    QCoro::Task<std::string> sendFirstContactPlain(std::int32_t identity, std::string peer,
                                                   std::string firstContact, std::string text);
    QCoro::Task<std::string> roomSendFirstContactPlain(std::string roomKey, std::string creator,
                                                       std::string firstContact, std::string text);
    QCoro::Task<std::string> subscribeGated(std::int32_t identity, std::string key, bool fresh, bool hidden);
    QCoro::Task<std::string> subscribePlain(std::int32_t identity, std::string key, bool fresh, bool hidden);
    QCoro::Task<std::string> unsubscribePaired(std::int32_t identity, std::string key);
    QCoro::Task<std::string> letHeldPaired(std::int32_t identity, std::string peer, std::string word);
    QCoro::Task<std::string> identPeersCall(std::string function, IdentPeers peers);
    QCoro::Task<std::string> knock(std::string function, std::vector<std::string> texts, Millis timeout);
    void focusCall(LazyBinding<engine::Text1>& binding, const std::string& text);
    std::string keep(const char* symbol);
    std::string give(const char* symbol, const std::string& text);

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
        LazyBinding<engine::Text1> fileInit{"VeskFileInit"};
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
