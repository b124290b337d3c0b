// Chunk keys: a sealed chunk is 16 bytes longer and opens only with its own
// handle, counter and kind; refused keys and bad calls fail without a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine_library.h"

namespace {

using Open = std::int64_t (*)(const std::uint8_t*, std::int32_t);
using Drop = void (*)(std::int64_t);
using Chunk = std::int32_t (*)(std::int64_t, std::uint64_t, std::uint8_t, const std::uint8_t*,
                               std::int32_t, std::uint8_t*);

struct ChunkApi {
  Open open = test::engine().function<Open>("VeskChunkKeyOpen");
  Drop drop = test::engine().function<Drop>("VeskChunkKeyDrop");
  Chunk seal = test::engine().function<Chunk>("VeskSealChunk");
  Chunk unseal = test::engine().function<Chunk>("VeskOpenChunk");
};

std::vector<std::uint8_t> key(std::uint8_t fill) { return std::vector<std::uint8_t>(32, fill); }

TEST(ChunkKeys, SealedChunksRoundTripForEverySize) {
  ChunkApi api;
  auto k = key(7);
  std::int64_t handle = api.open(k.data(), 32);
  ASSERT_GE(handle, 1);
  for (std::int32_t size : {0, 1, 15, 16, 65536}) {
    std::vector<std::uint8_t> plain(size), sealed(size + 16), opened(size);
    for (std::int32_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i * 31);
    ASSERT_EQ(api.seal(handle, 9, 2, plain.data(), size, sealed.data()), size + 16) << size;
    ASSERT_EQ(api.unseal(handle, 9, 2, sealed.data(), size + 16, opened.data()), size) << size;
    EXPECT_EQ(opened, plain) << size;
  }
  api.drop(handle);
}

TEST(ChunkKeys, WrongHandleCounterKindOrByteFailsToOpen) {
  ChunkApi api;
  auto k1 = key(1), k2 = key(2);
  std::int64_t h1 = api.open(k1.data(), 32), h2 = api.open(k2.data(), 32);
  ASSERT_NE(h1, h2);
  std::vector<std::uint8_t> plain(100, 0x5a), sealed(116), out(100);
  ASSERT_EQ(api.seal(h1, 4, 1, plain.data(), 100, sealed.data()), 116);
  EXPECT_EQ(api.unseal(h2, 4, 1, sealed.data(), 116, out.data()), -1) << "other key";
  EXPECT_EQ(api.unseal(h1, 5, 1, sealed.data(), 116, out.data()), -1) << "other counter";
  EXPECT_EQ(api.unseal(h1, 4, 0, sealed.data(), 116, out.data()), -1) << "other kind";
  EXPECT_EQ(api.unseal(h1, 4, 1, sealed.data(), 115, out.data()), -1) << "cut short";
  sealed[50] ^= 1;
  EXPECT_EQ(api.unseal(h1, 4, 1, sealed.data(), 116, out.data()), -1) << "changed byte";
  sealed[50] ^= 1;
  EXPECT_EQ(api.unseal(h1, 4, 1, sealed.data(), 116, out.data()), 100);

  // The same key under a fresh handle opens it; a dropped handle does not.
  std::int64_t again = api.open(k1.data(), 32);
  EXPECT_EQ(api.unseal(again, 4, 1, sealed.data(), 116, out.data()), 100);
  api.drop(h1);
  EXPECT_EQ(api.unseal(h1, 4, 1, sealed.data(), 116, out.data()), -1);
  api.drop(h2);
  api.drop(again);
}

TEST(ChunkKeys, SealsInPlace) {
  ChunkApi api;
  auto k = key(3);
  std::int64_t handle = api.open(k.data(), 32);
  std::vector<std::uint8_t> buffer(64 + 16, 0x11), plain(64, 0x11);
  ASSERT_EQ(api.seal(handle, 1, 1, buffer.data(), 64, buffer.data()), 80);
  ASSERT_EQ(api.unseal(handle, 1, 1, buffer.data(), 80, buffer.data()), 64);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 64), plain);
  api.drop(handle);
}

TEST(ChunkKeys, RefusedKeysAndBadCallsFail) {
  ChunkApi api;
  auto k = key(4);
  EXPECT_LT(api.open(nullptr, 32), 1);
  EXPECT_LT(api.open(k.data(), 16), 1);
  EXPECT_LT(api.open(k.data(), 33), 1);
  EXPECT_LT(api.open(k.data(), -1), 1);
  api.drop(0);
  api.drop(-5);
  api.drop(std::int64_t{1} << 50);

  std::int64_t handle = api.open(k.data(), 32);
  std::vector<std::uint8_t> in(32), out(48);
  EXPECT_EQ(api.seal(handle, 0, 0, in.data(), -1, out.data()), -1);
  EXPECT_EQ(api.seal(handle, 0, 0, nullptr, 32, out.data()), -1);
  EXPECT_EQ(api.seal(handle, 0, 0, in.data(), 32, nullptr), -1);
  EXPECT_EQ(api.seal(0, 0, 0, in.data(), 32, out.data()), -1);
  EXPECT_EQ(api.unseal(handle, 0, 0, in.data(), 10, out.data()), -1);
  EXPECT_EQ(api.unseal(handle, 0, 0, nullptr, 32, out.data()), -1);
  api.drop(handle);
}

}  // namespace
