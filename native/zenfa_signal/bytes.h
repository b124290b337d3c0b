// Byte buffers, a wiping buffer for secrets, and bounded readers and writers
// for the little-endian field framing and the library's own tagged records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "errors.h"

namespace zs {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

void wipe(void* data, std::size_t size) noexcept;

// A byte vector that zero-fills itself when it dies or shrinks through reset().
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::size_t size) : bytes_(size) {}
  explicit Secret(View view) : bytes_(view.begin(), view.end()) {}
  Secret(const Secret& other) : bytes_(other.bytes_) {}
  Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  Secret& operator=(const Secret& other) {
    if (this != &other) { reset(); bytes_ = other.bytes_; }
    return *this;
  }
  Secret& operator=(Secret&& other) noexcept {
    if (this != &other) { reset(); bytes_ = std::move(other.bytes_); }
    return *this;
  }
  ~Secret() { reset(); }

  void reset() noexcept {
    wipe(bytes_.data(), bytes_.size());
    bytes_.clear();
  }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  View view() const { return {bytes_.data(), bytes_.size()}; }
  std::span<std::uint8_t> span() { return {bytes_.data(), bytes_.size()}; }
  operator View() const { return view(); }

 private:
  Bytes bytes_;
};

inline View asView(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline Bytes toBytes(View view) { return Bytes(view.begin(), view.end()); }
inline bool same(View a, View b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
// Constant-time comparison for secrets and authentication codes.
bool sameSecret(View a, View b) noexcept;
inline void append(Bytes& out, View view) { out.insert(out.end(), view.begin(), view.end()); }

void putU32Le(Bytes& out, std::uint32_t value);
void putU64Le(Bytes& out, std::uint64_t value);
std::uint32_t readU32Be(View view, std::size_t at);

// Reads fixed-width pieces off a view; running past the end fails with the
// status it was made with.
class Cursor {
 public:
  Cursor(View view, Status onShort) : view_(view), onShort_(onShort) {}
  View take(std::size_t n) {
    if (n > view_.size() - at_) fail(onShort_);
    View piece = view_.subspan(at_, n);
    at_ += n;
    return piece;
  }
  std::uint8_t u8() { return take(1)[0]; }
  std::uint32_t u32Be() { return readU32Be(take(4), 0); }
  std::uint32_t u32Le() {
    View v = take(4);
    return std::uint32_t(v[0]) | std::uint32_t(v[1]) << 8 | std::uint32_t(v[2]) << 16 |
           std::uint32_t(v[3]) << 24;
  }
  std::uint64_t u64Le() {
    std::uint64_t lo = u32Le();
    std::uint64_t hi = u32Le();
    return lo | hi << 32;
  }
  View rest() { return take(view_.size() - at_); }
  std::size_t left() const { return view_.size() - at_; }
  bool done() const { return at_ == view_.size(); }

 private:
  View view_;
  std::size_t at_ = 0;
  Status onShort_;
};

}  // namespace zs
