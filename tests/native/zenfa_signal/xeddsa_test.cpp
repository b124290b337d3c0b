// XEdDSA signatures with X25519 identity keys, checked independently as
// Ed25519 signatures after converting the Montgomery key to its Edwards form.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <sodium.h>

#include "zs_client.h"

namespace zstest {
namespace {

// Edwards y = (u - 1) / (u + 1) mod 2^255 - 19, little-endian.
Bytes edwardsOf(const Bytes& montgomery) {
  Bytes be(montgomery.rbegin(), montgomery.rend());
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *p = BN_new(), *u = BN_bin2bn(be.data(), 32, nullptr), *a = BN_new(), *b = BN_new(),
         *y = BN_new();
  BN_set_bit(p, 255);
  BN_sub_word(p, 19);
  BN_copy(a, u);
  BN_sub_word(a, 1);
  BN_copy(b, u);
  BN_add_word(b, 1);
  BN_mod_inverse(b, b, p, ctx);
  BN_mod_mul(y, a, b, p, ctx);
  Bytes out(32);
  BN_bn2binpad(y, out.data(), 32);
  std::reverse(out.begin(), out.end());
  BN_free(p), BN_free(u), BN_free(a), BN_free(b), BN_free(y), BN_CTX_free(ctx);
  return out;
}

bool verifiesAsEd25519(const Bytes& publicKey, const Bytes& message, Bytes signature) {
  Bytes edwards = edwardsOf(Bytes(publicKey.begin() + 1, publicKey.end()));
  edwards[31] |= signature[63] & 0x80;
  signature[63] &= 0x7F;
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     edwards.data()) == 0;
}

TEST(XEdDsa, PreKeySignaturesVerifyAsEd25519UnderTheConvertedIdentity) {
  ASSERT_GE(sodium_init(), 0);
  for (int i = 0; i < 8; ++i) {
    Reply id = call("identity_generate", {});
    ASSERT_EQ(id.status, 0);
    ASSERT_EQ(id.at(1).size(), 33u);
    EXPECT_EQ(id.at(1)[0], 0x05);
    Reply signedKey = call("signed_prekey_generate", {id.at(0), std::uint32_t(i), U64{5}});
    Reply kyberKey = call("kyber_prekey_generate", {id.at(0), std::uint32_t(i), U64{5}});
    ASSERT_EQ(signedKey.status, 0);
    ASSERT_EQ(kyberKey.status, 0);
    EXPECT_EQ(signedKey.at(2).size(), 64u);
    EXPECT_EQ(kyberKey.at(1).size(), 1569u);
    EXPECT_TRUE(verifiesAsEd25519(id.at(1), signedKey.at(1), signedKey.at(2)));
    EXPECT_TRUE(verifiesAsEd25519(id.at(1), kyberKey.at(1), kyberKey.at(2)));
    Bytes other = signedKey.at(1);
    other[7] ^= 1;
    EXPECT_FALSE(verifiesAsEd25519(id.at(1), other, signedKey.at(2)));
  }
}

TEST(XEdDsa, IdentityFromPrivateMatchesX25519AndSignaturesUseFreshNonces) {
  ASSERT_GE(sodium_init(), 0);
  Bytes privateKey(32);
  randombytes_buf(privateKey.data(), 32);
  Reply id = call("identity_from_private", {privateKey});
  ASSERT_EQ(id.status, 0);
  Bytes expected(32);
  ASSERT_EQ(crypto_scalarmult_base(expected.data(), privateKey.data()), 0);
  EXPECT_EQ(Bytes(id.at(1).begin() + 1, id.at(1).end()), expected);
  EXPECT_EQ(call("identity_from_private", {Bytes(31, 1)}).status, 1);

  Reply one = call("signed_prekey_generate", {id.at(0), 1u, U64{1}});
  Reply record = call("prekey_public", {1u, one.at(0)});
  ASSERT_EQ(record.status, 0);
  EXPECT_EQ(record.u32(0), 1u);
  EXPECT_EQ(record.at(2), one.at(2));

  Bytes message = text("the same words");
  Reply first = call("sign", {id.at(0), std::string("heal"), message});
  Reply second = call("sign", {id.at(0), std::string("heal"), message});
  ASSERT_EQ(first.status, 0);
  EXPECT_NE(first.at(0), second.at(0));
  EXPECT_EQ(call("verify_ctx", {id.at(1), std::string("heal"), message, first.at(0)}).status, 0);
  EXPECT_EQ(call("verify_ctx", {id.at(1), std::string("heal"), message, second.at(0)}).status, 0);
}

TEST(XEdDsa, VerifyAnswersItsCodes) {
  Reply id = call("identity_generate", {});
  Reply key = call("signed_prekey_generate", {id.at(0), 3u, U64{1}});
  const Bytes& message = key.at(1);
  const Bytes& signature = key.at(2);
  EXPECT_EQ(call("verify", {id.at(1), message, signature}).status, 0);

  Bytes flipped = signature;
  flipped[10] ^= 4;
  Bytes highS = signature;
  highS[63] |= 0x40;
  Bytes otherMessage = message;
  otherMessage.back() ^= 1;
  Reply stranger = call("identity_generate", {});
  EXPECT_EQ(call("verify", {id.at(1), message, flipped}).status, 3);
  EXPECT_EQ(call("verify", {id.at(1), message, highS}).status, 3);
  EXPECT_EQ(call("verify", {id.at(1), otherMessage, signature}).status, 3);
  EXPECT_EQ(call("verify", {stranger.at(1), message, signature}).status, 3);
  EXPECT_EQ(call("verify", {Bytes(id.at(1).begin() + 1, id.at(1).end()), message, signature}).status, 2);
  EXPECT_EQ(call("verify", {id.at(1), message, Bytes(63, 0)}).status, 2);

  // A context signature holds only under its own context.
  Reply sig = call("sign", {id.at(0), std::string("invite"), message});
  EXPECT_EQ(call("verify_ctx", {id.at(1), std::string("hello"), message, sig.at(0)}).status, 3);
  EXPECT_EQ(call("verify", {id.at(1), message, sig.at(0)}).status, 3);
  EXPECT_EQ(call("sign", {id.at(0), std::string("nonsense"), message}).status, 1);
}

}  // namespace
}  // namespace zstest
