// Texts that cross into and out of native libraries.
//
// Two owners, never mixed: a result text belongs to the library that returned
// it and goes back through that library's own release function at once; an
// argument text is a copy the program makes with its own allocator and
// releases after the call. Texts that carry key material are zero-filled in
// place before release, on every path, errors included.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/native/native_libs.h"
#include "core/util/secure_bytes.h"

namespace zenfa {

// A result address that cannot be a heap text (1 to 65,535).
class EngineAddressError : public std::logic_error {
public:
    EngineAddressError() : std::logic_error("engine string at a bad address") {}
};

using NativeRelease = void (*)(char*);

// Takes the results of one engine library. `VeskFree` is looked up the first
// time a result is released and then kept; a failed lookup is not kept, so the
// next take tries again. One instance per thread (the facade on the main
// thread, each worker its own).
class EngineStrings {
public:
    explicit EngineStrings(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

    // "" for a null address.
    std::string take(char* result);
    std::string takeSecret(char* result);
    // Exactly 64 lower-case hex digits give 32 bytes; anything else gives nothing.
    std::optional<SecureBytes> takeSecretKey(char* result);

private:
    std::string takeText(char* result, bool secret);
    NativeRelease release();

    std::string libraryPath_;
    NativeRelease free_ = nullptr;
};

// Throws EngineAddressError for addresses 1 to 65,535; null and larger pass.
void checkEngineAddress(const void* address);

// Takes a secret result of another native library with its own release function.
std::string nativeTakeSecret(char* result, NativeRelease release);

// Zero-fills the bytes before the NUL in place; null does nothing.
void zeroNative(char* text) noexcept;

// An argument copy for one native call, released when it goes out of scope;
// a secret copy is zero-filled first.
class NativeArg {
public:
    explicit NativeArg(std::string_view text, bool secret = false);
    ~NativeArg();
    NativeArg(NativeArg&& other) noexcept;
    NativeArg(const NativeArg&) = delete;
    NativeArg& operator=(const NativeArg&) = delete;
    NativeArg& operator=(NativeArg&&) = delete;
    const char* get() const { return copy_; }
    char* data() { return copy_; }

private:
    char* copy_;
    bool secret_;
};

// Releases an argument copy made with the program's allocator, zero-filled first.
void freeSecret(char* copy) noexcept;

// The program's allocator for argument copies (malloc and free); tests may
// put a recording one in place to see what a copy held when it was released.
struct NativeAllocator {
    void* (*allocate)(std::size_t);
    void (*release)(void*);
};
NativeAllocator& nativeAllocator();

}  // namespace zenfa
