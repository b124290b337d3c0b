// Status codes that callers tell apart, and the one internal failure type.
#pragma once

#include <cstdint>

namespace zs {

enum Status : std::int32_t {
  kOk = 0,
  kInvalid = 1,          // an argument the library cannot take
  kBadSignature = 3,     // a signature that does not verify
  kUnreadable = 4,       // malformed, or cannot be read with this session
  kNoSession = 5,
  kDuplicate = 6,        // a message read before
  kIdentityMismatch = 7,
  kPreKeyGone = 8,
  kNoKyber = 9,
  kInternal = 10,        // the crypto backend failed
};

// Thrown inside the library and turned into the status at the export boundary.
struct Failure {
  Status status;
};

[[noreturn]] inline void fail(Status status) { throw Failure{status}; }

}  // namespace zs
