// Base64 texts: the standard alphabet with padding (vault items) and the
// URL-safe alphabet without padding (push tokens and keys).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "secret_bytes.h"

namespace vesk {

enum class Base64Form { Standard, UrlUnpadded };

std::string toBase64(std::span<const std::uint8_t> bytes, Base64Form form);

// Strict decoding; the standard form also takes a text without its padding.
std::optional<SecretBytes> fromBase64(std::string_view text, Base64Form form);

}  // namespace vesk
