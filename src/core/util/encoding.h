// Hex and base64 texts of byte strings. Decoders refuse anything that is not
// exactly the form asked for (odd hex, stray characters, wrong padding) and
// answer nothing rather than a partial result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zenfa {

using Bytes = std::vector<std::uint8_t>;

enum class Base64 {
    Standard,          // "+/" with "=" padding
    StandardUnpadded,  // "+/" without padding
    Url,               // "-_" with "=" padding
    UrlUnpadded,       // "-_" without padding
};

std::string toHex(std::span<const std::uint8_t> bytes);  // lower case
std::optional<Bytes> fromHex(std::string_view hex);      // either case, even length

std::string toBase64(std::span<const std::uint8_t> bytes, Base64 variant = Base64::Standard);
std::optional<Bytes> fromBase64(std::string_view text, Base64 variant = Base64::Standard);

inline std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace zenfa
