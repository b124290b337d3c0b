// Maps SQLite result codes to the error classes of the SQL layer.
#include "core/sql/sql_error.h"

#include <sqlcipher/sqlite3.h>

namespace zenfa::sql {

void throwSqlError(int code, const std::string& message) {
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw NotADatabaseError(code, message);
    case SQLITE_CONSTRAINT:
        throw ConstraintError(code, message);
    default:
        throw SqlError(code, message);
    }
}

}  // namespace zenfa::sql
