// Signatures under a context label, and the readers of the system's signed
// bodies (invite, hello, heal, device list, device bundle).
#pragma once

#include <optional>
#include <string>

#include "fields.h"

namespace zs {

// The bytes that a context signature covers; kInvalid for an unknown label.
Bytes contextMessage(const std::string& label, View message);

// Writes the answer fields of `parse` for one format; kInvalid for an unknown
// format, kUnreadable for a body that does not parse, kBadSignature for a
// signature that does not verify, kIdentityMismatch for a body that does not
// belong to the given key.
void parseBody(const std::string& format, View body, std::optional<View> key, Answer& answer);

}  // namespace zs
