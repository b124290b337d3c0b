#include "desktop/engine/engine_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/native/engine_strings.h"

namespace zenfa {

EngineMemoryCalls& EngineMemoryCalls::process() {
    static EngineMemoryCalls* calls = new EngineMemoryCalls();  // lives as long as the engine library
    return *calls;
}

void EngineMemoryCalls::on() {
    Memory memory = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!library_.isOpen()) library_ = veskLibrary();
        memory = library_.function<Memory>("VeskFolderMemory");
    }
    memory(1);
}

void EngineMemoryCalls::bind() {
    std::lock_guard lock(mutex_);
    if (bound_) return;
    if (!library_.isOpen()) library_ = veskLibrary();
    put_ = library_.function<Put>("VeskFolderPut");
    get_ = library_.function<Get>("VeskFolderGet");
    freeBytes_ = library_.function<FreeBytes>("VeskFreeBytes");
    drop_ = library_.function<Drop>("VeskFolderDrop");
    names_ = library_.function<Names>("VeskFolderNames");
    freeText_ = library_.function<FreeText>("VeskFree");
    bound_ = true;
}

void EngineMemoryCalls::put(const std::string& name, std::span<const std::uint8_t> bytes) {
    bind();
    NativeArg nativeName(name);
    // At least one byte, so the engine is never handed a null pointer.
    SecureBytes copy(std::max<std::size_t>(bytes.size(), 1));
    if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
    (void)put_(nativeName.get(), copy.data(), static_cast<std::int64_t>(bytes.size()));
}

std::optional<SecureBytes> EngineMemoryCalls::get(const std::string& name) {
    bind();
    NativeArg nativeName(name);
    std::uint8_t* given = nullptr;
    std::int64_t length = 0;
    const std::int32_t found = get_(nativeName.get(), &given, &length);
    struct GiveBack {
        FreeBytes release;
        std::uint8_t*& p;
        std::int64_t& n;
        ~GiveBack() {
            if (p) release(p, n);
        }
    } giveBack{freeBytes_, given, length};
    if (found != 1 || length < 0 || (length > 0 && !given)) return std::nullopt;
    return SecureBytes(std::span<const std::uint8_t>(given, static_cast<std::size_t>(length)));
}

void EngineMemoryCalls::drop(const std::string& name) {
    bind();
    NativeArg nativeName(name);
    drop_(nativeName.get());
}

std::vector<std::string> EngineMemoryCalls::names() {
    bind();
    char* result = names_();
    checkEngineAddress(result);
    std::string text = result ? std::string(result) : std::string();
    if (result) freeText_(result);
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > at) names.push_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    return names;
}

}  // namespace zenfa
