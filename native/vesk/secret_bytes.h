// Buffers for key material that are zero-filled on every path.
//
// SecretBytes owns a byte buffer and wipes it when it goes; SecretText is a
// text that wipes its old buffer whenever it grows (so appends never leave
// stale copies behind in freed memory) and wipes itself when it goes.
#pragma once

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size, 0) {}
  SecretBytes(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes& other) {
    if (this != &other) {
      wipe();
      bytes_ = other.bytes_;
    }
    return *this;
  }
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
    }
    return *this;
  }
  ~SecretBytes() { wipe(); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::span<const std::uint8_t> view() const { return {bytes_.data(), bytes_.size()}; }
  std::span<std::uint8_t> span() { return {bytes_.data(), bytes_.size()}; }

  // Shrinks without leaving the cut bytes behind.
  void truncate(std::size_t size) {
    if (size >= bytes_.size()) return;
    sodium_memzero(bytes_.data() + size, bytes_.size() - size);
    bytes_.resize(size);
  }

  void wipe() {
    if (!bytes_.empty()) sodium_memzero(bytes_.data(), bytes_.size());
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

class SecretText {
 public:
  explicit SecretText(std::size_t capacity) { text_.reserve(capacity); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { wipeString(text_); }

  SecretText& operator<<(std::string_view part) {
    if (text_.size() + part.size() > text_.capacity()) {
      std::string larger;
      larger.reserve(2 * (text_.size() + part.size()));
      larger.append(text_);
      wipeString(text_);
      text_.swap(larger);
    }
    text_.append(part);
    return *this;
  }
  std::string_view view() const { return text_; }

  static void wipeString(std::string& text) {
    if (text.capacity() > 0) sodium_memzero(text.data(), text.capacity());
    text.clear();
  }

 private:
  std::string text_;
};

}  // namespace vesk
