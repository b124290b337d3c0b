// Reading the C arguments of an export and building key results.
// Shared by the exports_*.cpp files only.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "crypto.h"
#include "hex.h"
#include "result_text.h"

namespace vesk {

inline std::optional<std::string_view> textArg(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string_view(text, std::strlen(text));
}

// A 32-byte key given as 64 hex digits.
inline std::optional<Key32> keyArg(const char* text) {
  auto view = textArg(text);
  Key32 key{};
  if (!view || !hexToBytes(*view, key)) return std::nullopt;
  return key;
}

// A lower-case hex result written straight into the heap text, so that a
// secret never passes through another buffer.
inline char* hexResult(std::span<const std::uint8_t> bytes) {
  char* text = resultText(std::string(bytes.size() * 2, '0'));
  hexInto(bytes, text);
  return text;
}

}  // namespace vesk
