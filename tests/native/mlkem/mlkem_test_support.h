// Shared helpers of the ML-KEM tests: byte buffers, hex and fresh key pairs.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mlkem/ml_kem.h"

namespace zs::mlkem::test {

using Bytes = std::vector<std::uint8_t>;

inline std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

inline Bytes unhex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline Bytes randomBytes(std::size_t size) {
    Bytes out(size);
    randombytes_buf(out.data(), out.size());
    return out;
}

struct KeyPair {
    Bytes publicKey = Bytes(kPublicKeyBytes);
    Bytes secretKey = Bytes(kSecretKeyBytes);
};

inline KeyPair freshKeyPair() {
    KeyPair keys;
    EXPECT_EQ(keyGen(keys.publicKey, keys.secretKey), Status::Ok);
    return keys;
}

inline bool allZero(const Bytes& bytes) {
    for (auto b : bytes) {
        if (b != 0) return false;
    }
    return true;
}

}  // namespace zs::mlkem::test
