// The SQL layer: keying, statements, row maps and transactions.
#include <gtest/gtest.h>

#include "core/sql/connection.h"
#include "support/temp_folder.h"

namespace zenfa::sql {
namespace {

TEST(SqlConnection, OpensKeyedAndRoundTripsValues) {
    test::TempFolder dir;
    auto db = Connection::open(dir.path() + "/a.db", "secret");
    db->exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n INTEGER)");
    db->execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)", {42, 1.5, "hi", Bytes{1, 2, 3}, nullptr});
    auto row = db->queryOne("SELECT * FROM t");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->integer("i"), 42);
    EXPECT_DOUBLE_EQ(row->real("r"), 1.5);
    EXPECT_EQ(row->text("s"), "hi");
    EXPECT_EQ(row->bytes("b"), (Bytes{1, 2, 3}));
    EXPECT_EQ(row->integer("n"), 0);
    EXPECT_TRUE(row->isNull("n"));
    EXPECT_FALSE(row->optInt("n"));
    EXPECT_THROW(row->at("missing"), std::out_of_range);
}

}  // namespace
}  // namespace zenfa::sql
