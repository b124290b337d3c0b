// The numbers two people compare to make sure nobody sits between them: the
// safety number of a pair of identity keys (the same on both sides) and the
// shorter key number of one key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/encoding.h"

namespace zenfa {

// Twelve groups of five digits joined by single blanks, from the two key
// texts; the order of the keys, their letter case and blanks around them do
// not matter.
std::string veskSafetyNumber(std::string_view ownKey, std::string_view peerKey);
// The safety number's groups.
std::vector<std::string> safetyGroups(const std::string& number);

// Four groups of five digits of one identity key: 33 bytes beginning with the
// key-type byte 5, or the 32 bytes without it; nothing for any other form.
std::optional<std::vector<std::string>> keyNumberGroups(const Bytes& key);
std::optional<std::string> keyNumber(const Bytes& key);

}  // namespace zenfa
