// The web exports of libvesk.so, loaded as the program loads it, while the
// engine's tor has not been started: every fetch answers the tor text the
// program shows as "Tor isn't connected yet", after bad input is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine_library.h"
#include "support/temp_folder.h"

namespace {

using test::engine;

constexpr const char* kNoTor = "error: tor client not ready";

TEST(WebExports, WithoutTorEveryFetchAnswersTor) {
  zenfa::test::TempFolder folder;
  const std::string file = folder.file("tile.part");
  const std::string answers[] = {
      engine().call("VeskTorGetJSON", "https://registry.example/.well-known/zenfa.json?name=abc"),
      engine().call("VeskDecoyTorGetJSON",
                    "https://registry.example/.well-known/zenfa.json?name=abc"),
      engine().call("VeskTorGetStrict", "https://pages.example/article"),
      engine().call("VeskUpdateGet", "https://updates.example/version.json"),
      engine().call("VeskGifPost", "https://relay.example/gif/v1/search", R"({"q":"cat"})"),
      engine().call("VeskGifGet", "https://relay.example/gif/v1/trending?lang=en"),
      engine().call("VeskGifGetFile", "https://relay.example/gif/v1/m/a.gif", file.c_str()),
      engine().call("VeskDecoyTorPost", "https://relay.example/handle/search", R"({"q":"abc"})"),
  };
  for (const auto& answer : answers) EXPECT_EQ(answer, kNoTor);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(WebExports, BadInputIsRefusedBeforeTorIsAsked) {
  EXPECT_EQ(engine().call("VeskTorGetStrict", "http://pages.example/"), "error: req: bad address");
  EXPECT_EQ(engine().call("VeskTorGetJSON", "https://me@registry.example/"),
            "error: req: bad address");
  EXPECT_EQ(engine().call("VeskTorGetStrict", static_cast<const char*>(nullptr)),
            "error: req: bad address");
  EXPECT_EQ(
      engine().call("VeskGifGetFile", "https://relay.example/gif/v1/m/a.gif", "relative.part"),
      "error: req: bad path");
  EXPECT_EQ(engine().call("VeskGifPost", "https://relay.example/gif/v1/search", "not json"),
            "error: req: bad body");
}

}  // namespace
