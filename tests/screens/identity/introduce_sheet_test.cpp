// The introduce sheet: who can be picked, the outcome texts, the weekly
// budget and its caption, and a failed introduction that counts nothing.
#include <gtest/gtest.h>

#include <QTest>

#include "app/lock/lock_fixture.h"
#include "core/runtime/clock.h"
#include "screens/identity/introduce_sheet.h"
#include "support/event_loop.h"

namespace zenfa {
namespace {

class Introduce : public ::testing::Test {
protected:
    Introduce() : scope(clock) {}
    IntroduceSheet::Source source() {
        IntroduceSheet::Source s;
        s.contacts = [] {
            return std::vector<IntroduceSheet::Contact>{{"amber-river-stone", std::string("Amber"), false},
                                                        {"quiet-maple-lantern", std::nullopt, false},
                                                        {"blocked-one-here", std::string("Bo"), true}};
        };
        s.introduce = [this](std::string, std::string, std::string note) -> QCoro::Task<std::pair<bool, bool>> {
            notes.push_back(note);
            co_return reach;
        };
        s.store = [this] { return f.prefs; };
        s.budgetKey = "box zenfa.intro.sent";
        return s;
    }
    test::LockFixture f;
    TestClock clock;
    ScopedClock scope;
    std::pair<bool, bool> reach{true, true};
    std::vector<std::string> notes;
    std::vector<std::string> closed;
};

TEST_F(Introduce, OutcomeTexts) {
    EXPECT_EQ(introduceOutcome(true, true, "Amber", "Bo"), "Amber and Bo now have each other's card");
    EXPECT_EQ(introduceOutcome(true, false, "Amber", "Bo"), "Amber got it, but Bo could not be reached");
    EXPECT_EQ(introduceOutcome(false, true, "Amber", "Bo"), "Bo got it, but Amber could not be reached");
    EXPECT_EQ(introduceOutcome(false, false, "Amber", "Bo"), "Could not reach either of them. Try again later");
}

TEST_F(Introduce, NeitherTheSheetsOwnContactNorBlockedOnesArePicked) {
    IntroduceSheet sheet("amber-river-stone", "Amber", source(), {});
    EXPECT_EQ(sheet.pickable(), std::vector<std::string>{"quiet-maple-lantern"});
    EXPECT_FALSE(sheet.canSend());
    sheet.pick("quiet-maple-lantern");
    EXPECT_TRUE(sheet.canSend());
    sheet.pick("quiet-maple-lantern");
    EXPECT_FALSE(sheet.picked()) << "a second tap unpicks";
}

TEST_F(Introduce, FiveAWeekAndAFailureCountsNothing) {
    for (int i = 0; i < 5; ++i) {
        IntroduceSheet sheet("amber-river-stone", "Amber", source(), [&](std::string t) { closed.push_back(t); });
        sheet.pick("quiet-maple-lantern");
        sheet.setNote("   ");
        if (i == 0) {
            reach = {false, false};
            test::runTask(sheet.send());
            EXPECT_TRUE(closed.empty()) << "the sheet stays";
            EXPECT_TRUE(sheet.canSend());
            reach = {true, true};
        }
        test::runTask(sheet.send());
        clock.advance(std::chrono::hours(1));
    }
    EXPECT_EQ(closed.size(), 5u);
    EXPECT_EQ(notes.front(), "") << "a note of blanks goes as an empty note";
    IntroduceSheet full("amber-river-stone", "Amber", source(), {});
    full.pick("quiet-maple-lantern");
    EXPECT_FALSE(full.canSend());
    EXPECT_TRUE(full.caption().startsWith("No introductions left. Next one frees up")) << full.caption().toStdString();
    clock.advance(std::chrono::hours(24 * 7 - 5));
    IntroduceSheet later("amber-river-stone", "Amber", source(), {});
    later.pick("quiet-maple-lantern");
    EXPECT_TRUE(later.canSend()) << "the oldest is seven days old";
    EXPECT_EQ(later.caption(), "1 of 5 introductions left this week");
}

}  // namespace
}  // namespace zenfa
