// SHA-3 and SHAKE through OpenSSL 3 EVP.
#include "mlkem/symmetric.h"

#include <openssl/evp.h>

#include <cstring>

namespace zs::mlkem::detail {

namespace {

// Fetched once: fetching per call costs more than hashing a seed.
const EVP_MD* fetched(const char* name) {
    return EVP_MD_fetch(nullptr, name, nullptr);
}

const EVP_MD* sha3_256() { static const EVP_MD* md = fetched("SHA3-256"); return md; }
const EVP_MD* sha3_512() { static const EVP_MD* md = fetched("SHA3-512"); return md; }
const EVP_MD* shake128() { static const EVP_MD* md = fetched("SHAKE128"); return md; }
const EVP_MD* shake256() { static const EVP_MD* md = fetched("SHAKE256"); return md; }

}  // namespace

Symmetric::Symmetric() noexcept : ctx_(EVP_MD_CTX_new()), ok_(ctx_ != nullptr) {}

Symmetric::~Symmetric() { EVP_MD_CTX_free(ctx_); }

void Symmetric::run(Function function, Parts input, std::span<std::uint8_t> out) noexcept {
    const EVP_MD* md = nullptr;
    bool extendable = false;
    switch (function) {
        case Function::Sha3_256: md = sha3_256(); break;
        case Function::Sha3_512: md = sha3_512(); break;
        case Function::Shake128: md = shake128(); extendable = true; break;
        case Function::Shake256: md = shake256(); extendable = true; break;
    }
    bool done = ok_ && md != nullptr && EVP_DigestInit_ex2(ctx_, md, nullptr) == 1;
    for (const auto& part : input) {
        done = done && EVP_DigestUpdate(ctx_, part.data(), part.size()) == 1;
    }
    if (extendable) {
        done = done && EVP_DigestFinalXOF(ctx_, out.data(), out.size()) == 1;
    } else {
        unsigned int written = 0;
        done = done && static_cast<std::size_t>(EVP_MD_get_size(md)) == out.size() &&
               EVP_DigestFinal_ex(ctx_, out.data(), &written) == 1 && written == out.size();
    }
    if (!done) {
        ok_ = false;
        std::memset(out.data(), 0, out.size());
    }
}

void Symmetric::h(Parts input, std::span<std::uint8_t, 32> out) noexcept {
    run(Function::Sha3_256, input, out);
}

void Symmetric::g(Parts input, std::span<std::uint8_t, 64> out) noexcept {
    run(Function::Sha3_512, input, out);
}

void Symmetric::j(Parts input, std::span<std::uint8_t, 32> out) noexcept {
    run(Function::Shake256, input, out);
}

void Symmetric::prf(std::span<const std::uint8_t, 32> seed, std::uint8_t nonce,
                    std::span<std::uint8_t> out) noexcept {
    const std::uint8_t suffix[1] = {nonce};
    run(Function::Shake256, {seed, suffix}, out);
}

void Symmetric::xof(std::span<const std::uint8_t, 32> rho, std::uint8_t col, std::uint8_t row,
                    std::span<std::uint8_t> out) noexcept {
    const std::uint8_t suffix[2] = {col, row};
    run(Function::Shake128, {rho, suffix}, out);
}

}  // namespace zs::mlkem::detail
