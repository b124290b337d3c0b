// The one macro that marks a function as part of the engine's C interface.
// Everything else in the library is hidden (the build sets hidden visibility).
#pragma once

#define VESK_EXPORT extern "C" __attribute__((visibility("default")))
