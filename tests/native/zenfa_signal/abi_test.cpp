// The calling convention: ABI number, build texts, framing and release.
#include <gtest/gtest.h>

#include <regex>

#include "zs_build_info.h"
#include "zs_client.h"

namespace zstest {
namespace {

using OperationFn = std::int32_t (*)(const std::uint8_t*, std::size_t, std::uint8_t**, std::size_t*);

TEST(Abi, VersionAndBuildTextsHaveTheirPinnedForms) {
  auto abi = reinterpret_cast<std::uint32_t (*)()>(Library::shared().symbol("zs_abi_version"));
  ASSERT_NE(abi, nullptr);
  EXPECT_EQ(abi(), 4u);
  Reply info = call("build_info", {});
  ASSERT_EQ(info.status, 0);
  ASSERT_EQ(info.fields.size(), 2u);
  std::string protocol(info.at(0).begin(), info.at(0).end());
  std::string ratchet(info.at(1).begin(), info.at(1).end());
  EXPECT_EQ(protocol, ZS_BUILD_SOURCE_PROTOCOL);
  EXPECT_EQ(ratchet, ZS_BUILD_SOURCE_PQ_RATCHET);
  EXPECT_TRUE(std::regex_match(protocol, std::regex(R"(git\+\S+\?rev=([0-9a-f]{40})#\1)")));
  EXPECT_TRUE(std::regex_match(ratchet, std::regex(R"(git\+\S+\.git\?tag=v1\.5\.3#[0-9a-f]{40})")));
}

TEST(Abi, EveryOperationIsExported) {
  for (const char* name :
       {"identity_generate", "identity_from_private", "prekey_generate", "signed_prekey_generate",
        "kyber_prekey_generate", "prekey_public", "verify", "bundle_build", "bundle_parse",
        "session_from_bundle", "encrypt", "prekey_message_info", "decrypt_prekey",
        "decrypt_signal", "session_info", "session_promote", "sign", "verify_ctx", "build_info",
        "session_drop_below", "parse", "free"})
    EXPECT_NE(Library::shared().symbol(std::string("zs_") + name), nullptr) << name;
}

TEST(Abi, BadFramingAndMissingFieldsAreRefusedWithoutAnAnswer) {
  auto fn = reinterpret_cast<OperationFn>(Library::shared().symbol("zs_prekey_generate"));
  std::uint8_t* answer = reinterpret_cast<std::uint8_t*>(0x1);
  std::size_t length = 99;
  const std::uint8_t truncated[] = {4, 0, 0, 0, 1, 2};
  EXPECT_EQ(fn(truncated, sizeof truncated, &answer, &length), 1);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(length, 0u);
  const std::uint8_t stray[] = {4, 0, 0, 0, 1, 0, 0, 0, 7};
  EXPECT_EQ(fn(stray, sizeof stray, &answer, &length), 1);
  EXPECT_EQ(fn(nullptr, 4, &answer, &length), 1);
  EXPECT_EQ(fn(truncated, 0, nullptr, &length), 1);

  EXPECT_EQ(call("prekey_generate", {}).status, 1);
  EXPECT_EQ(call("prekey_generate", {Bytes{1, 2, 3}}).status, 1);
  EXPECT_EQ(call("prekey_public", {7u, Bytes{1}}).status, 1);
  Reply oneTime = call("prekey_generate", {999999u});
  ASSERT_EQ(oneTime.status, 0);
  EXPECT_EQ(oneTime.at(1).size(), 33u);
  Reply pub = call("prekey_public", {0u, oneTime.at(0)});
  ASSERT_EQ(pub.status, 0);
  EXPECT_EQ(pub.u32(0), 999999u);
  EXPECT_TRUE(pub.at(2).empty());
  // A record of one kind is not taken as another.
  EXPECT_EQ(call("prekey_public", {1u, oneTime.at(0)}).status, 1);
}

TEST(Abi, AnswersAreReleasedByZsFree) {
  auto fn = reinterpret_cast<OperationFn>(Library::shared().symbol("zs_build_info"));
  auto release = reinterpret_cast<void (*)(std::uint8_t*, std::size_t)>(Library::shared().symbol("zs_free"));
  std::uint8_t input = 0;
  std::uint8_t* answer = nullptr;
  std::size_t length = 0;
  ASSERT_EQ(fn(&input, 0, &answer, &length), 0);
  ASSERT_NE(answer, nullptr);
  EXPECT_GT(length, 8u);
  release(answer, length);
  release(nullptr, 0);

  // An operation with an empty answer still hands over a buffer to release.
  Reply id = call("identity_generate", {});
  Reply key = call("signed_prekey_generate", {id.at(0), 1u, U64{1}});
  auto verify = reinterpret_cast<OperationFn>(Library::shared().symbol("zs_verify"));
  Bytes framed = frame({id.at(1), key.at(1), key.at(2)});
  ASSERT_EQ(verify(framed.data(), framed.size(), &answer, &length), 0);
  EXPECT_EQ(length, 0u);
  release(answer, length);
}

}  // namespace
}  // namespace zstest
