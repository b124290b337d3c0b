#include "core/native/engine_strings.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/util/utf8.h"

namespace zenfa {

void checkEngineAddress(const void* address) {
    const auto value = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(address));
    if (value >= 0 && value <= 0xFFFF) throw EngineAddressError();
}

void zeroNative(char* text) noexcept {
    if (text) wipe(text, std::strlen(text));
}

NativeRelease EngineStrings::release() {
    if (!free_) free_ = NativeLibrary::open(libraryPath_).function<NativeRelease>("VeskFree");
    return free_;
}

std::string EngineStrings::takeText(char* result, bool secret) {
    if (!result) return {};
    checkEngineAddress(result);
    const std::string_view view(result);
    const std::size_t bad = firstInvalidUtf8(view);
    std::string text = bad == std::string_view::npos ? std::string(view) : std::string();
    if (secret) zeroNative(result);
    release()(result);
    if (bad != std::string_view::npos) throw Utf8Error(bad);
    return text;
}

std::string EngineStrings::take(char* result) { return takeText(result, false); }

std::string EngineStrings::takeSecret(char* result) { return takeText(result, true); }

std::optional<SecureBytes> EngineStrings::takeSecretKey(char* result) {
    if (!result) return std::nullopt;
    checkEngineAddress(result);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::optional<SecureBytes> key;
    try {
        if (std::strlen(result) == 64) {
            SecureBytes bytes(32);
            bool ok = true;
            for (std::size_t i = 0; i < 32 && ok; ++i) {
                const int high = digit(result[2 * i]), low = digit(result[2 * i + 1]);
                ok = high >= 0 && low >= 0;
                if (ok) bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
            }
            if (ok) key = std::move(bytes);
        }
    } catch (...) {
        zeroNative(result);
        release()(result);
        throw;
    }
    zeroNative(result);
    release()(result);
    return key;
}

std::string nativeTakeSecret(char* result, NativeRelease release) {
    if (!result) return {};
    const std::string_view view(result);
    const std::size_t bad = firstInvalidUtf8(view);
    std::string text = bad == std::string_view::npos ? std::string(view) : std::string();
    zeroNative(result);
    release(result);
    if (bad != std::string_view::npos) throw Utf8Error(bad);
    return text;
}

NativeAllocator& nativeAllocator() {
    static NativeAllocator allocator{&std::malloc, &std::free};
    return allocator;
}

NativeArg::NativeArg(std::string_view text, bool secret)
    : copy_(static_cast<char*>(nativeAllocator().allocate(text.size() + 1))), secret_(secret) {
    if (!copy_) throw std::bad_alloc();
    if (!text.empty()) std::memcpy(copy_, text.data(), text.size());
    copy_[text.size()] = '\0';
}

NativeArg::NativeArg(NativeArg&& other) noexcept : copy_(std::exchange(other.copy_, nullptr)), secret_(other.secret_) {}

NativeArg::~NativeArg() {
    if (secret_) {
        freeSecret(copy_);
    } else if (copy_) {
        nativeAllocator().release(copy_);
    }
}

void freeSecret(char* copy) noexcept {
    if (!copy) return;
    zeroNative(copy);
    nativeAllocator().release(copy);
}

}  // namespace zenfa
