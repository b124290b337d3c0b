// Every function the program binds is exported, results are fresh heap
// texts, and families that are not built yet say so instead of "ok".
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine_library.h"

namespace {

using test::engine;

const std::vector<const char*> kExports = {
    // facade, bound when it is made
    "VeskVersion", "VeskGenerateIdentity", "VeskRestoreIdentity", "VeskMyId", "VeskMyEdPubkey",
    "VeskMyXPubkey", "VeskMyEdPrivkey", "VeskMyXPrivkey", "VeskEncryptFor", "VeskDecryptFrom",
    "VeskStartListener", "VeskDrainInbox", "VeskGetStatus", "VeskNostrKick", "VeskMemStats",
    "VeskNostrInit", "VeskNostrSubscribe", "VeskNostrPoll", "VeskFirstContactPk",
    "VeskTransportState", "VeskTorPaused", "VeskRestartTor", "VeskSetTransportMode",
    "VeskIdFromEdPub", "VeskDecryptBackup", "VeskSetDebug",
    // bound on first use
    "VeskNostrFirst", "VeskAppFront", "VeskDoorFocus", "VeskDoorAwake", "VeskStartSteps",
    "VeskStartCaught", "VeskNostrWarmHello", "VeskCatchupState", "VeskLastReconnect",
    "VeskSetBridgeMode", "VeskRestoreBridgeMode", "VeskBridgeStatus", "VeskTransportMode",
    "VeskBridgeRetry", "VeskBridgeLineChecks", "VeskNetworkState", "VeskConnectivitySeen",
    "VeskNetworkDetail", "VeskCheckIn", "VeskDecoyLaneNew", "VeskFcKeyPk", "VeskFaceSign",
    "VeskOnionOfKey", "VeskHelloSealPk", "VeskIdentityPut", "VeskAddrCaught", "VeskSendHold",
    "VeskDevicePairsOn", "VeskPairJoin", "VeskFirstContactRelays", "VeskFileProgress",
    "VeskFileCancel", "VeskNostrAck", "VeskQuietIdentity", "VeskQuietDescribe",
    "VeskQuietFirstContactPk", "VeskVaultKeys", "VeskVaultSeal", "VeskVaultOpenMany",
    "VeskSetDecoy",
    // looked up at each call
    "VeskRoomKeygen", "VeskRoomFcPk", "VeskTraceCrash", "VeskPushSeal", "VeskFree",
    // worker calls
    "VeskFileSend", "VeskFileFetch", "VeskFileGot", "VeskFileDrop", "VeskFileValues",
    "VeskHandleClaim", "VeskHandleRelease", "VeskHandleCheck", "VeskDecoyHandleCheck",
    "VeskHandleListing", "VeskDecoyTorGetJSON", "VeskOwnHandleGetJSON", "VeskSearchPost",
    "VeskDecoyTorPost", "VeskGifPost", "VeskGifGet", "VeskGifGetFile", "VeskDecoyPairLook",
    "VeskKnockCheck", "VeskKnockRegister", "VeskKnockAddresses", "VeskSendTyping",
    "VeskRoomSubscribe",
    // sends
    "VeskSendTo", "VeskSendToAs", "VeskNostrSend", "VeskNostrSendHidden",
    "VeskNostrSendDeviceOpener", "VeskNostrSendFirstContact", "VeskRoomSend",
    "VeskRoomSendFirstContact", "VeskNostrSendHello",
    // listening
    "VeskNostrSubscribeNew", "VeskNostrSubscribeHidden", "VeskNostrSubscribeHiddenNew",
    "VeskNostrUnsubscribe", "VeskNostrSubscribeFcKey", "VeskNostrUnsubscribeFcKey",
    "VeskNostrSubscribeFirstContact", "VeskRoomSubscribeFirstContact", "VeskRoomUnsubscribe",
    "VeskRoomForget",
    // relay holds
    "VeskNostrLetHeld", "VeskNostrMarkHeld", "VeskNostrFirstChats", "VeskNostrPinned",
    // pairing
    "VeskPairShare", "VeskPairStep", "VeskPairCancel", "VeskPairSeed",
    // web
    "VeskTorGetJSON", "VeskTorGetStrict", "VeskUpdateGet",
    // Tor, transport and bridges
    "VeskBuiltinBridges", "VeskBridgeCache", "VeskAutoMemory", "VeskSetBridgeCache",
    "VeskSetAutoMemory", "VeskReconnectNow", "VeskReconnectWaiting", "VeskTorStop", "VeskTorResume",
    "VeskTorClientOnly", "VeskWipeHold",
    // PIN table
    "VeskPinNewTable", "VeskPinUpgrade", "VeskPinCalibrate", "VeskPinBegin", "VeskPinFinish",
    "VeskPinSetupFinish", "VeskPinRewrapFinish", "VeskPinDrop", "VeskPinClear", "VeskPinFits",
    // chunk keys
    "VeskChunkKeyOpen", "VeskChunkKeyDrop", "VeskSealChunk", "VeskOpenChunk"};

TEST(EngineExports, EveryBoundNameIsExported) {
  for (const char* name : kExports) {
    EXPECT_NE(engine().symbol(name), nullptr) << name;
  }
}

TEST(EngineExports, ResultsAreFreshHeapTexts) {
  // The program zero-fills secret results in place: a shared or static
  // buffer would be damaged for the next caller.
  using Fn = char* (*)();
  auto version = engine().function<Fn>("VeskVersion");
  char* first = version();
  std::string before(first);
  first[0] = '\0';
  char* second = version();
  EXPECT_NE(first, second);
  EXPECT_EQ(std::string(second), before);
  engine().take(first);
  engine().take(second);
  auto freeText = engine().function<void (*)(char*)>("VeskFree");
  freeText(nullptr);  // releasing nothing is harmless
}

struct NotBuiltCase {
  const char* family;
  std::function<std::string()> call;
};

TEST(EngineExports, FamiliesNotBuiltAnswerSo) {
  const auto& e = engine();
  const std::vector<NotBuiltCase> cases = {
      {"device lanes", [&] { return e.call("VeskSendHold", std::int32_t{1}); }},
      {"knocks", [&] { return e.call("VeskKnockCheck"); }},
      {"backups", [&] { return e.call("VeskDecryptBackup", "a", "b"); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), "error: " + std::string(c.family) + " not built");
  }
}

TEST(EngineExports, IntegerAnswersMeanNotYet) {
  using IntFn = std::int32_t (*)();
  EXPECT_EQ(engine().function<IntFn>("VeskTorPaused")(), 0);
  EXPECT_EQ(engine().function<IntFn>("VeskFirstContactRelays")(), 0);
  // No onion listener was started, so nothing arrived: the empty text, never
  // an error text that would be read as a frame.
  EXPECT_EQ(engine().call("VeskDrainInbox"), "");
}

TEST(EngineExports, HousekeepingCalls) {
  engine().function<void (*)(std::int32_t)>("VeskSetDebug")(0);
  std::string stats = engine().call("VeskMemStats");
  EXPECT_EQ(stats.rfind("{\"heapAlloc\":", 0), 0u) << stats;
  EXPECT_EQ(engine().call("VeskAppFront", std::int32_t{0}), "ok");
  EXPECT_EQ(engine().call("VeskTraceCrash", "/tmp/crash.txt").rfind("error: ", 0), 0u);
}

}  // namespace
