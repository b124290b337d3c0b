// The avatar picker: stored numbers read back into their parts, picks report
// the number, the initial reports none, and saving stores or removes the key.
#include <gtest/gtest.h>

#include <QTest>

#include "app/lock/lock_fixture.h"
#include "screens/identity/avatar_picker.h"
#include "support/event_loop.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {
namespace {

TEST(AvatarChoice, NumbersAndTheirParts) {
    struct Case {
        std::optional<long long> number;
        std::optional<int> shape;
        int palette, turn;
    };
    for (const Case& c : std::vector<Case>{{1151, 11, 23, 3}, {0, 0, 0, 0}, {4 * 48 + 5 * 4 + 2, 5, 4, 2},
                                           {std::nullopt, std::nullopt, 0, 0}}) {
        const AvatarChoice parts = avatarChoiceOf(c.number);
        EXPECT_EQ(parts.shape, c.shape);
        EXPECT_EQ(parts.palette, c.palette);
        EXPECT_EQ(parts.turn, c.turn);
        EXPECT_EQ(avatarNumberOf(parts), c.number) << "back to the same number";
    }
}

TEST(AvatarPicker, PicksReportTheNumberAndTheInitialKeepsTheLastShape) {
    motion::setMotionStill(true);
    std::vector<std::optional<long long>> reported;
    AvatarChoiceEditor editor("amber-river-stone", 2 * 48 + 7 * 4 + 1,
                              [&](std::optional<long long> n) { reported.push_back(n); });
    EXPECT_NE(editor.findChild<QWidget*>("turnRow"), nullptr);
    editor.pick(AvatarChoiceEditor::Row::initial, 0);
    EXPECT_EQ(reported.back(), std::nullopt);
    EXPECT_EQ(editor.findChild<QWidget*>("turnRow"), nullptr) << "no turn row for the initial";
    editor.pick(AvatarChoiceEditor::Row::colour, 9);
    EXPECT_EQ(reported.back(), std::nullopt) << "a colour alone keeps the initial";
    editor.pick(AvatarChoiceEditor::Row::shape, 3);
    EXPECT_EQ(reported.back(), 9 * 48 + 3 * 4 + 1) << "the kept turn and the new colour";
    editor.pick(AvatarChoiceEditor::Row::turn, 3);
    EXPECT_EQ(reported.back(), 9 * 48 + 3 * 4 + 3);
    EXPECT_EQ(editor.choice().lastShape, 3);
    motion::setMotionStill(false);
}

TEST(AvatarPicker, SavingStoresTheNumberOrRemovesItForTheInitial) {
    test::LockFixture f;
    int closes = 0;
    AvatarPickerScreen page({"amber-river-stone", 100, saveMyAvatar}, [&] { ++closes; });
    page.editor()->pick(AvatarChoiceEditor::Row::turn, 2);
    test::runTask(page.save());
    EXPECT_EQ(f.keys->read("my_avatar"), "102");
    EXPECT_EQ(closes, 1);
    page.editor()->pick(AvatarChoiceEditor::Row::initial, 0);
    test::runTask(page.save());
    EXPECT_FALSE(f.keys->read("my_avatar"));
}

}  // namespace
}  // namespace zenfa
