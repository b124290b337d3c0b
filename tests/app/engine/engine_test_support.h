// Access to the stand-in engine library from the bridge tests.
#pragma once

#include <string>

#include "core/native/native_libs.h"

namespace zenfa::test {

inline std::string testEnginePath() { return std::string(ZENFA_BIN_DIR) + "/libvesk_testengine.so"; }

// Controls of the stand-in engine (see test_engine.cpp).
class TestEngine {
public:
    TestEngine() : lib_(NativeLibrary::open(testEnginePath())) { reset(); }
    void answer(const char* fn, const char* text) { lib_.function<void (*)(const char*, const char*)>("TestEngineAnswer")(fn, text); }
    std::string calls(const char* fn) {
        char* p = lib_.function<char* (*)(const char*)>("TestEngineCalls")(fn);
        std::string s = p;
        std::free(p);
        return s;
    }
    void reset() { lib_.function<void (*)()>("TestEngineReset")(); }
    int frees() { return lib_.function<int (*)()>("TestEngineFrees")(); }
    bool lastFreeZero() { return lib_.function<int (*)()>("TestEngineLastFreeZero")() != 0; }
    int debug() { return lib_.function<int (*)()>("TestEngineDebug")(); }
    // An answer allocated by the engine, as one of its functions would return it.
    char* result(const char* text) {
        answer("TestOne", text);
        return lib_.function<char* (*)(const char*)>("TestOne")("");
    }
    const NativeLibrary& library() const { return lib_; }

private:
    NativeLibrary lib_;
};

}  // namespace zenfa::test
