// JSON as the program uses it: nlohmann::ordered_json keeps key order (so
// texts we build read the same every time) and 64-bit integers exact.
// The readers never throw: a missing key or a value of the wrong type gives
// the fallback, as the wire forms we read from peers may be incomplete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zenfa {

using Json = nlohmann::ordered_json;

// Parses `text`; nothing when it is not valid JSON. Depth is bounded by the
// library's recursion; callers that read peer input limit the size first.
std::optional<Json> parseJson(std::string_view text);
// Parses `text` and keeps it only when it is an object.
std::optional<Json> parseJsonObject(std::string_view text);

// Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string dumpJson(const Json& value);

std::string jsonString(const Json& object, std::string_view key, std::string fallback = {});
std::int64_t jsonInt(const Json& object, std::string_view key, std::int64_t fallback = 0);
double jsonDouble(const Json& object, std::string_view key, double fallback = 0);
bool jsonBool(const Json& object, std::string_view key, bool fallback = false);
// The member itself when present and an object (or array); otherwise nothing.
const Json* jsonObject(const Json& object, std::string_view key);
const Json* jsonArray(const Json& object, std::string_view key);

}  // namespace zenfa
