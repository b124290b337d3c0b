// Values and rows as they pass between the database and its callers: a value
// is NULL, an integer, a real, a text or bytes; a row maps column names, in
// the order of the query, to values. Typed getters read NULL as 0 (or as the
// empty text / no bytes); asking for a column the row does not have throws.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/encoding.h"

namespace zenfa::sql {

using Null = std::monostate;

class Value {
public:
    using Data = std::variant<Null, std::int64_t, double, std::string, Bytes>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::nullopt_t) {}
    Value(bool v) : data_(std::int64_t{v ? 1 : 0}) {}
    Value(int v) : data_(std::int64_t{v}) {}
    Value(unsigned v) : data_(std::int64_t{v}) {}
    Value(long v) : data_(std::int64_t{v}) {}
    Value(unsigned long v) : data_(static_cast<std::int64_t>(v)) {}
    Value(long long v) : data_(std::int64_t{v}) {}
    Value(unsigned long long v) : data_(static_cast<std::int64_t>(v)) {}
    Value(double v) : data_(v) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(Bytes v) : data_(std::move(v)) {}
    Value(std::span<const std::uint8_t> v) : data_(Bytes(v.begin(), v.end())) {}
    template <typename T>
    Value(const std::optional<T>& v) {
        if (v) *this = Value(*v);
    }

    const Data& data() const { return data_; }
    bool isNull() const { return std::holds_alternative<Null>(data_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(data_); }
    bool isReal() const { return std::holds_alternative<double>(data_); }
    bool isText() const { return std::holds_alternative<std::string>(data_); }
    bool isBytes() const { return std::holds_alternative<Bytes>(data_); }

    // NULL reads as 0; a real is truncated; a text or bytes read as 0.
    std::int64_t asInt() const;
    double asReal() const;
    // NULL reads as the empty text; numbers are written out; bytes as they are.
    std::string asText() const;
    // NULL reads as no bytes; a text gives its bytes.
    Bytes asBytes() const;
    // None for NULL.
    std::optional<std::int64_t> optInt() const;
    std::optional<std::string> optText() const;
    std::optional<Bytes> optBytes() const;

    bool operator==(const Value& other) const = default;

private:
    Data data_;
};

class Row {
public:
    Row() = default;

    void set(std::string column, Value value);
    bool has(std::string_view column) const;
    // Throws std::out_of_range for a column the row does not have.
    const Value& at(std::string_view column) const;
    const Value& operator[](std::string_view column) const { return at(column); }

    std::int64_t integer(std::string_view column) const { return at(column).asInt(); }
    double real(std::string_view column) const { return at(column).asReal(); }
    std::string text(std::string_view column) const { return at(column).asText(); }
    Bytes bytes(std::string_view column) const { return at(column).asBytes(); }
    // A flag counts as set only when it equals 1.
    bool flag(std::string_view column) const { return at(column).asInt() == 1; }
    bool isNull(std::string_view column) const { return at(column).isNull(); }
    std::optional<std::int64_t> optInt(std::string_view column) const { return at(column).optInt(); }
    std::optional<std::string> optText(std::string_view column) const { return at(column).optText(); }
    std::optional<Bytes> optBytes(std::string_view column) const { return at(column).optBytes(); }

    const std::vector<std::pair<std::string, Value>>& columns() const { return columns_; }
    std::size_t size() const { return columns_.size(); }
    bool empty() const { return columns_.empty(); }

private:
    std::vector<std::pair<std::string, Value>> columns_;
};

using Rows = std::vector<Row>;
using Params = std::vector<Value>;

}  // namespace zenfa::sql
