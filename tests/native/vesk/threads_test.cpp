// Many threads inside the engine at once: identity swaps, readers,
// derivations, seals and chunk keys, each answer still well formed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_library.h"

namespace {

using test::engine;
using test::isLowerHex;

using Open = std::int64_t (*)(const std::uint8_t*, std::int32_t);
using Drop = void (*)(std::int64_t);
using Chunk = std::int32_t (*)(std::int64_t, std::uint64_t, std::uint8_t, const std::uint8_t*,
                               std::int32_t, std::uint8_t*);

TEST(Threads, ConcurrentCallsKeepEveryAnswerWellFormed) {
  auto a = test::fixedIdentityA();
  auto b = test::fixedIdentityB();
  const std::string idB = engine().call("VeskRestoreIdentity", b.edPriv.c_str(), b.xPriv.c_str());
  const std::string idA = engine().call("VeskRestoreIdentity", a.edPriv.c_str(), a.xPriv.c_str());
  const std::set<std::string> ids = {idA, idB};
  std::string vault = engine().call("VeskVaultKeys");
  const std::string vaultPub = vault.substr(8, 64), vaultPriv = vault.substr(82, 64);

  auto chunkOpen = engine().function<Open>("VeskChunkKeyOpen");
  auto chunkDrop = engine().function<Drop>("VeskChunkKeyDrop");
  auto seal = engine().function<Chunk>("VeskSealChunk");
  auto unseal = engine().function<Chunk>("VeskOpenChunk");

  std::atomic<int> faults{0};
  auto check = [&](bool ok) {
    if (!ok) faults.fetch_add(1);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        switch ((t + i) % 6) {
          case 0: {
            const auto& who = (i % 2 == 0) ? a : b;
            check(ids.count(engine().call("VeskRestoreIdentity", who.edPriv.c_str(),
                                          who.xPriv.c_str())) == 1);
            break;
          }
          case 1: {
            std::string pub = engine().call("VeskMyEdPubkey");
            check(ids.count(engine().call("VeskIdFromEdPub", pub.c_str())) == 1);
            check(isLowerHex(engine().call("VeskMyXPrivkey"), 64));
            break;
          }
          case 2:
            check(isLowerHex(engine().call("VeskFirstContactPk", std::int32_t{0}, std::int32_t{i}),
                             64));
            check(isLowerHex(engine().call("VeskFaceSign", "0102"), 128));
            break;
          case 3: {
            std::string sealed = engine().call("VeskVaultSeal", vaultPub.c_str(), "AQID");
            std::string list = "[\"" + sealed + "\"]";
            check(engine().call("VeskVaultOpenMany", vaultPriv.c_str(), list.c_str()) ==
                  "[\"AQID\"]");
            break;
          }
          case 4: {
            std::vector<std::uint8_t> key(32, static_cast<std::uint8_t>(t)), plain(256, 9),
                sealed(272), opened(256);
            std::int64_t handle = chunkOpen(key.data(), 32);
            check(seal(handle, i, 1, plain.data(), 256, sealed.data()) == 272);
            check(unseal(handle, i, 1, sealed.data(), 272, opened.data()) == 256 &&
                  opened == plain);
            chunkDrop(handle);
            break;
          }
          default:
            check(engine().call("VeskMemStats").rfind("{\"heapAlloc\":", 0) == 0);
            check(engine().call("VeskRoomKeygen").size() == 129);
            check(engine().call("VeskNostrPoll") == "error: relays not built");
            break;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(faults.load(), 0);
}

}  // namespace
