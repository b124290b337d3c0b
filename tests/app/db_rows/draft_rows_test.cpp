// Draft rows: keys, read-back and spent drafts.
#include <gtest/gtest.h>

#include "rows_fixture.h"

namespace zenfa::test {
namespace {

class DraftRowsTest : public RowsTest {};

TEST_F(DraftRowsTest, KeysGroupsApartAndListsNewestFirstWithoutSpentOnes) {
    run(db().putDraft("x", Draft{"one", std::string("r"), now() - 10, std::nullopt}, false));
    run(db().putDraft("x", Draft{"group", std::nullopt, now(), std::nullopt}, true));
    run(db().putDraft("spent", Draft{"gone", std::nullopt, now() - 6000, 5}, false));
    EXPECT_EQ(value("SELECT COUNT(*) FROM drafts WHERE chat = 'group:x'").asInt(), 1);
    EXPECT_EQ(run(db().draftOf("x", false))->replyTo, std::optional<std::string>("r"));
    auto list = run(db().drafts());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].draft.body, "group");
    EXPECT_TRUE(list[0].group);
    EXPECT_EQ(list[1].chat, "x");
    EXPECT_EQ(run(db().spentDrafts(now())), (std::vector<DraftChat>{{"spent", false}}));
    EXPECT_TRUE(run(db().spentDrafts(now() - 1001)).empty());  // spent exactly at its moment
    run(db().dropDraftRow("x", true));
    EXPECT_FALSE(run(db().draftOf("x", true)).has_value());
}

}  // namespace
}  // namespace zenfa::test
