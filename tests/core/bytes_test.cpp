#include <gtest/gtest.h>

#include "core/util/encoding.h"
#include "core/util/secure_bytes.h"

namespace zenfa {
namespace {

TEST(SecureBytes, KeepsContentsThroughResizeAppendAndMove) {
    SecureBytes key = SecureBytes::fromText("secret");
    key.append(asBytes("!!"));
    EXPECT_TRUE(key.equals(asBytes("secret!!")));
    key.resize(3);
    EXPECT_TRUE(key.equals(asBytes("sec")));
    key.resize(5);
    EXPECT_TRUE(key.equals(std::vector<std::uint8_t>{'s', 'e', 'c', 0, 0}));

    SecureBytes moved = std::move(key);
    EXPECT_TRUE(key.empty());  // NOLINT(bugprone-use-after-move): moved-from is defined empty
    EXPECT_EQ(moved.size(), 5u);
    EXPECT_FALSE(moved.equals(asBytes("sec")));
    moved.clear();
    EXPECT_TRUE(moved.empty());
}

TEST(Wipe, ZeroFillsTheWholeStringBuffer) {
    std::string secret(100, 'k');
    const char* buffer = secret.data();
    const std::size_t capacity = secret.capacity();
    wipe(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer);  // clear() keeps the allocation
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], 0) << i;
}

TEST(Hex, RoundTripsAndRefusesMalformedText) {
    const Bytes bytes{0x00, 0x7f, 0x80, 0xff, 0x0a};
    EXPECT_EQ(toHex(bytes), "007f80ff0a");
    EXPECT_EQ(fromHex("007F80ff0A"), bytes);
    EXPECT_EQ(fromHex(""), Bytes{});
    for (const char* bad : {"0", "0g", "00 11", " 00", "00:", "xyz0"}) EXPECT_FALSE(fromHex(bad)) << bad;
}

TEST(Base64, EveryVariantOnTheStandardVectors) {
    struct Case {
        const char* plain;
        const char* standard;
        const char* url;
    };
    // RFC 4648 section 10, plus bytes that differ between the alphabets.
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg=="},
        {"fo", "Zm8=", "Zm8="},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg=="},
        {"fooba", "Zm9vYmE=", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/", "-_-_"},
    };
    auto unpadded = [](std::string s) { return s.substr(0, s.find('=')); };
    for (const Case& c : cases) {
        const auto plain = asBytes(c.plain);
        EXPECT_EQ(toBase64(plain, Base64::Standard), c.standard);
        EXPECT_EQ(toBase64(plain, Base64::Url), c.url);
        EXPECT_EQ(toBase64(plain, Base64::StandardUnpadded), unpadded(c.standard));
        EXPECT_EQ(toBase64(plain, Base64::UrlUnpadded), unpadded(c.url));
        EXPECT_EQ(fromBase64(c.standard, Base64::Standard), Bytes(plain.begin(), plain.end()));
        EXPECT_EQ(fromBase64(unpadded(c.url), Base64::UrlUnpadded), Bytes(plain.begin(), plain.end()));
    }
}

TEST(Base64, RefusesTheOtherAlphabetWrongPaddingAndJunk) {
    EXPECT_FALSE(fromBase64("-_-_", Base64::Standard));
    EXPECT_FALSE(fromBase64("+/+/", Base64::UrlUnpadded));
    EXPECT_FALSE(fromBase64("Zg", Base64::Standard));      // padding missing
    EXPECT_FALSE(fromBase64("Zg==", Base64::UrlUnpadded)); // padding present
    EXPECT_FALSE(fromBase64("Zm9v!", Base64::Standard));
    EXPECT_FALSE(fromBase64("Zm 9v", Base64::Standard));
}

}  // namespace
}  // namespace zenfa
