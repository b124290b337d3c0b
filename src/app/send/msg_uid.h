// Message ids: 14 symbols over digits and lower-case letters, drawn from one
// process-wide secure generator. Every outgoing message, frame and file gets
// one when it is made; retries reuse it, so a receiver can tell a repeat.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zenfa {

inline constexpr std::size_t kMsgUidLength = 14;

std::string newMsgUid();
// The id drawn from `nextByte`: bytes 252 to 255 are thrown away so that each
// of the 36 symbols is equally likely (252 = 7 x 36).
std::string msgUidFrom(const std::function<std::uint8_t()>& nextByte);

}  // namespace zenfa
