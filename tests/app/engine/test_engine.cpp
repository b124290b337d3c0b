// A stand-in engine library for the bridge tests: it answers what the test
// told it to, records what it was called with, and can answer at a bad
// address, with malformed UTF-8 or slowly. It lacks VeskFaceSign on purpose.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::mutex m;
std::map<std::string, std::string> answers;  // function -> answer ("@bad" = bad address, "@null" = null)
std::map<std::string, std::string> calls;    // function -> last arguments, joined by "|"
int frees = 0;
bool lastFreeZero = false;
int debugValue = -1;

std::map<std::string, int> counts;          // function -> number of calls

// An answer "@sleep=<ms>;<text>" answers <text> after <ms> milliseconds.
char* answer(const std::string& fn, const std::string& args) {
    std::unique_lock lock(m);
    calls[fn] = args;
    ++counts[fn];
    auto it = answers.find(fn);
    std::string text = it == answers.end() ? "ok:" + fn : it->second;
    if (text.rfind("@sleep=", 0) == 0) {
        const auto semi = text.find(';');
        const int ms = std::atoi(text.substr(7, semi - 7).c_str());
        text = text.substr(semi + 1);
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    if (text == "@bad") return reinterpret_cast<char*>(0x10);
    if (text == "@null") return nullptr;
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out, text.data(), text.size() + 1);
    return out;
}
std::string s(const char* p) { return p ? p : "(null)"; }
std::string i(std::int32_t v) { return std::to_string(v); }
}  // namespace

EXPORT void VeskFree(char* p) {
    std::lock_guard lock(m);
    ++frees;
    lastFreeZero = true;
    for (char* q = p; *q; ++q) lastFreeZero = false;  // zero-filled texts read as empty
    std::free(p);
}

// Test controls.
EXPORT void TestEngineAnswer(const char* fn, const char* text) {
    std::lock_guard lock(m);
    if (text) {
        answers[fn] = text;
    } else {
        answers.erase(fn);
    }
}
EXPORT char* TestEngineCalls(const char* fn) {
    std::lock_guard lock(m);
    auto it = calls.find(fn);
    const std::string text = it == calls.end() ? "-" : it->second;
    return strdup(text.c_str());
}
EXPORT int TestEngineCount(const char* fn) {
    std::lock_guard lock(m);
    return counts[fn];
}
EXPORT void TestEngineReset() {
    std::lock_guard lock(m);
    answers.clear();
    calls.clear();
    counts.clear();
    frees = 0;
    lastFreeZero = false;
}
EXPORT int TestEngineFrees() {
    std::lock_guard lock(m);
    return frees;
}
EXPORT int TestEngineLastFreeZero() {
    std::lock_guard lock(m);
    return lastFreeZero;
}
EXPORT int TestEngineDebug() { return debugValue; }

// Sleeps for the number of milliseconds given, then answers.
EXPORT char* TestSlow(const char* ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    return answer("TestSlow", s(ms));
}

#define T0(name) EXPORT char* name() { return answer(#name, ""); }
#define T1(name) EXPORT char* name(const char* a) { return answer(#name, s(a)); }
#define T2(name) EXPORT char* name(const char* a, const char* b) { return answer(#name, s(a) + "|" + s(b)); }
#define T3(name) \
    EXPORT char* name(const char* a, const char* b, const char* c) { return answer(#name, s(a) + "|" + s(b) + "|" + s(c)); }
#define T4(name)                                                                  \
    EXPORT char* name(const char* a, const char* b, const char* c, const char* d) { \
        return answer(#name, s(a) + "|" + s(b) + "|" + s(c) + "|" + s(d));         \
    }
#define TI(name) EXPORT char* name(std::int32_t a) { return answer(#name, i(a)); }
#define TII(name) EXPORT char* name(std::int32_t a, std::int32_t b) { return answer(#name, i(a) + "|" + i(b)); }
#define TIT(name) EXPORT char* name(std::int32_t a, const char* b) { return answer(#name, i(a) + "|" + s(b)); }
#define TITT(name) \
    EXPORT char* name(std::int32_t a, const char* b, const char* c) { return answer(#name, i(a) + "|" + s(b) + "|" + s(c)); }
#define TTI(name) EXPORT char* name(const char* a, std::int32_t b) { return answer(#name, s(a) + "|" + i(b)); }

// The twenty-six bound when the facade is made.
T0(VeskVersion) T0(VeskGenerateIdentity) T2(VeskRestoreIdentity) T0(VeskMyId) T0(VeskMyEdPubkey) T0(VeskMyXPubkey)
T0(VeskMyEdPrivkey) T0(VeskMyXPrivkey) TITT(VeskEncryptFor) TITT(VeskDecryptFrom) T1(VeskStartListener)
T0(VeskDrainInbox) T0(VeskGetStatus) T0(VeskNostrKick) T0(VeskMemStats) T1(VeskNostrInit) TIT(VeskNostrSubscribe)
T0(VeskNostrPoll) TII(VeskFirstContactPk) T0(VeskTransportState) T0(VeskRestartTor) T1(VeskSetTransportMode)
T1(VeskIdFromEdPub) T2(VeskDecryptBackup)
EXPORT std::int32_t VeskTorPaused() {
    char* p = answer("VeskTorPaused", "");
    const int n = std::atoi(p);
    std::free(p);
    return n;
}
EXPORT void VeskSetDebug(std::int32_t on) { debugValue = on; }

// Some of those bound on first use or looked up at each call.
T1(VeskOnionOfKey) TIT(VeskHelloSealPk) TIT(VeskIdentityPut) T1(VeskFcKeyPk) T0(VeskRoomKeygen) T1(VeskRoomFcPk)
T0(VeskVaultKeys) T2(VeskVaultSeal) T2(VeskVaultOpenMany) T0(VeskQuietIdentity) T3(VeskQuietDescribe)
TTI(VeskQuietFirstContactPk) T0(VeskDecoyLaneNew) TI(VeskAppFront) T2(VeskPushSeal)
T1(TestOne) T2(TestTwo) T3(TestThree) T4(TestFour) TIT(TestIdentOne) TITT(TestIdentTwo)

#define TL(name) EXPORT char* name(std::int64_t a) { return answer(#name, std::to_string(a)); }
#define TITTT(name)                                                                        \
    EXPORT char* name(std::int32_t a, const char* b, const char* c, const char* d) {        \
        return answer(#name, i(a) + "|" + s(b) + "|" + s(c) + "|" + s(d));                   \
    }

// Sends.
T2(VeskSendTo) TITT(VeskSendToAs) TITT(VeskNostrSend) TITT(VeskNostrSendHidden) TITT(VeskNostrSendDeviceOpener)
TITTT(VeskNostrSendFirstContact) T3(VeskRoomSend) T4(VeskRoomSendFirstContact) TITTT(VeskNostrSendHello)
T2(VeskSendTyping)
// Listening.
TIT(VeskNostrSubscribeNew) TIT(VeskNostrSubscribeHidden) TIT(VeskNostrSubscribeHiddenNew) TIT(VeskNostrUnsubscribe)
TITT(VeskNostrSubscribeFcKey) TIT(VeskNostrUnsubscribeFcKey) TII(VeskNostrSubscribeFirstContact)
T1(VeskRoomSubscribeFirstContact) T1(VeskRoomUnsubscribe) T2(VeskRoomForget) T2(VeskRoomSubscribe)
// Polling, holds and state.
T2(VeskNostrAck) TITT(VeskNostrLetHeld) T1(VeskNostrMarkHeld) T1(VeskNostrFirstChats) T1(VeskNostrPinned)
T1(VeskNostrFirst) T1(VeskDoorFocus) T1(VeskDoorAwake) T0(VeskNostrWarmHello) T0(VeskCatchupState)
TIT(VeskAddrCaught) TI(VeskDevicePairsOn) TI(VeskSendHold)
// Files.
T1(VeskFileSend) T1(VeskFileFetch) T3(VeskFileGot) T1(VeskFileDrop) T1(VeskFileValues) T1(VeskFileProgress)
T1(VeskFileCancel)
// Pairing and handles.
T1(VeskPairShare) T2(VeskPairJoin) TL(VeskPairStep) TL(VeskPairCancel) TITT(VeskPairSeed) T1(VeskDecoyPairLook)
T3(VeskHandleClaim) T1(VeskHandleRelease) T1(VeskHandleCheck) T1(VeskDecoyHandleCheck) T3(VeskHandleListing)
T1(VeskOwnHandleGetJSON)
// Web.
T1(VeskTorGetJSON) T1(VeskDecoyTorGetJSON) T1(VeskTorGetStrict) T1(VeskUpdateGet) T2(VeskGifPost) T1(VeskGifGet)
T2(VeskGifGetFile) T2(VeskSearchPost) T2(VeskDecoyTorPost)
// Knocks.
T1(VeskKnockRegister) T1(VeskKnockAddresses) T0(VeskKnockCheck)
// Tor, transport and bridges.
T2(VeskSetBridgeMode) T2(VeskRestoreBridgeMode) T0(VeskBridgeRetry) T1(VeskSetBridgeCache) T1(VeskSetAutoMemory)
T0(VeskAutoMemory) T0(VeskStartSteps) T0(VeskLastReconnect) TI(VeskNetworkState) TI(VeskConnectivitySeen)
T1(VeskNetworkDetail) TI(VeskCheckIn) T0(VeskReconnectNow) T0(VeskReconnectWaiting) T0(VeskTorStop)
T0(VeskTorResume) T0(VeskTorClientOnly) T0(VeskWipeHold)
// A lean build lacks these, to show the fixed answers for missing functions.
#ifndef TEST_ENGINE_LEAN
T0(VeskBridgeStatus) T0(VeskBridgeLineChecks) T1(VeskBuiltinBridges) T0(VeskBridgeCache) T0(VeskTransportMode)
T0(VeskStartCaught)
EXPORT std::int32_t VeskFirstContactRelays() {
    char* p = answer("VeskFirstContactRelays", "");
    const int n = std::atoi(p);
    std::free(p);
    return n;
}
#endif
