// The engine library's in-memory folder as the program reaches it: files put
// there live only in the engine's memory, never on disk. Every byte the
// program hands over or takes back passes through buffers that are
// zero-filled and released on every path.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/native/native_libs.h"
#include "core/util/secure_bytes.h"

namespace zenfa {

class EngineMemoryCalls {
public:
    // Over the engine library beside the program, opened by `on`.
    EngineMemoryCalls() = default;
    // Over an already opened engine library.
    explicit EngineMemoryCalls(NativeLibrary library) : library_(std::move(library)) {}
    EngineMemoryCalls(const EngineMemoryCalls&) = delete;
    EngineMemoryCalls& operator=(const EngineMemoryCalls&) = delete;

    // The one set of calls of this process.
    static EngineMemoryCalls& process();

    // Opens the engine library and switches its in-memory folder on.
    void on();
    // Stores a file; whether the engine kept it is not looked at.
    void put(const std::string& name, std::span<const std::uint8_t> bytes);
    // The file's bytes, or nothing when the folder does not hold it.
    std::optional<SecureBytes> get(const std::string& name);
    // Removes one file; the empty name clears the whole folder.
    void drop(const std::string& name = {});
    // The names in the folder.
    std::vector<std::string> names();

private:
    using Memory = void (*)(std::int32_t);
    using Put = std::int32_t (*)(const char*, const std::uint8_t*, std::int64_t);
    using Get = std::int32_t (*)(const char*, std::uint8_t**, std::int64_t*);
    using FreeBytes = void (*)(std::uint8_t*, std::int64_t);
    using Drop = void (*)(const char*);
    using Names = char* (*)();
    using FreeText = void (*)(char*);

    // Opens the library when needed and binds the calls that are used later.
    void bind();

    std::mutex mutex_;
    NativeLibrary library_;
    bool bound_ = false;
    Put put_ = nullptr;
    Get get_ = nullptr;
    FreeBytes freeBytes_ = nullptr;
    Drop drop_ = nullptr;
    Names names_ = nullptr;
    FreeText freeText_ = nullptr;
};

}  // namespace zenfa
