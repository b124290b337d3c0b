// The SQL layer: keying, refusing bad files, statements, row maps and transactions.
#include <gtest/gtest.h>

#include "core/sql/connection.h"
#include "db_test_support.h"
#include "support/temp_folder.h"

namespace zenfa::sql {
namespace {

const std::string kRaw = "x'" + std::string(64, '7') + "'";

TEST(SqlConnection, RoundTripsEveryKindOfValueAndReadsNullAsZero) {
    test::TempFolder dir;
    auto db = Connection::open(dir.file("a.db"), kRaw);
    db->exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n INTEGER)");
    db->execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)", {42, 1.5, "hi", Bytes{1, 2, 3}, nullptr});
    auto row = db->queryOne("SELECT * FROM t");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->integer("i"), 42);
    EXPECT_DOUBLE_EQ(row->real("r"), 1.5);
    EXPECT_EQ(row->text("s"), "hi");
    EXPECT_EQ(row->bytes("b"), (Bytes{1, 2, 3}));
    EXPECT_EQ(row->integer("n"), 0);
    EXPECT_EQ(row->text("n"), "");
    EXPECT_FALSE(row->flag("n"));
    EXPECT_TRUE(row->isNull("n"));
    EXPECT_FALSE(row->optInt("n"));
    EXPECT_THROW(row->at("missing"), std::out_of_range);
    EXPECT_EQ(row->columns().front().first, "i");  // query order is kept
    EXPECT_FALSE(db->queryOne("SELECT * FROM t WHERE i = ?", {7}));
    EXPECT_TRUE(db->scalar("SELECT n FROM t WHERE i = 7").isNull());
    EXPECT_THROW(db->execute("INSERT INTO t (i) VALUES (?)", {1, 2}), SqlError);
}

TEST(SqlConnection, TypedErrorsCarryTheSqliteMessage) {
    test::TempFolder dir;
    auto db = Connection::open(dir.file("a.db"), kRaw);
    db->exec("CREATE TABLE t (k TEXT PRIMARY KEY)");
    db->execute("INSERT INTO t VALUES ('a')");
    try {
        db->execute("INSERT INTO t VALUES ('a')");
        FAIL() << "a duplicate key was taken";
    } catch (const ConstraintError& e) {
        EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed"), std::string::npos);
    }
    try {
        db->exec("SELECT missing_column FROM t");
        FAIL();
    } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("no such column"), std::string::npos) << e.what();
    }
}

TEST(SqlConnection, TransactionsCommitRollBackAndNestAsSavepoints) {
    test::TempFolder dir;
    auto db = Connection::open(dir.file("a.db"), kRaw);
    db->exec("CREATE TABLE t (v INTEGER)");
    EXPECT_THROW(db->transaction([&] {
        db->execute("INSERT INTO t VALUES (1)");
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(db->scalar("SELECT count(*) FROM t").asInt(), 0);
    EXPECT_FALSE(db->inTransaction());

    db->transaction([&] {
        db->execute("INSERT INTO t VALUES (1)");
        try {
            db->transaction([&] {
                db->execute("INSERT INTO t VALUES (2)");
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error&) {
        }
        db->transaction([&] { db->execute("INSERT INTO t VALUES (3)"); });
    });
    EXPECT_EQ(db->scalar("SELECT group_concat(v) FROM t").asText(), "1,3");
}

struct BadFile {
    const char* name;
    std::function<std::string(const std::string& goodFile)> bytes;
};

TEST(SqlConnection, AWrongKeyOrABadFileFailsAtOnceAndLeavesTheFileAsItWas) {
    test::TempFolder dir;
    {
        auto db = Connection::open(dir.file("good.db"), kRaw);
        db->exec("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept');");
    }
    const std::string good = test::fileBytes(dir.file("good.db"));
    const BadFile cases[] = {
        {"wrong key", [](const std::string& g) { return g; }},
        {"not a database", [](const std::string&) { return std::string(8192, 'z'); }},
        {"truncated", [](const std::string& g) { return g.substr(0, 1000); }},
        {"a plain sqlite file", [](const std::string&) { return std::string("SQLite format 3") + '\0' + std::string(4080, '\0'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".db");
        test::writeBytes(path, c.bytes(good));
        const std::string before = test::fileBytes(path);
        std::string key = std::string(c.name) == "wrong key" ? "x'" + std::string(64, '8') + "'" : kRaw;
        try {
            Connection::open(path, key);
            ADD_FAILURE() << "opened";
        } catch (const NotADatabaseError& e) {
            EXPECT_STREQ(e.what(), "file is not a database");
        }
        EXPECT_EQ(test::fileBytes(path), before);
    }
}

TEST(SqlConnection, RefusesAnEmptyKey) {
    test::TempFolder dir;
    try {
        Connection::open(dir.file("a.db"), "");
        FAIL();
    } catch (const NoCipherError& e) {
        EXPECT_STREQ(e.what(), "no key");
    }
}

TEST(SqlConnection, CipherMajorReadsTheLeadingNumber) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"4.6.1 community", 4}, {"  4.5.6 extra", 4}, {"3.4.2", 3}, {"10.0", 10}, {"4", std::nullopt},
        {"", std::nullopt},     {"v4.1", std::nullopt},
    };
    for (const auto& [text, major] : cases) EXPECT_EQ(cipherMajor(text), major) << text;
}

TEST(SqlConnection, AttachKeysTheOtherFileThroughABoundKey) {
    test::TempFolder dir;
    {
        auto vault = Connection::open(dir.file("v.db"), kRaw);
        vault->exec("CREATE TABLE m (v TEXT); INSERT INTO m VALUES ('in vault');");
    }
    auto main = Connection::open(dir.file("main.db"), "main passphrase");
    EXPECT_THROW(main->attach(dir.file("v.db"), "v", "x'" + std::string(64, '9') + "'"), NotADatabaseError);
    main->attach(dir.file("v.db"), "v", kRaw);
    EXPECT_EQ(main->scalar("SELECT v FROM v.m").asText(), "in vault");
    EXPECT_TRUE(main->hasTable("m", "v"));
    EXPECT_THROW(main->hasTable("m", "v; DROP TABLE m"), SqlError);
    main->detach("v");
}

}  // namespace
}  // namespace zenfa::sql
