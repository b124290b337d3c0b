// The hash functions of ML-KEM on top of OpenSSL's SHA-3 family:
// H = SHA3-256, G = SHA3-512, J = SHAKE256 to 32 bytes, PRF = SHAKE256 and
// XOF = SHAKE128. One object per operation reuses a single digest context. A
// failure is remembered rather than returned from each call, and its output is
// zero-filled; the caller checks ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

struct evp_md_ctx_st;

namespace zs::mlkem::detail {

class Symmetric {
public:
    Symmetric() noexcept;
    ~Symmetric();
    Symmetric(const Symmetric&) = delete;
    Symmetric& operator=(const Symmetric&) = delete;

    bool ok() const noexcept { return ok_; }
    void markFailed() noexcept { ok_ = false; }

    using Parts = std::initializer_list<std::span<const std::uint8_t>>;

    void h(Parts input, std::span<std::uint8_t, 32> out) noexcept;
    void g(Parts input, std::span<std::uint8_t, 64> out) noexcept;
    void j(Parts input, std::span<std::uint8_t, 32> out) noexcept;
    // PRF_eta(s, b): SHAKE256(s || b) to out.size() = 64 * eta bytes.
    void prf(std::span<const std::uint8_t, 32> seed, std::uint8_t nonce,
             std::span<std::uint8_t> out) noexcept;
    // SHAKE128(rho || col || row) to out.size() bytes.
    void xof(std::span<const std::uint8_t, 32> rho, std::uint8_t col, std::uint8_t row,
             std::span<std::uint8_t> out) noexcept;

private:
    enum class Function { Sha3_256, Sha3_512, Shake128, Shake256 };
    void run(Function function, Parts input, std::span<std::uint8_t> out) noexcept;

    evp_md_ctx_st* ctx_ = nullptr;
    bool ok_ = true;
};

}  // namespace zs::mlkem::detail
