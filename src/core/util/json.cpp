#include "core/util/json.h"

#include <cmath>

namespace zenfa {

namespace {
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::optional<Json> parseJson(std::string_view text) {
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<Json> parseJsonObject(std::string_view text) {
    auto value = parseJson(text);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

std::string dumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string jsonString(const Json& object, std::string_view key, std::string fallback) {
    const Json* v = member(object, key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

std::int64_t jsonInt(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* v = member(object, key);
    if (!v) return fallback;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT64_MAX) ? fallback : static_cast<std::int64_t>(u);
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18) return static_cast<std::int64_t>(d);
    }
    return fallback;
}

double jsonDouble(const Json& object, std::string_view key, double fallback) {
    const Json* v = member(object, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

bool jsonBool(const Json& object, std::string_view key, bool fallback) {
    const Json* v = member(object, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

const Json* jsonObject(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v && v->is_object() ? v : nullptr;
}

const Json* jsonArray(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v && v->is_array() ? v : nullptr;
}

}  // namespace zenfa
