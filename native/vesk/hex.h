// Hexadecimal texts of byte strings: lower case out, either case in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "secret_bytes.h"

namespace vesk {

// Writes 2 * bytes.size() lower-case digits to out (no NUL).
void hexInto(std::span<const std::uint8_t> bytes, char* out);

std::string toHex(std::span<const std::uint8_t> bytes);

// Parses exactly 2 * out.size() digits into out. On failure out is zeroed
// and false comes back.
bool hexToBytes(std::string_view hex, std::span<std::uint8_t> out);

// Parses any even number of digits; nothing for odd lengths or non-digits.
std::optional<SecretBytes> hexToSecretBytes(std::string_view hex);

}  // namespace vesk
