// The public-key encryption scheme underneath ML-KEM: key generation,
// encryption of a 32-byte message with explicit randomness, and decryption.
// Inputs are assumed checked (sizes, key encoding) by the caller.
#pragma once

#include <cstdint>
#include <span>

#include "mlkem/params.h"
#include "mlkem/symmetric.h"

namespace zs::mlkem::detail {

void pkeKeyGen(Symmetric& sym, std::span<const std::uint8_t, kSymBytes> d,
               std::span<std::uint8_t, kEkBytes> ek, std::span<std::uint8_t, kPkeDkBytes> dk) noexcept;

void pkeEncrypt(Symmetric& sym, std::span<const std::uint8_t, kEkBytes> ek,
                std::span<const std::uint8_t, kSymBytes> m, std::span<const std::uint8_t, kSymBytes> r,
                std::span<std::uint8_t, kCtBytes> c) noexcept;

void pkeDecrypt(std::span<const std::uint8_t, kPkeDkBytes> dk, std::span<const std::uint8_t, kCtBytes> c,
                std::span<std::uint8_t, kSymBytes> m) noexcept;

}  // namespace zs::mlkem::detail
