// Room keys, vault seals, the push seal and identity boxes: each round trip
// works with the right key and is refused with a wrong one.
#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>
#include <string>
#include <vector>

#include "engine_library.h"

namespace {

using test::engine;
using test::isLowerHex;

struct VaultPair {
  std::string pub;
  std::string priv;
};

VaultPair vaultKeys() {
  std::string json = engine().call("VeskVaultKeys");
  std::smatch match;
  EXPECT_TRUE(std::regex_match(
      json, match, std::regex("^\\{\"pub\":\"([0-9a-f]{64})\",\"priv\":\"([0-9a-f]{64})\"\\}$")))
      << json;
  return {match[1].str(), match[2].str()};
}

TEST(Seals, VaultItemsOpenOnlyWithTheirKey) {
  VaultPair mine = vaultKeys();
  VaultPair other = vaultKeys();
  EXPECT_NE(mine.priv, other.priv);
  const std::string item = "eyJrIjoidiJ9";  // Base64 of {"k":"v"}
  std::string sealed = engine().call("VeskVaultSeal", mine.pub.c_str(), item.c_str());
  ASSERT_EQ(sealed.rfind("error", 0), std::string::npos) << sealed;
  EXPECT_NE(engine().call("VeskVaultSeal", mine.pub.c_str(), item.c_str()), sealed)
      << "each seal is fresh";
  std::string foreign = engine().call("VeskVaultSeal", other.pub.c_str(), item.c_str());
  std::string empty = engine().call("VeskVaultSeal", mine.pub.c_str(), "");

  std::string list =
      "[\"" + sealed + "\",\"" + foreign + "\",\"bm90IHNlYWxlZA==\",5,\"" + empty + "\",\"%%%\"]";
  EXPECT_EQ(engine().call("VeskVaultOpenMany", mine.priv.c_str(), list.c_str()),
            "[\"" + item + "\",null,null,null,\"\",null]");
  EXPECT_EQ(engine().call("VeskVaultOpenMany", other.priv.c_str(), list.c_str()),
            "[null,\"" + item + "\",null,null,null,null]");
  EXPECT_EQ(engine().call("VeskVaultOpenMany", mine.priv.c_str(), "[]"), "[]");
}

TEST(Seals, RoomKeysAreAnX25519PairWithADerivedFirstContactKey) {
  std::string pair = engine().call("VeskRoomKeygen");
  ASSERT_EQ(pair.size(), 129u);
  ASSERT_EQ(pair[64], ':');
  std::string priv = pair.substr(0, 64), pub = pair.substr(65);
  auto secret = test::bytesOfHex(priv);
  std::vector<std::uint8_t> expected(32);
  crypto_scalarmult_base(expected.data(), secret.data());
  EXPECT_EQ(pub, test::hexOf(expected));

  std::string fc = engine().call("VeskRoomFcPk", priv.c_str());
  EXPECT_TRUE(isLowerHex(fc, 64));
  EXPECT_NE(fc, pub);
  EXPECT_EQ(engine().call("VeskRoomFcPk", priv.c_str()), fc);
  std::string otherRoom = engine().call("VeskRoomKeygen").substr(0, 64);
  EXPECT_NE(engine().call("VeskRoomFcPk", otherRoom.c_str()), fc);
}

TEST(Seals, PushSealOpensWithThePushRelaysKey) {
  std::vector<std::uint8_t> pub(32), secret(32);
  crypto_box_keypair(pub.data(), secret.data());
  char key[64];
  sodium_bin2base64(key, sizeof key, pub.data(), pub.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  ASSERT_EQ(std::string(key).size(), 43u);
  const std::string token = "push-token-123";
  for (const std::string& form : {std::string(key), test::hexOf(pub)}) {
    std::string sealed = engine().call("VeskPushSeal", form.c_str(), token.c_str());
    ASSERT_TRUE(std::regex_match(sealed, std::regex("^[A-Za-z0-9_-]+$"))) << sealed;
    std::vector<std::uint8_t> bytes(sealed.size());
    std::size_t length = 0;
    ASSERT_EQ(sodium_base642bin(bytes.data(), bytes.size(), sealed.data(), sealed.size(), nullptr,
                                &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
              0);
    std::string opened(length - crypto_box_SEALBYTES, '\0');
    ASSERT_EQ(crypto_box_seal_open(reinterpret_cast<unsigned char*>(opened.data()), bytes.data(),
                                   length, pub.data(), secret.data()),
              0);
    EXPECT_EQ(opened, token);
  }
}

TEST(Seals, BoxesBetweenTwoIdentitiesOpenOnlyForTheRightPair) {
  auto a = test::fixedIdentityA();
  auto b = test::fixedIdentityB();
  engine().call("VeskRestoreIdentity", b.edPriv.c_str(), b.xPriv.c_str());
  std::string bPub = engine().call("VeskMyXPubkey");
  engine().call("VeskRestoreIdentity", a.edPriv.c_str(), a.xPriv.c_str());
  std::string aPub = engine().call("VeskMyXPubkey");
  ASSERT_EQ(engine().call("VeskIdentityPut", std::int32_t{1}, b.xPriv.c_str()), "ok");

  std::string boxed = engine().call("VeskEncryptFor", std::int32_t{0}, bPub.c_str(), "hi there");
  EXPECT_EQ(engine().call("VeskDecryptFrom", std::int32_t{1}, aPub.c_str(), boxed.c_str()),
            "hi there");
  EXPECT_EQ(engine().call("VeskDecryptFrom", std::int32_t{1}, bPub.c_str(), boxed.c_str()),
            "error: does not open");
  std::string tampered = boxed;
  tampered[40] = tampered[40] == 'A' ? 'B' : 'A';
  EXPECT_EQ(engine().call("VeskDecryptFrom", std::int32_t{1}, aPub.c_str(), tampered.c_str()),
            "error: does not open");
}

TEST(Seals, BadInputIsRefusedWithAnErrorText) {
  VaultPair keys = vaultKeys();
  const char* none = nullptr;
  const std::vector<std::string> answers = {
      engine().call("VeskVaultSeal", "1234", "AAAA"),
      engine().call("VeskVaultSeal", keys.pub.c_str(), "not base64!"),
      engine().call("VeskVaultSeal", keys.pub.c_str(), none),
      engine().call("VeskVaultOpenMany", "00", "[]"),
      engine().call("VeskVaultOpenMany", keys.priv.c_str(), "{\"a\":1}"),
      engine().call("VeskVaultOpenMany", keys.priv.c_str(), "not json"),
      engine().call("VeskVaultOpenMany", keys.priv.c_str(), none),
      engine().call("VeskRoomFcPk", "xyz"),
      engine().call("VeskPushSeal", "short", "t"),
      engine().call("VeskPushSeal", none, "t"),
      engine().call("VeskEncryptFor", std::int32_t{0}, "00", "t"),
      engine().call("VeskEncryptFor", std::int32_t{55}, keys.pub.c_str(), "t"),
      engine().call("VeskDecryptFrom", std::int32_t{0}, keys.pub.c_str(), "AAAA"),
  };
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].rfind("error: ", 0), 0u) << i << ": " << answers[i];
  }
}

}  // namespace
