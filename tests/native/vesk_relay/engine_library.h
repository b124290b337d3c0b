// libvesk.so as the program loads it (dlopen beside the tests), with its text
// exports called by name and their answers released through VeskFree.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "support/test_paths.h"

namespace vesk::relay::test {

class EngineLibrary {
public:
    EngineLibrary() {
        handle_ = dlopen(zenfa::test::binPath("libvesk.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) free_ = reinterpret_cast<void (*)(char*)>(dlsym(handle_, "VeskFree"));
    }
    bool loaded() const { return handle_ && free_; }
    template <class... Args>
    std::string call(const char* name, Args... args) {
        using Fn = char* (*)(Args...);
        auto fn = reinterpret_cast<Fn>(dlsym(handle_, name));
        if (!fn) return std::string("missing ") + name;
        char* result = fn(args...);
        std::string text = result ? result : "";
        free_(result);
        return text;
    }
    std::int32_t firstContactRelays() {
        auto fn = reinterpret_cast<std::int32_t (*)()>(dlsym(handle_, "VeskFirstContactRelays"));
        return fn ? fn() : -1;
    }

private:
    void* handle_ = nullptr;
    void (*free_)(char*) = nullptr;
};

}  // namespace vesk::relay::test
