// The row engine of the animated lists, on the test clock: rows that leave
// stay 300 ms at their place, rows that come are fresh for one build, and a
// quiet update does neither.
#include "screens/home/row_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zenfa {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::string>;

class RowSetTest : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scoped{clock};
    int changed = 0;
    RowSet<std::string> set{[](const std::string& s) { return s; }, [this] { ++changed; }};
};

TEST_F(RowSetTest, TheSameListChangesNothing) {
    set.start({"a", "b", "c"});
    set.update({"a", "b", "c"});
    EXPECT_EQ(set.rows(), (Rows{"a", "b", "c"}));
    for (const auto& r : set.rows()) {
        EXPECT_FALSE(set.fresh(r));
        EXPECT_FALSE(set.leaving(r));
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(RowSetTest, ANewRowIsFreshUntilBuiltAndARemovedOneLeavesAfter300ms) {
    set.start({"a", "b"});
    set.update({"a", "x"});
    EXPECT_EQ(set.rows(), (Rows{"a", "b", "x"}));  // the leaving row keeps its place
    EXPECT_TRUE(set.fresh("x"));
    EXPECT_TRUE(set.leaving("b"));
    set.built();
    EXPECT_FALSE(set.fresh("x"));
    clock.advance(299ms);
    EXPECT_EQ(changed, 0);
    clock.advance(1ms);
    EXPECT_EQ(set.rows(), (Rows{"a", "x"}));
    EXPECT_FALSE(set.leaving("b"));
    EXPECT_EQ(changed, 1);
}

TEST_F(RowSetTest, ARowPutBackBeforeItWentStaysWithoutAnEntrance) {
    set.start({"a", "b"});
    set.update({"a"});
    clock.advance(100ms);
    set.update({"a", "b"});
    EXPECT_FALSE(set.leaving("b"));
    EXPECT_FALSE(set.fresh("b"));
    clock.advance(1s);
    EXPECT_EQ(set.rows(), (Rows{"a", "b"}));
    EXPECT_EQ(changed, 0);
}

TEST_F(RowSetTest, EachRowGoesOnItsOwnTimeAndALaterUpdateDoesNotRestartIt) {
    set.start({"a", "b", "c"});
    set.update({"a", "c"});
    clock.advance(200ms);
    set.update({"a"});  // b still missing: its timer runs on
    EXPECT_EQ(set.rows(), (Rows{"a", "b", "c"}));
    clock.advance(100ms);
    EXPECT_EQ(set.rows(), (Rows{"a", "c"}));
    clock.advance(200ms);
    EXPECT_EQ(set.rows(), (Rows{"a"}));
    EXPECT_EQ(changed, 2);
}

TEST_F(RowSetTest, ALeavingRowPastTheEndOfTheNewListStaysAtTheEnd) {
    set.start({"a", "b", "c", "d", "e", "f"});
    set.update({"a", "b", "c"});
    EXPECT_EQ(set.rows(), (Rows{"a", "b", "c", "d", "e", "f"}));
    set.start({"a", "b", "c", "d", "e", "f"});
    set.update({"x", "y", "z"});
    EXPECT_EQ(set.rows().size(), 9u);
    EXPECT_EQ(set.rows()[3], "d");
}

TEST_F(RowSetTest, AQuietUpdateDropsAtOnceAndCancelsTimersOfRowsAlreadyLeaving) {
    set.start({"a", "b", "c"});
    set.update({"a", "c"});
    ASSERT_TRUE(set.leaving("b"));
    set.update({"a", "x"}, true);
    EXPECT_EQ(set.rows(), (Rows{"a", "x"}));
    EXPECT_FALSE(set.fresh("x"));
    EXPECT_FALSE(set.leaving("b"));
    clock.advance(1s);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(RowSetTest, DisposeStopsTheTimersWithoutTelling) {
    set.start({"a", "b"});
    set.update({"a"});
    set.dispose();
    clock.advance(1s);
    EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace zenfa
