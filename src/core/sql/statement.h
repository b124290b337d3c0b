// One prepared statement over a connection: bind by position (1-based),
// step, read the current row, reset. Finalised when destroyed.
#pragma once

#include <span>
#include <string_view>

#include "core/sql/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zenfa::sql {

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const Value& value);
    // Binds bytes that SQLite copies at once (for key material kept in SecureBytes).
    void bindBytes(int index, std::span<const std::uint8_t> bytes);
    void bindText(int index, std::string_view text);
    void bindAll(const Params& params);
    int parameterCount() const;

    // Runs one step; true when a row is ready to read.
    bool step();
    Value column(int index) const;
    int columnCount() const;
    std::string columnName(int index) const;
    Row row() const;

    // Back to the start with every binding cleared.
    void reset();

    // Binds, runs to the end and resets.
    void run(const Params& params = {});
    // Binds, collects every row and resets.
    Rows all(const Params& params = {});

    // Any text the statement did not consume (the next statement of a script).
    std::string_view tail() const { return tail_; }
    bool empty() const { return stmt_ == nullptr; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::string_view tail_;
};

}  // namespace zenfa::sql
