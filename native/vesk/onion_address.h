// Version 3 onion addresses of Ed25519 service keys, derived as Tor does.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vesk {

// 56 base32 letters of pubkey || checksum || 0x03 and ".onion", where
// checksum = SHA3-256(".onion checksum" || pubkey || 0x03)[0..2].
std::string onionOfEdPub(std::span<const std::uint8_t, 32> edPub);

}  // namespace vesk
