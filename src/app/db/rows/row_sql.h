// The statements of the row groups: bound parameters only, rows back as row
// maps, and one transaction for a read-modify-write (a savepoint when the
// caller already holds one). Errors are the SQL layer's own (sql::SqlError). Work queued with `afterCommit` runs once the
// outermost transaction has committed, and is dropped when it rolls back;
// files a row operation stops naming are shredded that way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/rows/row_value.h"
#include "core/sql/connection.h"

namespace zenfa {

using Params = std::vector<RowValue>;

class RowSql {
public:
    explicit RowSql(std::shared_ptr<sql::Connection> connection);
    sql::Connection& connection() { return *conn_; }

    RowList query(std::string_view sql, const Params& params = {});
    std::optional<RowMap> one(std::string_view sql, const Params& params = {});
    // The first column of the first row, or NULL.
    RowValue scalar(std::string_view sql, const Params& params = {});
    // The texts of a query that selects one column (NULL reads as "").
    std::set<std::string> texts(std::string_view sql, const Params& params = {});
    // Runs one statement and answers how many rows it changed.
    std::int64_t exec(std::string_view sql, const Params& params = {});
    std::int64_t lastId() const;

    bool inTransaction() const;
    // Runs `work` in one transaction (a savepoint inside another one). Any
    // exception rolls back everything `work` did and passes on.
    void transaction(const std::function<void()>& work);
    template <typename F>
    auto inTx(F&& work) -> decltype(work()) {
        using R = decltype(work());
        if constexpr (std::is_void_v<R>) {
            transaction(work);
        } else {
            std::optional<R> result;
            transaction([&] { result.emplace(work()); });
            return std::move(*result);
        }
    }
    // Runs now when no transaction is open, else after the outermost commit.
    void afterCommit(std::function<void()> work);

    // "?, ?, ?" for n values.
    static std::string marks(std::size_t n);

private:
    std::shared_ptr<sql::Connection> conn_;
};

// A transaction that one owner holds open across several awaited row
// operations (a batch of arrivals), with a savepoint around each of its
// steps. The row operations inside it nest as savepoints and their
// `afterCommit` work waits for `commit`; a step that is dropped rolls back
// what was written since it began and forgets the work it queued. Whatever is
// still open when the object goes is rolled back.
class HeldTransaction {
public:
    explicit HeldTransaction(std::shared_ptr<sql::Connection> connection);
    ~HeldTransaction();
    HeldTransaction(const HeldTransaction&) = delete;
    HeldTransaction& operator=(const HeldTransaction&) = delete;

    const std::shared_ptr<sql::Connection>& connection() const { return conn_; }
    void beginStep();
    void keepStep();
    void dropStep();
    bool inStep() const { return step_.has_value(); }
    // Commits (keeping an open step) and runs the queued work.
    void commit();

private:
    std::shared_ptr<sql::Connection> conn_;
    std::optional<sql::Transaction> outer_, step_;
    std::size_t queuedAtStep_ = 0;
};

}  // namespace zenfa
