// Reading values and rows with the "NULL reads as 0" rule.
#include "core/sql/value.h"

#include <stdexcept>

namespace zenfa::sql {

std::int64_t Value::asInt() const {
    if (auto* i = std::get_if<std::int64_t>(&data_)) return *i;
    if (auto* d = std::get_if<double>(&data_)) return static_cast<std::int64_t>(*d);
    return 0;
}

double Value::asReal() const {
    if (auto* d = std::get_if<double>(&data_)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*i);
    return 0.0;
}

std::string Value::asText() const {
    if (auto* s = std::get_if<std::string>(&data_)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&data_)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&data_)) return std::to_string(*d);
    if (auto* b = std::get_if<Bytes>(&data_)) return std::string(b->begin(), b->end());
    return {};
}

Bytes Value::asBytes() const {
    if (auto* b = std::get_if<Bytes>(&data_)) return *b;
    if (auto* s = std::get_if<std::string>(&data_)) return Bytes(s->begin(), s->end());
    return {};
}

std::optional<std::int64_t> Value::optInt() const {
    if (isNull()) return std::nullopt;
    return asInt();
}

std::optional<std::string> Value::optText() const {
    if (isNull()) return std::nullopt;
    return asText();
}

std::optional<Bytes> Value::optBytes() const {
    if (isNull()) return std::nullopt;
    return asBytes();
}

void Row::set(std::string column, Value value) {
    for (auto& [name, held] : columns_) {
        if (name == column) {
            held = std::move(value);
            return;
        }
    }
    columns_.emplace_back(std::move(column), std::move(value));
}

bool Row::has(std::string_view column) const {
    for (const auto& [name, value] : columns_)
        if (name == column) return true;
    return false;
}

const Value& Row::at(std::string_view column) const {
    for (const auto& [name, value] : columns_)
        if (name == column) return value;
    throw std::out_of_range("no column " + std::string(column) + " in this row");
}

}  // namespace zenfa::sql
