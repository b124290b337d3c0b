// The safety number of two identities and the key number of one key.
#include <gtest/gtest.h>

#include <regex>

#include <sodium.h>

#include "app/contacts/safety_number.h"
#include "core/util/encoding.h"

namespace zenfa {
namespace {

struct Identity {
    Bytes pub = Bytes(crypto_box_PUBLICKEYBYTES), priv = Bytes(crypto_box_SECRETKEYBYTES);
    Identity() {
        if (sodium_init() < 0) throw std::runtime_error("no sodium");
        crypto_box_keypair(pub.data(), priv.data());
    }
    std::string hex() const {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (auto b : pub) {
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        return out;
    }
};

TEST(SafetyNumber, BothSidesOfAPairSeeTheSameTwelveGroups) {
    const Identity alice, bob;
    const std::string fromAlice = veskSafetyNumber(alice.hex(), bob.hex());
    const std::string fromBob = veskSafetyNumber(bob.hex(), alice.hex());
    EXPECT_EQ(fromAlice, fromBob);
    EXPECT_TRUE(std::regex_match(fromAlice, std::regex("([0-9]{5} ){11}[0-9]{5}"))) << fromAlice;
    EXPECT_EQ(fromAlice.size(), 71u);
    EXPECT_EQ(safetyGroups(fromAlice).size(), 12u);
    // Letter case and blanks around a key do not change it.
    std::string upper = bob.hex();
    for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(veskSafetyNumber("  " + upper + "\n", alice.hex()), fromAlice);
}

TEST(SafetyNumber, ChangesWhenEitherKeyChanges) {
    const Identity alice, bob, bobAgain, mallory;
    const std::string before = veskSafetyNumber(alice.hex(), bob.hex());
    EXPECT_NE(veskSafetyNumber(alice.hex(), bobAgain.hex()), before);
    EXPECT_NE(veskSafetyNumber(mallory.hex(), bob.hex()), before);
    // A single changed digit of a key is enough.
    std::string flipped = bob.hex();
    flipped[10] = flipped[10] == '0' ? '1' : '0';
    EXPECT_NE(veskSafetyNumber(alice.hex(), flipped), before);
}

TEST(SafetyNumber, FollowsTheHashOfTheJoinedKeys) {
    // "a:b" hashed twice; the first group is the low 31 bits of the first four
    // bytes of the first digest, modulo 100000, padded to five digits.
    unsigned char d1[32];
    const std::string joined = "a:b";
    crypto_hash_sha256(d1, reinterpret_cast<const unsigned char*>(joined.data()), joined.size());
    const std::uint32_t word = (std::uint32_t(d1[0]) << 24 | std::uint32_t(d1[1]) << 16 |
                                std::uint32_t(d1[2]) << 8 | d1[3]) & 0x7FFFFFFFu;
    char first[8];
    std::snprintf(first, sizeof first, "%05u", word % 100000);
    EXPECT_EQ(safetyGroups(veskSafetyNumber("B", "a"))[0], first);
}

TEST(KeyNumber, TakesTheKeyWithOrWithoutItsTypeByte) {
    const Identity alice;
    Bytes typed{5};
    typed.insert(typed.end(), alice.pub.begin(), alice.pub.end());
    const auto plain = keyNumber(alice.pub);
    ASSERT_TRUE(plain);
    EXPECT_EQ(keyNumber(typed), plain);
    EXPECT_TRUE(std::regex_match(*plain, std::regex("([0-9]{5} ){3}[0-9]{5}"))) << *plain;
    EXPECT_NE(keyNumber(Identity().pub), plain);

    Bytes otherType = typed;
    otherType[0] = 6;
    for (const Bytes& wrong : {Bytes(31, 1), Bytes(34, 5), otherType, Bytes{}})
        EXPECT_FALSE(keyNumberGroups(wrong)) << wrong.size();
}

}  // namespace
}  // namespace zenfa
