// Fixed parameters of ML-KEM-1024 and the byte sizes that follow from them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zs::mlkem::detail {

inline constexpr int kN = 256;           // coefficients per polynomial
inline constexpr std::uint32_t kQ = 3329;
inline constexpr int kK = 4;             // module rank
inline constexpr int kEta1 = 2;
inline constexpr int kEta2 = 2;
inline constexpr int kDu = 11;
inline constexpr int kDv = 5;

inline constexpr std::size_t kSymBytes = 32;                    // seeds, hashes, m, K
inline constexpr std::size_t kPolyBytes = 384;                  // 256 x 12 bits
inline constexpr std::size_t kPolyVecBytes = kK * kPolyBytes;   // 1536
inline constexpr std::size_t kPolyUBytes = 32 * kDu;            // 352
inline constexpr std::size_t kPolyVBytes = 32 * kDv;            // 160

inline constexpr std::size_t kEkBytes = kPolyVecBytes + kSymBytes;                 // 1568
inline constexpr std::size_t kPkeDkBytes = kPolyVecBytes;                          // 1536
inline constexpr std::size_t kDkBytes = kPkeDkBytes + kEkBytes + 2 * kSymBytes;    // 3168
inline constexpr std::size_t kCtBytes = kK * kPolyUBytes + kPolyVBytes;            // 1568

// Offsets inside the decapsulation key: dk_pke || ek || H(ek) || z.
inline constexpr std::size_t kDkEkOffset = kPkeDkBytes;
inline constexpr std::size_t kDkHashOffset = kDkEkOffset + kEkBytes;
inline constexpr std::size_t kDkZOffset = kDkHashOffset + kSymBytes;

}  // namespace zs::mlkem::detail
