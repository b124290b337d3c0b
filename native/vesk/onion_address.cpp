// The version 3 onion address: base32 (RFC 4648, lower case, no padding) of
// the 35 bytes public key, two checksum bytes and the version byte 3.
#include "onion_address.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "crypto.h"

namespace vesk {
namespace {

constexpr char kBase32[] = "abcdefghijklmnopqrstuvwxyz234567";

std::string base32(std::span<const std::uint8_t> bytes) {
  std::string text;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      text.push_back(kBase32[(buffer >> (bits - 5)) & 0x1f]);
      bits -= 5;
    }
  }
  if (bits > 0) text.push_back(kBase32[(buffer << (5 - bits)) & 0x1f]);
  return text;
}

}  // namespace

std::string onionOfEdPub(std::span<const std::uint8_t, 32> edPub) {
  constexpr std::string_view kLabel = ".onion checksum";
  constexpr std::uint8_t kVersion = 3;
  std::array<std::uint8_t, kLabel.size() + 32 + 1> checked{};
  std::copy(kLabel.begin(), kLabel.end(), checked.begin());
  std::copy(edPub.begin(), edPub.end(), checked.begin() + kLabel.size());
  checked.back() = kVersion;
  Key32 checksum = sha3_256(checked);

  std::array<std::uint8_t, 35> address{};
  std::copy(edPub.begin(), edPub.end(), address.begin());
  address[32] = checksum[0];
  address[33] = checksum[1];
  address[34] = kVersion;
  return base32(address) + ".onion";
}

}  // namespace vesk
