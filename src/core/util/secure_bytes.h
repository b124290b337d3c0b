// A byte buffer for key material: zero-filled when destroyed, moved from,
// resized or cleared, so no copy of a secret is left behind in freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zenfa {

// Overwrites `bytes` with zeros in a way the compiler may not remove.
void wipe(void* bytes, std::size_t size) noexcept;
void wipe(std::string& text) noexcept;

class SecureBytes {
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size);  // zero-filled
    explicit SecureBytes(std::span<const std::uint8_t> bytes);
    static SecureBytes fromText(std::string_view text);
    ~SecureBytes();

    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;
    SecureBytes clone() const { return SecureBytes(span()); }

    std::uint8_t* data() noexcept { return data_; }
    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::span<std::uint8_t> span() noexcept { return {data_, size_}; }
    std::span<const std::uint8_t> span() const noexcept { return {data_, size_}; }
    std::uint8_t& operator[](std::size_t i) noexcept { return data_[i]; }
    const std::uint8_t& operator[](std::size_t i) const noexcept { return data_[i]; }

    // Keeps the first min(size, newSize) bytes; new bytes are zero.
    void resize(std::size_t newSize);
    void append(std::span<const std::uint8_t> bytes);
    void clear() noexcept;

    // Constant-time comparison of contents (lengths are not secret).
    bool equals(std::span<const std::uint8_t> other) const noexcept;

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace zenfa
