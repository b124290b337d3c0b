// What every row group reaches the database through: the statements of the
// container's one connection (opened lazily by the database object) and the
// wall clock in milliseconds.
#pragma once

#include <cstdint>

#include "app/db/rows/row_sql.h"
#include "core/runtime/clock.h"

struct sqlite3;

namespace zenfa {

class RowAccess {
public:
    virtual ~RowAccess() = default;

protected:
    // The open connection; opens the database first when it is closed.
    virtual sqlite3* rowHandle() = 0;
    // Whether the connection is open now (nothing is opened to answer).
    virtual bool rowHandleOpen() const = 0;

    RowSql sql() { return RowSql(rowHandle()); }
    static std::int64_t nowMs() { return Clock::current().nowMs(); }
};

}  // namespace zenfa
