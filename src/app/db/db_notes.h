// Notes of database steps that failed and were skipped. They carry the
// error's type (or SQLite's message), never row contents or keys.
#pragma once

#include <exception>
#include <string>

#include "core/runtime/trace.h"

namespace zenfa {

// "<prefix><ErrorType>)", for prefixes such as "silent: column not made (".
inline void noteTyped(const std::string& prefix, const std::exception& error) {
    trace(prefix + exceptionTypeName(error) + ")");
}
// "<prefix><error text>", for prefixes such as "block tables: ".
inline void noteText(const std::string& prefix, const std::exception& error) { trace(prefix + error.what()); }

}  // namespace zenfa
