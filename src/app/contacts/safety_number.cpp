#include "app/contacts/safety_number.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include <sodium.h>

#include "core/util/ascii_text.h"

namespace zenfa {
namespace {

// The fixed label in front of the key bytes of a key number (19 characters).
constexpr std::string_view kKeyNumberLabel = "zenfa-key-number-v1";
static_assert(kKeyNumberLabel.size() == 19);

std::string fiveDigits(std::uint64_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%05u", unsigned(value % 100000));
    return text;
}

}  // namespace

std::string veskSafetyNumber(std::string_view ownKey, std::string_view peerKey) {
    const std::string a = asciiLowerTrimmed(ownKey), b = asciiLowerTrimmed(peerKey);
    const std::string joined = b < a ? b + ":" + a : a + ":" + b;
    std::array<std::uint8_t, 64> digests{};
    crypto_hash_sha256(digests.data(), reinterpret_cast<const unsigned char*>(joined.data()), joined.size());
    crypto_hash_sha256(digests.data() + 32, digests.data(), 32);
    std::string out;
    for (int i = 0; i < 12; ++i) {
        const std::uint8_t* p = digests.data() + 4 * i;
        const std::uint32_t word = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                   (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
        if (i) out.push_back(' ');
        out += fiveDigits(word & 0x7FFFFFFFu);
    }
    return out;
}

std::vector<std::string> safetyGroups(const std::string& number) {
    std::vector<std::string> groups;
    std::size_t at = 0;
    while (at < number.size()) {
        const std::size_t end = number.find(' ', at);
        groups.push_back(number.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return groups;
}

std::optional<std::vector<std::string>> keyNumberGroups(const Bytes& key) {
    Bytes full;
    if (key.size() == 33 && key[0] == 5)
        full = key;
    else if (key.size() == 32) {
        full.push_back(5);
        full.insert(full.end(), key.begin(), key.end());
    } else
        return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(kKeyNumberLabel.data()),
                              kKeyNumberLabel.size());
    const unsigned char zero = 0;
    crypto_hash_sha256_update(&state, &zero, 1);
    crypto_hash_sha256_update(&state, full.data(), full.size());
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256_final(&state, digest.data());
    std::vector<std::string> groups;
    for (int i = 0; i < 4; ++i) {
        std::uint64_t value = 0;
        for (int j = 0; j < 5; ++j) value = (value << 8) | digest[5 * i + j];
        groups.push_back(fiveDigits(value));
    }
    return groups;
}

std::optional<std::string> keyNumber(const Bytes& key) {
    auto groups = keyNumberGroups(key);
    if (!groups) return std::nullopt;
    std::string out;
    for (const auto& g : *groups) out += (out.empty() ? "" : " ") + g;
    return out;
}

}  // namespace zenfa
