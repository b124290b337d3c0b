// The C forms in which the program binds engine functions: UTF-8 texts
// ("text": a NUL-terminated char pointer) and 32-bit signed integers in, an
// allocated text out (released with VeskFree), except for the two functions
// that answer an integer and the one that answers nothing.
#pragma once

#include <cstdint>

namespace zenfa::engine {

using Text0 = char* (*)();
using Text1 = char* (*)(const char*);
using Text2 = char* (*)(const char*, const char*);
using Text3 = char* (*)(const char*, const char*, const char*);
using Text4 = char* (*)(const char*, const char*, const char*, const char*);
using TextI = char* (*)(std::int32_t);
using TextII = char* (*)(std::int32_t, std::int32_t);
using TextIT = char* (*)(std::int32_t, const char*);
using TextITT = char* (*)(std::int32_t, const char*, const char*);
using TextITTT = char* (*)(std::int32_t, const char*, const char*, const char*);
using TextTI = char* (*)(const char*, std::int32_t);
using Int0 = std::int32_t (*)();
using VoidI = void (*)(std::int32_t);

}  // namespace zenfa::engine
