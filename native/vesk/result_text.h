// Result texts handed across the C interface.
//
// Every result is a fresh NUL-terminated heap copy that the caller releases
// with VeskFree (the program zero-fills secret results in place before that,
// so a result is never a static string). Failures are "error: " texts.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

// A fresh heap copy of the text; never null (an allocation failure aborts,
// as the caller cannot tell it from "no result").
char* resultText(std::string_view text);

// "error: " followed by the reason.
char* errorText(std::string_view reason);

// The standard answer of a family that this build does not have yet.
char* notBuiltText(std::string_view family);

// Releases a result made by resultText; null does nothing.
void releaseResult(char* text);

}  // namespace vesk
