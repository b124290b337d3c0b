// The add-contact sheet and the link-state builder.
#include "screens/root/add_contact_sheet.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "app/lock/within.h"
#include "close_sheets.h"
#include "app/state/app_state.h"
#include "l10n/desktop_flag.h"
#include "screens/root/link_view_builder.h"
#include "support/event_loop.h"
#include "widgets/kit/sheet.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;

class AddSheetTest : public ::testing::Test {
protected:
    AddSheetTest() {
        window.resize(420, 720);
        window.show();
    }
    ~AddSheetTest() override {
        test::closeSheets(window);
        addContactHooks() = {};
        motion::setMotionStill(false);
    }
    // Opens the sheet and answers its content.
    AddSheetContent* open() {
        runDetached(showAddContact(&window));
        AddSheetContent* content = nullptr;
        test::spinUntil([&] { return (content = window.findChild<AddSheetContent*>()) != nullptr; });
        return content;
    }
    QWidget window;
};

TEST_F(AddSheetTest, ABlankFieldShakesAndKeepsTheSheetOpenWhileTextIsAddedTrimmed) {
    std::vector<std::pair<std::string, bool>> taken;
    addContactHooks().takeLink = [&](QWidget*, std::string text, bool scanned) -> QCoro::Task<std::optional<std::string>> {
        taken.emplace_back(text, scanned);
        co_return std::nullopt;
    };
    AddSheetContent* content = open();
    ASSERT_NE(content, nullptr);
    auto* field = content->findChild<QPlainTextEdit*>();
    field->setPlainText("   \n ");
    EXPECT_FALSE(content->addLit());
    content->add();
    EXPECT_TRUE(content->shaking());
    test::spinUntil([] { return false; }, 100ms);
    EXPECT_NE(window.findChild<AddSheetContent*>(), nullptr);
    EXPECT_TRUE(taken.empty());

    field->setPlainText("  @amber \n");
    EXPECT_TRUE(content->addLit());
    content->add();
    ASSERT_TRUE(test::spinUntil([&] { return !taken.empty(); }));
    EXPECT_EQ(taken, (std::vector<std::pair<std::string, bool>>{{"@amber", false}}));
}

TEST_F(AddSheetTest, WithReducedMotionTheFieldDoesNotShake) {
    motion::setMotionStill(true);
    AddSheetContent* content = open();
    ASSERT_NE(content, nullptr);
    content->add();
    EXPECT_FALSE(content->shaking());
}

TEST(AddSheet, TheScanButtonIsThereOnPhonesOnly) {
    for (const bool desk : {false, true}) {
        setDesktopFlag(desk);
        QWidget window;
        window.resize(420, 720);
        window.show();
        runDetached(showAddContact(&window));
        AddSheetContent* content = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (content = window.findChild<AddSheetContent*>()) != nullptr; }));
        EXPECT_EQ(content->hasScanButton(), !desk);
        test::closeSheets(window);
    }
    setDesktopFlag(false);
}

TEST_F(AddSheetTest, OnALinkedDeviceNoSheetOpens) {
    addContactHooks().linkedDevice = [] { return true; };
    runDetached(showAddContact(&window));
    test::spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(window.findChild<AddSheetContent*>(), nullptr);
}

TEST(AddSheet, TheShakeSwingsNinePixelsAndSettles) {
    EXPECT_DOUBLE_EQ(AddSheetContent::shakeOffset(0), 0);
    EXPECT_NEAR(AddSheetContent::shakeOffset(1), 0, 1e-9);
    EXPECT_NEAR(AddSheetContent::shakeOffset(1.0 / 12), 9 * 11.0 / 12, 1e-9);
    EXPECT_FALSE(pastedText(" \t\n"));
    EXPECT_EQ(pastedText(" zenfa://share?v=4 "), "zenfa://share?v=4");
}

TEST(LinkViewBuilderTest, RebuildsOnNoticesAndJustAfterTheViewTurns) {
    TestClock clock;
    ScopedClock scoped(clock);
    AppState state;
    std::int64_t turnAt = clock.nowMs() + 1000;
    state.route.linkView = [&] {
        LinkView v;
        if (clock.nowMs() < turnAt) v.nextChangeMs = turnAt;
        return v;
    };
    LinkViewBuilder builder(state, {});
    EXPECT_EQ(builder.builds(), 1);
    state.notifyListeners();
    EXPECT_EQ(builder.builds(), 2);
    clock.advance(1049ms);
    EXPECT_EQ(builder.builds(), 2);
    clock.advance(1ms);
    EXPECT_EQ(builder.builds(), 3);
}

}  // namespace
}  // namespace zenfa
