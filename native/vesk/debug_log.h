// Engine log lines on standard error, written only while logging is on.
// Lines never carry key material: callers pass fixed words and counts.
#pragma once

#include <string_view>

namespace vesk {

void debugNote(std::string_view area, std::string_view text);

}  // namespace vesk
