// Small ASCII text helpers for keys and ids, which are ASCII by format.
#pragma once

#include <string>
#include <string_view>

namespace zenfa {

// The text without leading and trailing ASCII white space, in ASCII lower case.
std::string asciiLowerTrimmed(std::string_view text);

}  // namespace zenfa
