#include "core/util/secure_bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <sodium.h>

namespace zenfa {

void wipe(void* bytes, std::size_t size) noexcept {
    if (bytes && size) sodium_memzero(bytes, size);
}

void wipe(std::string& text) noexcept {
    // The whole capacity: short-string and earlier longer contents included.
    wipe(text.data(), text.capacity());
    text.clear();
}

SecureBytes::SecureBytes(std::size_t size) : data_(size ? new std::uint8_t[size]() : nullptr), size_(size) {}

SecureBytes::SecureBytes(std::span<const std::uint8_t> bytes) : SecureBytes(bytes.size()) {
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
}

SecureBytes SecureBytes::fromText(std::string_view text) {
    return SecureBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

SecureBytes::~SecureBytes() { clear(); }

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
    if (this != &other) {
        clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void SecureBytes::resize(std::size_t newSize) {
    if (newSize == size_) return;
    SecureBytes grown(newSize);
    if (size_) std::memcpy(grown.data_, data_, std::min(size_, newSize));
    *this = std::move(grown);
}

void SecureBytes::append(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    const std::size_t old = size_;
    resize(old + bytes.size());
    std::memcpy(data_ + old, bytes.data(), bytes.size());
}

void SecureBytes::clear() noexcept {
    wipe(data_, size_);
    delete[] data_;
    data_ = nullptr;
    size_ = 0;
}

bool SecureBytes::equals(std::span<const std::uint8_t> other) const noexcept {
    if (other.size() != size_) return false;
    if (size_ == 0) return true;
    return sodium_memcmp(data_, other.data(), size_) == 0;
}

}  // namespace zenfa
