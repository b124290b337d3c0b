// Strict UTF-8: what native libraries hand back must be well-formed before it
// becomes a text of the program (no overlong forms, no surrogates, nothing
// above U+10FFFF, no truncated sequences).
#pragma once

#include <stdexcept>
#include <string_view>

namespace zenfa {

class Utf8Error : public std::runtime_error {
public:
    explicit Utf8Error(std::size_t offset)
        : std::runtime_error("malformed UTF-8 at byte " + std::to_string(offset)), offset_(offset) {}
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// The offset of the first malformed byte, or npos when `text` is well-formed.
std::size_t firstInvalidUtf8(std::string_view text) noexcept;
inline bool isValidUtf8(std::string_view text) noexcept { return firstInvalidUtf8(text) == std::string_view::npos; }

}  // namespace zenfa
