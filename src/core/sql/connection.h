// An open, keyed SQLCipher connection and its transactions.
//
// `Connection::open` checks that the library in this process is SQLCipher 4
// or later, keys the connection through sqlite3_key only (the key never goes
// into SQL text) and reads the schema table at once, so a wrong key or a file
// that is not a database fails right there and nothing is written to it.
// A connection is used from one thread at a time (the main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/sql/sql_error.h"
#include "core/sql/statement.h"
#include "core/sql/value.h"

struct sqlite3;

namespace zenfa::sql {

enum class TxKind { Deferred, Immediate, Exclusive };

class Transaction;

class Connection {
public:
    // Opens `path` (made when missing) keyed with `key`: a passphrase, or a raw
    // key in the form "x'" + 64 hex digits + "'". Throws NoCipherError or SqlError.
    static std::unique_ptr<Connection> open(const std::string& path, std::string_view key);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs a script of statements without parameters.
    void exec(std::string_view sql);
    // Runs one statement with parameters.
    void execute(std::string_view sql, const Params& params = {});
    Rows query(std::string_view sql, const Params& params = {});
    // The first row, or none.
    std::optional<Row> queryOne(std::string_view sql, const Params& params = {});
    // The first column of the first row; NULL when there is no row.
    Value scalar(std::string_view sql, const Params& params = {});
    Statement prepare(std::string_view sql);

    std::int64_t lastInsertRowid() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    bool inTransaction() const { return depth_ > 0; }

    int userVersion();
    void setUserVersion(int version);
    bool hasTable(std::string_view name, std::string_view schema = "main");

    // Attaches another SQLCipher file as `schema`, keyed with `key` through a
    // bound parameter ("ATTACH DATABASE ? AS <schema> KEY ?").
    void attach(const std::string& path, std::string_view schema, std::string_view key);
    void detach(std::string_view schema);

    // A transaction; nested ones become savepoints. Roll back unless committed.
    Transaction begin(TxKind kind = TxKind::Deferred);
    // Runs `work` in a transaction, commits when it returns, rolls back when it throws.
    template <typename F>
    auto transaction(F&& work, TxKind kind = TxKind::Immediate) -> decltype(work());

    const std::string& path() const { return path_; }
    sqlite3* handle() const { return db_; }

private:
    friend class Transaction;
    Connection(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

    sqlite3* db_;
    std::string path_;
    int depth_ = 0;
};

class Transaction {
public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();

    void commit();
    void rollback();
    Connection& connection() { return *conn_; }

private:
    friend class Connection;
    Transaction(Connection& conn, TxKind kind);
    Connection* conn_;
    int level_;
    bool done_ = false;
};

template <typename F>
auto Connection::transaction(F&& work, TxKind kind) -> decltype(work()) {
    Transaction tx = begin(kind);
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        tx.commit();
    } else {
        auto result = work();
        tx.commit();
        return result;
    }
}

// The major version of a version text ("4.6.1 community" gives 4); none when
// it does not start with digits followed by a point.
std::optional<int> cipherMajor(std::string_view version);

}  // namespace zenfa::sql
