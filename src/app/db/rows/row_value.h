// Row maps as the row groups pass them around: column name to a value that is
// NULL, an integer, a real, a text or bytes, with typed readers where a
// NULL (or a missing column) reads as 0 or as nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/util/encoding.h"

namespace zenfa {

using RowValue = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;
using RowMap = std::map<std::string, RowValue>;
using RowList = std::vector<RowMap>;

inline const RowValue& rowValue(const RowMap& row, const std::string& column) {
    static const RowValue none;
    auto it = row.find(column);
    return it == row.end() ? none : it->second;
}
inline bool isNull(const RowValue& v) { return std::holds_alternative<std::monostate>(v); }
inline bool rowIsNull(const RowMap& row, const std::string& column) { return isNull(rowValue(row, column)); }

// Integer reading: NULL and texts read as nothing, reals are truncated.
inline std::optional<std::int64_t> valueInt(const RowValue& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return std::nullopt;
}
inline std::optional<std::string> valueText(const RowValue& v) {
    if (auto p = std::get_if<std::string>(&v)) return *p;
    return std::nullopt;
}
// NULL reads as 0.
inline std::int64_t rowInt(const RowMap& row, const std::string& column) {
    return valueInt(rowValue(row, column)).value_or(0);
}
inline std::optional<std::int64_t> rowIntOr(const RowMap& row, const std::string& column) {
    return valueInt(rowValue(row, column));
}
inline std::optional<std::string> rowText(const RowMap& row, const std::string& column) {
    return valueText(rowValue(row, column));
}
// A text column that is NULL reads as "".
inline std::string rowTextOr(const RowMap& row, const std::string& column, std::string fallback = {}) {
    return rowText(row, column).value_or(std::move(fallback));
}
// A flag counts as set only when it equals 1.
inline bool rowFlag(const RowMap& row, const std::string& column) { return rowInt(row, column) == 1; }

// Optional arguments as bindable values.
inline RowValue optValue(const std::optional<std::string>& v) { return v ? RowValue(*v) : RowValue(); }
inline RowValue optValue(const std::optional<std::int64_t>& v) { return v ? RowValue(*v) : RowValue(); }

}  // namespace zenfa
