// What every row group reaches the database through: the statements of the
// container's one connection, opened lazily by the database object, and the
// wall clock in milliseconds.
#pragma once

#include <cstdint>

#include <QCoroTask>

#include "app/db/db_access.h"
#include "app/db/rows/row_sql.h"
#include "app/db/writer_turn.h"
#include "core/runtime/clock.h"

namespace zenfa {

class RowAccess : protected virtual DbAccess {
public:
    RowAccess() = default;
    RowAccess(const RowAccess&) = delete;
    RowAccess& operator=(const RowAccess&) = delete;

protected:
    // The open connection; opens the database first when it is closed.
    QCoro::Task<RowSql> rows() {
        // The held connection is taken as it is: an open() that finds the
        // connection already open must not be asked again for every row.
        DbHandle handle = held();
        if (handle && WriterTurn::blocks(*handle)) {
            // A filing pass holds a transaction open and is away: wait for its step.
            auto waiting = WriterTurn::wait(*handle);
            co_await std::move(waiting);
            handle = held();
        }
        if (!handle) handle = co_await open();
        co_return RowSql(std::move(handle));
    }
    static std::int64_t nowMs() { return Clock::current().nowMs(); }
};

}  // namespace zenfa
