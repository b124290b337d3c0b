// Hexadecimal encoding and strict parsing of byte strings.
#include "hex.h"

namespace vesk {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parseInto(std::string_view hex, std::uint8_t* out, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    int high = nibble(hex[2 * i]);
    int low = nibble(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return true;
}

}  // namespace

void hexInto(std::span<const std::uint8_t> bytes, char* out) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
}

std::string toHex(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.size() * 2, '\0');
  hexInto(bytes, text.data());
  return text;
}

bool hexToBytes(std::string_view hex, std::span<std::uint8_t> out) {
  if (hex.size() != out.size() * 2 || !parseInto(hex, out.data(), out.size())) {
    sodium_memzero(out.data(), out.size());
    return false;
  }
  return true;
}

std::optional<SecretBytes> hexToSecretBytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  SecretBytes bytes(hex.size() / 2);
  if (!parseInto(hex, bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

}  // namespace vesk
