// Statements over one SQLCipher connection for the row groups.
#include "app/db/rows/row_sql.h"

#include <map>
#include <memory>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace zenfa {

namespace {

// Work waiting for the commit of the outermost transaction, per connection.
struct Pending {
    int depth = 0;
    std::vector<std::function<void()>> work;
};
std::map<sqlite3*, Pending>& pendingByHandle() {
    static std::map<sqlite3*, Pending> map;
    return map;
}

[[noreturn]] void fail(sqlite3* h, std::string_view sql, int rc) {
    std::string what = std::string("sql: ") + sqlite3_errmsg(h) + " (" + std::string(sql.substr(0, 80)) + ")";
    throw RowSqlError(what, rc);
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

void prepare(sqlite3* h, std::string_view sql, const Params& params, Statement& s) {
    int rc = sqlite3_prepare_v2(h, sql.data(), static_cast<int>(sql.size()), &s.stmt, nullptr);
    if (rc != SQLITE_OK) fail(h, sql, rc);
    for (std::size_t i = 0; i < params.size(); ++i) {
        int at = static_cast<int>(i + 1);
        const RowValue& v = params[i];
        if (auto n = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(s.stmt, at, *n);
        else if (auto d = std::get_if<double>(&v)) rc = sqlite3_bind_double(s.stmt, at, *d);
        else if (auto t = std::get_if<std::string>(&v))
            rc = sqlite3_bind_text64(s.stmt, at, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else if (auto b = std::get_if<Bytes>(&v))
            rc = sqlite3_bind_blob64(s.stmt, at, b->data(), b->size(), SQLITE_TRANSIENT);
        else rc = sqlite3_bind_null(s.stmt, at);
        if (rc != SQLITE_OK) fail(h, sql, rc);
    }
}

RowValue columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
        case SQLITE_TEXT: {
            auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        }
        case SQLITE_BLOB: {
            auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
            return Bytes(p, p + sqlite3_column_bytes(stmt, i));
        }
        default: return {};
    }
}

}  // namespace

RowSql::RowSql(sqlite3* handle) : handle_(handle) {}

RowList RowSql::query(std::string_view sql, const Params& params) {
    Statement s;
    prepare(handle_, sql, params, s);
    RowList rows;
    int columns = sqlite3_column_count(s.stmt);
    for (;;) {
        int rc = sqlite3_step(s.stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(handle_, sql, rc);
        RowMap row;
        for (int i = 0; i < columns; ++i) row[sqlite3_column_name(s.stmt, i)] = columnValue(s.stmt, i);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<RowMap> RowSql::one(std::string_view sql, const Params& params) {
    auto rows = query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

RowValue RowSql::scalar(std::string_view sql, const Params& params) {
    Statement s;
    prepare(handle_, sql, params, s);
    int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_ROW) return columnValue(s.stmt, 0);
    if (rc != SQLITE_DONE) fail(handle_, sql, rc);
    return {};
}

std::int64_t RowSql::exec(std::string_view sql, const Params& params) {
    Statement s;
    prepare(handle_, sql, params, s);
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(handle_, sql, rc);
    return sqlite3_changes64(handle_);
}

std::int64_t RowSql::lastId() const { return sqlite3_last_insert_rowid(handle_); }

bool RowSql::inTransaction() const { return sqlite3_get_autocommit(handle_) == 0; }

void RowSql::transaction(const std::function<void()>& work) {
    Pending& pending = pendingByHandle()[handle_];
    bool outer = !inTransaction();
    std::string name = "rows_" + std::to_string(pending.depth);
    exec(outer ? "BEGIN IMMEDIATE" : "SAVEPOINT " + name);
    ++pending.depth;
    std::size_t queuedBefore = pending.work.size();
    try {
        work();
    } catch (...) {
        --pending.depth;
        pending.work.resize(queuedBefore);
        if (outer) {
            exec("ROLLBACK");
            pendingByHandle().erase(handle_);
        } else {
            exec("ROLLBACK TO " + name);
            exec("RELEASE " + name);
        }
        throw;
    }
    --pending.depth;
    if (!outer) {
        exec("RELEASE " + name);
        return;
    }
    try {
        exec("COMMIT");
    } catch (...) {
        if (inTransaction()) exec("ROLLBACK");
        pendingByHandle().erase(handle_);
        throw;
    }
    auto after = std::move(pending.work);
    pendingByHandle().erase(handle_);
    for (auto& step : after) step();
}

void RowSql::afterCommit(std::function<void()> work) {
    if (!inTransaction()) {
        work();
        return;
    }
    pendingByHandle()[handle_].work.push_back(std::move(work));
}

std::string RowSql::marks(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
    return out;
}

}  // namespace zenfa
