// Prepared statements over the SQLite C API.
#include "core/sql/statement.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

#include "core/sql/sql_error.h"

namespace zenfa::sql {

namespace {

[[noreturn]] void fail(sqlite3* db, int code) {
    throwSqlError(sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : code, sqlite3_errmsg(db));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail(db, rc);
    }
    if (tail) tail_ = sql.substr(static_cast<std::size_t>(tail - sql.data()));
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), tail_(other.tail_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        tail_ = other.tail_;
    }
    return *this;
}

void Statement::bind(int index, const Value& value) {
    int rc = std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) return sqlite3_bind_null(stmt_, index);
            else if constexpr (std::is_same_v<T, std::int64_t>) return sqlite3_bind_int64(stmt_, index, v);
            else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(stmt_, index, v);
            else if constexpr (std::is_same_v<T, std::string>)
                return sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            else
                return sqlite3_bind_blob64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT);
        },
        value.data());
    if (rc != SQLITE_OK) fail(db_, rc);
}

void Statement::bindBytes(int index, std::span<const std::uint8_t> bytes) {
    int rc = sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(db_, rc);
}

void Statement::bindText(int index, std::string_view text) {
    int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) fail(db_, rc);
}

void Statement::bindAll(const Params& params) {
    if (static_cast<int>(params.size()) != parameterCount())
        throw SqlError(SQLITE_RANGE, "the statement takes " + std::to_string(parameterCount()) + " values, given " +
                                         std::to_string(params.size()));
    for (std::size_t i = 0; i < params.size(); ++i) bind(static_cast<int>(i) + 1, params[i]);
}

int Statement::parameterCount() const { return stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0; }

bool Statement::step() {
    if (!stmt_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    fail(db_, rc);
}

Value Statement::column(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return Value(static_cast<long long>(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT: {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return Value(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))));
    }
    case SQLITE_BLOB: {
        auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index));
        return Value(Bytes(data, data + size));
    }
    default:
        return Value();
    }
}

int Statement::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

std::string Statement::columnName(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name ? name : "";
}

Row Statement::row() const {
    Row row;
    int count = columnCount();
    for (int i = 0; i < count; ++i) row.set(columnName(i), column(i));
    return row;
}

void Statement::reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::run(const Params& params) {
    bindAll(params);
    while (step()) {
    }
    reset();
}

Rows Statement::all(const Params& params) {
    bindAll(params);
    Rows rows;
    while (step()) rows.push_back(row());
    reset();
    return rows;
}

}  // namespace zenfa::sql
