// The in-memory folder: files come back by name until dropped, the empty name
// clears all, the folder is bounded, every byte it held is zero-filled when it
// goes, and many threads may use it at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "alloc_probe.h"
#include "engine_library.h"

namespace folder_calls {

using Memory = void (*)(std::int32_t);
using Put = std::int32_t (*)(const char*, const std::uint8_t*, std::int64_t);
using Get = std::int32_t (*)(const char*, std::uint8_t**, std::int64_t*);
using FreeBytes = void (*)(std::uint8_t*, std::int64_t);
using Drop = void (*)(const char*);

struct FolderApi {
  Memory memory = test::engine().function<Memory>("VeskFolderMemory");
  Put put = test::engine().function<Put>("VeskFolderPut");
  Get get = test::engine().function<Get>("VeskFolderGet");
  FreeBytes freeBytes = test::engine().function<FreeBytes>("VeskFreeBytes");
  Drop drop = test::engine().function<Drop>("VeskFolderDrop");

  std::int32_t putText(const char* name, const std::string& text) const {
    return put(name, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int64_t>(text.size()));
  }
  // The file's bytes as text, or "<none>".
  std::string getText(const char* name) const {
    std::uint8_t* bytes = nullptr;
    std::int64_t length = -1;
    if (get(name, &bytes, &length) != 1) {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(length, 0);
      return "<none>";
    }
    EXPECT_NE(bytes, nullptr) << "even an empty file gives a buffer";
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    freeBytes(bytes, length);
    return text;
  }
  std::string names() const { return test::engine().call("VeskFolderNames"); }
};

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(api.memory, nullptr);
    ASSERT_NE(api.put, nullptr);
    ASSERT_NE(api.get, nullptr);
    ASSERT_NE(api.freeBytes, nullptr);
    ASSERT_NE(api.drop, nullptr);
    api.memory(1);
    api.drop("");
  }
  void TearDown() override { api.drop(""); }
  FolderApi api;
};

TEST_F(Folder, FilesComeBackByNameUntilDropped) {
  EXPECT_EQ(api.names(), "");
  EXPECT_EQ(api.putText("nostr_seen_ab", "one\ntwo\n"), 1);
  EXPECT_EQ(api.putText("onion.key", std::string("k\0y", 3)), 1);
  EXPECT_EQ(api.putText("nostr_book", ""), 1);
  EXPECT_EQ(api.getText("nostr_seen_ab"), "one\ntwo\n");
  EXPECT_EQ(api.getText("onion.key"), std::string("k\0y", 3));
  EXPECT_EQ(api.getText("nostr_book"), "");
  EXPECT_EQ(api.getText("nostr_last_ab"), "<none>");
  EXPECT_EQ(api.names(), "nostr_book\nnostr_seen_ab\nonion.key");

  EXPECT_EQ(api.putText("onion.key", "replaced"), 1);
  EXPECT_EQ(api.getText("onion.key"), "replaced");
  api.drop("onion.key");
  api.drop("never-there");
  EXPECT_EQ(api.getText("onion.key"), "<none>");
  EXPECT_EQ(api.names(), "nostr_book\nnostr_seen_ab");
  api.drop("");
  EXPECT_EQ(api.names(), "");
  EXPECT_EQ(api.getText("nostr_seen_ab"), "<none>");
}

TEST_F(Folder, RefusesBadCallsAndWorksOnlyWhileOn) {
  for (const char* name : {"", "a/b", "a\\b", "line\nbreak", "\xff\xfe"})
    EXPECT_EQ(api.putText(name, "x"), 0) << name;
  EXPECT_EQ(api.putText(std::string(256, 'n').c_str(), "x"), 0) << "name too long";
  EXPECT_EQ(api.put(nullptr, nullptr, 0), 0);
  EXPECT_EQ(api.put("a", nullptr, 4), 0) << "bytes missing";
  EXPECT_EQ(api.put("a", reinterpret_cast<const std::uint8_t*>("x"), -1), 0);
  EXPECT_EQ(api.get("a", nullptr, nullptr), 0);
  api.freeBytes(nullptr, 5);  // nothing to release
  api.drop(nullptr);
  EXPECT_EQ(api.names(), "");

  api.memory(0);
  EXPECT_EQ(api.putText("a", "x"), 0);
  api.memory(1);
  EXPECT_EQ(api.putText("a", "x"), 1);
}

TEST_F(Folder, IsBoundedByFileSizeCountAndTotal) {
  const std::int64_t fileMax = 16 * 1024 * 1024;
  std::vector<std::uint8_t> big(fileMax + 1, 7);
  EXPECT_EQ(api.put("big", big.data(), fileMax + 1), 0);
  EXPECT_EQ(api.names(), "");
  for (const char* name : {"b1", "b2", "b3", "b4"}) EXPECT_EQ(api.put(name, big.data(), fileMax), 1) << name;
  EXPECT_EQ(api.putText("one-more", "x"), 0) << "64 MiB in all";
  EXPECT_EQ(api.put("b4", big.data(), fileMax), 1) << "a replacement counts only its growth";
  EXPECT_EQ(api.putText("b4", "small"), 1);
  EXPECT_EQ(api.putText("one-more", "x"), 1) << "room again";
  api.drop("");

  for (int i = 0; i < 4096; ++i) ASSERT_EQ(api.putText(("f" + std::to_string(i)).c_str(), "x"), 1) << i;
  EXPECT_EQ(api.putText("f4096", "x"), 0) << "4096 files at most";
  EXPECT_EQ(api.putText("f7", "y"), 1) << "an existing name may still be replaced";
}

TEST_F(Folder, ZeroFillsBytesWhenReplacedDroppedOrGivenBack) {
  const std::string secret = "onion-key-bytes-9f3c2a71d0e54b88";
  test::watchFreedBlocksFor(secret);
  ASSERT_EQ(api.putText("onion.key", secret), 1);
  ASSERT_EQ(api.putText("onion.key", "other bytes"), 1);
  ASSERT_EQ(api.putText("nostr_topup", secret), 1);
  std::uint8_t* bytes = nullptr;
  std::int64_t length = 0;
  ASSERT_EQ(api.get("nostr_topup", &bytes, &length), 1);
  EXPECT_EQ(length, static_cast<std::int64_t>(secret.size()));
  EXPECT_EQ(std::memcmp(bytes, secret.data(), secret.size()), 0);
  api.freeBytes(bytes, length);
  api.drop("nostr_topup");
  ASSERT_EQ(api.putText("nostr_book", secret), 1);
  api.drop("");
  const bool leaked = test::needleFreed();
  test::stopWatching();
  EXPECT_FALSE(leaked) << "a block holding the bytes was given back without being zero-filled";
}

TEST_F(Folder, ManyThreadsAtOnceSeeWholeFiles) {
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "nostr_seen_" + std::to_string(t % 3);
      for (int i = 0; i < 300; ++i) {
        const std::string text(64 + i % 7, static_cast<char>('a' + t));
        api.putText(name.c_str(), text);
        const std::string back = api.getText(name.c_str());
        if (back != "<none>" && back.find_first_not_of(back[0]) != std::string::npos) ++torn;
        if (i % 50 == 0) api.drop(name.c_str());
        if (t == 0 && i % 100 == 0) (void)api.names();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace folder_calls
