// A transaction held across several row operations: its steps, the work
// queued after commit, and what an abandoned one leaves.
#include "app/db/rows/row_sql.h"
#include "rows_fixture.h"

namespace zenfa::test {
namespace {

class HeldTransactionTest : public RowsTest {
protected:
    std::shared_ptr<sql::Connection> handle() { return run(db().open()); }
};

TEST_F(HeldTransactionTest, ADroppedStepTakesBackItsRowsAndItsQueuedWorkOnly) {
    std::vector<std::string> ran;
    auto connection = handle();
    RowSql rows(connection);
    {
        HeldTransaction held(connection);
        held.beginStep();
        rows.inTx([&] {
            rows.exec("INSERT INTO seen_msgs (hash, ts) VALUES ('kept', 1)");
            rows.afterCommit([&] { ran.push_back("kept"); });
        });
        held.beginStep();  // keeps the open step first
        rows.inTx([&] {
            rows.exec("INSERT INTO seen_msgs (hash, ts) VALUES ('dropped', 1)");
            rows.afterCommit([&] { ran.push_back("dropped"); });
        });
        held.dropStep();
        EXPECT_TRUE(ran.empty());
        held.commit();
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(count("seen_msgs", "hash = 'kept'"), 1);
    EXPECT_EQ(count("seen_msgs", "hash = 'dropped'"), 0);
    EXPECT_FALSE(connection->inTransaction());
}

TEST_F(HeldTransactionTest, OneNeverCommittedLeavesNothingAndRunsNothing) {
    bool ran = false;
    auto connection = handle();
    RowSql rows(connection);
    {
        HeldTransaction held(connection);
        held.beginStep();
        rows.exec("INSERT INTO seen_msgs (hash, ts) VALUES ('gone', 1)");
        rows.afterCommit([&] { ran = true; });
        held.keepStep();
    }
    EXPECT_FALSE(connection->inTransaction());
    EXPECT_EQ(count("seen_msgs", "hash = 'gone'"), 0);
    // A later transaction of its own does not run the forgotten work.
    rows.inTx([&] { rows.exec("INSERT INTO seen_msgs (hash, ts) VALUES ('next', 1)"); });
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zenfa::test
