// Typed errors of the SQL layer. Every failure carries SQLite's own message
// and result code; a few causes that callers tell apart get their own class.
#pragma once

#include <stdexcept>
#include <string>

namespace zenfa::sql {

class SqlError : public std::runtime_error {
public:
    SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // The extended SQLite result code (its low byte is the primary code).
    int code() const { return code_; }
    int primaryCode() const { return code_ & 0xff; }

private:
    int code_;
};

// The file is not a database, is damaged, or the key does not open it.
class NotADatabaseError : public SqlError {
public:
    using SqlError::SqlError;
};

// A constraint (primary key, UNIQUE, CHECK, NOT NULL) refused a row.
class ConstraintError : public SqlError {
public:
    using SqlError::SqlError;
};

// The library in this process cannot key a database ("sqlcipher older than 4", "no key", ...).
class NoCipherError : public std::runtime_error {
public:
    explicit NoCipherError(const std::string& reason) : std::runtime_error(reason) {}
};

// Throws the error class that fits `code`, with `message`.
[[noreturn]] void throwSqlError(int code, const std::string& message);

}  // namespace zenfa::sql
