// Behaviour of the ML-KEM-1024 interface: round trips, refused keys and
// refused buffer sizes, and zero-filled outputs on every failure.
#include <gtest/gtest.h>

#include <functional>

#include "mlkem_test_support.h"

namespace zs::mlkem::test {
namespace {

TEST(MlKem, RandomKeysRoundTrip) {
    for (int i = 0; i < 4; ++i) {
        const KeyPair keys = freshKeyPair();
        Bytes cipherText(kCiphertextBytes), sent(kSharedSecretBytes), received(kSharedSecretBytes);
        ASSERT_EQ(encaps(keys.publicKey, cipherText, sent), Status::Ok);
        ASSERT_EQ(decaps(keys.secretKey, cipherText, received), Status::Ok);
        EXPECT_EQ(received, sent);
        EXPECT_FALSE(allZero(sent));
    }
}

TEST(MlKem, FreshRandomnessEachCall) {
    const KeyPair a = freshKeyPair(), b = freshKeyPair();
    EXPECT_NE(a.publicKey, b.publicKey);
    Bytes c1(kCiphertextBytes), c2(kCiphertextBytes), s1(kSharedSecretBytes), s2(kSharedSecretBytes);
    ASSERT_EQ(encaps(a.publicKey, c1, s1), Status::Ok);
    ASSERT_EQ(encaps(a.publicKey, c2, s2), Status::Ok);
    EXPECT_NE(c1, c2);
    EXPECT_NE(s1, s2);
}

TEST(MlKem, OtherKeyGetsTheRejectionSecret) {
    const KeyPair sender = freshKeyPair(), other = freshKeyPair();
    Bytes cipherText(kCiphertextBytes), sent(kSharedSecretBytes), first(kSharedSecretBytes),
        again(kSharedSecretBytes);
    ASSERT_EQ(encaps(sender.publicKey, cipherText, sent), Status::Ok);
    ASSERT_EQ(decaps(other.secretKey, cipherText, first), Status::Ok);
    ASSERT_EQ(decaps(other.secretKey, cipherText, again), Status::Ok);
    EXPECT_NE(first, sent);
    EXPECT_EQ(first, again);  // the substitute is a function of key and ciphertext
}

TEST(MlKem, SeededKeyGenIsDeterministicAndUsesBothHalves) {
    Bytes seed = randomBytes(kKeyGenSeedBytes);
    KeyPair a, b, c;
    ASSERT_EQ(keyGenFromSeed(seed, a.publicKey, a.secretKey), Status::Ok);
    ASSERT_EQ(keyGenFromSeed(seed, b.publicKey, b.secretKey), Status::Ok);
    EXPECT_EQ(a.secretKey, b.secretKey);
    seed.back() ^= 1;  // z only: same public key, other rejection seed
    ASSERT_EQ(keyGenFromSeed(seed, c.publicKey, c.secretKey), Status::Ok);
    EXPECT_EQ(c.publicKey, a.publicKey);
    EXPECT_NE(c.secretKey, a.secretKey);
}

// Writes the 12-bit value at coefficient `index` of an encoded key.
void setCoefficient(Bytes& key, std::size_t index, std::uint16_t value) {
    const std::size_t at = index / 2 * 3;
    if (index % 2 == 0) {
        key[at] = static_cast<std::uint8_t>(value);
        key[at + 1] = static_cast<std::uint8_t>((key[at + 1] & 0xF0) | (value >> 8));
    } else {
        key[at + 1] = static_cast<std::uint8_t>((key[at + 1] & 0x0F) | ((value & 0x0F) << 4));
        key[at + 2] = static_cast<std::uint8_t>(value >> 4);
    }
}

TEST(MlKem, PublicKeyWithCoefficientOfQOrMoreIsRefused) {
    const KeyPair keys = freshKeyPair();
    struct Case {
        std::size_t index;
        std::uint16_t value;
        Status expected;
    };
    const Case cases[] = {
        {0, 3329, Status::InvalidPublicKey},     // low half of a 3-byte group
        {1, 3329, Status::InvalidPublicKey},     // high half
        {700, 4095, Status::InvalidPublicKey},   // largest 12-bit value, third polynomial
        {1023, 3330, Status::InvalidPublicKey},  // last coefficient
        {1023, 3328, Status::Ok},                // q - 1 is valid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Bytes key = keys.publicKey;
        setCoefficient(key, c.index, c.value);
        Bytes cipherText(kCiphertextBytes, 0xAA), secret(kSharedSecretBytes, 0xAA);
        EXPECT_EQ(encaps(key, cipherText, secret), c.expected);
        if (c.expected != Status::Ok) {
            EXPECT_TRUE(allZero(cipherText));
            EXPECT_TRUE(allZero(secret));
        }
    }
}

TEST(MlKem, SecretKeyWhosePublicHalfDoesNotMatchItsHashIsRefused) {
    const KeyPair keys = freshKeyPair();
    Bytes cipherText(kCiphertextBytes), sent(kSharedSecretBytes);
    ASSERT_EQ(encaps(keys.publicKey, cipherText, sent), Status::Ok);
    // Offsets: the embedded public key starts at 1536, its hash at 3104.
    for (std::size_t at : {std::size_t{1536}, std::size_t{3103}, std::size_t{3104}, std::size_t{3135}}) {
        SCOPED_TRACE(at);
        Bytes key = keys.secretKey;
        key[at] ^= 0x80;
        Bytes secret(kSharedSecretBytes, 0xAA);
        EXPECT_EQ(decaps(key, cipherText, secret), Status::InvalidSecretKey);
        EXPECT_TRUE(allZero(secret));
    }
}

TEST(MlKem, WrongBufferSizesAreRefused) {
    const KeyPair keys = freshKeyPair();
    Bytes validCipherText(kCiphertextBytes), validSecret(kSharedSecretBytes);
    ASSERT_EQ(encaps(keys.publicKey, validCipherText, validSecret), Status::Ok);

    // Each call gets one argument resized; every output must come back zeroed.
    struct Call {
        const char* name;
        std::function<Status(Bytes& in, Bytes& out1, Bytes& out2)> run;
        std::size_t inSize, out1Size, out2Size;
        Bytes validIn;
    };
    const Bytes seed(kKeyGenSeedBytes, 7);
    const std::vector<Call> calls = {
        {"keyGenFromSeed", [](Bytes& in, Bytes& pk, Bytes& sk) { return keyGenFromSeed(in, pk, sk); },
         kKeyGenSeedBytes, kPublicKeyBytes, kSecretKeyBytes, seed},
        {"keyGen", [](Bytes&, Bytes& pk, Bytes& sk) { return keyGen(pk, sk); }, 0, kPublicKeyBytes,
         kSecretKeyBytes, {}},
        {"encaps", [](Bytes& pk, Bytes& ct, Bytes& ss) { return encaps(pk, ct, ss); }, kPublicKeyBytes,
         kCiphertextBytes, kSharedSecretBytes, keys.publicKey},
        {"encapsWithMessage",
         [&](Bytes& m, Bytes& ct, Bytes& ss) { return encapsWithMessage(keys.publicKey, m, ct, ss); },
         kEncapsMessageBytes, kCiphertextBytes, kSharedSecretBytes, Bytes(kEncapsMessageBytes, 1)},
        {"decaps", [&](Bytes& ct, Bytes& ss, Bytes&) { return decaps(keys.secretKey, ct, ss); },
         kCiphertextBytes, kSharedSecretBytes, 0, validCipherText},
        {"decaps key", [&](Bytes& sk, Bytes& ss, Bytes&) { return decaps(sk, validCipherText, ss); },
         kSecretKeyBytes, kSharedSecretBytes, 0, keys.secretKey},
    };
    for (const auto& call : calls) {
        for (int which = 0; which < 3; ++which) {
            const std::size_t sizes[3] = {call.inSize, call.out1Size, call.out2Size};
            if (which > 0 && sizes[which] == 0) continue;  // unused slot
            if (which == 0 && call.validIn.empty()) continue;
            for (std::ptrdiff_t delta : {std::ptrdiff_t{-1}, std::ptrdiff_t{1}, -static_cast<std::ptrdiff_t>(sizes[which])}) {
                SCOPED_TRACE(std::string(call.name) + " argument " + std::to_string(which) + " size change " +
                             std::to_string(delta));
                Bytes in = call.validIn;
                Bytes out1(call.out1Size, 0xAA), out2(call.out2Size, 0xAA);
                Bytes* resized[3] = {&in, &out1, &out2};
                resized[which]->resize(sizes[which] + delta, 0xAA);
                EXPECT_EQ(call.run(in, out1, out2), Status::InvalidLength);
                EXPECT_TRUE(allZero(out1));
                EXPECT_TRUE(allZero(out2));
            }
        }
    }
}

}  // namespace
}  // namespace zs::mlkem::test
