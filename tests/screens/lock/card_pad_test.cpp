// The security card's pad typed from the keyboard offscreen, with the real
// engine and key store in a temporary folder; its pictures in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include "app/lock/lock_fixture.h"
#include "app/lock/lock_state.h"
#include "app/lock/pin_fixture.h"
#include "screens/lock/card_pad.h"
#include "support/event_loop.h"
#include "widgets/kit/pin_pad.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa {
namespace {

using test::awaitTask;

// The packaged fonts load before anything draws text, as at start.
class CardFonts : public ::testing::Environment {
public:
    void SetUp() override { setUpVeskFonts(); }
};
const auto* const kCardFonts = ::testing::AddGlobalTestEnvironment(new CardFonts);

class ResetClock final : public LockClock {
public:
    std::int64_t bootCount() override { return 1; }
    std::int64_t uptimeMs() override { return 9'000'000; }
};

class Card : public ::testing::Test {
protected:
    Card() {
        auto engine = test::realPinEngine();
        std::string table = awaitTask(engine->newTable(test::kCheapCost));
        const std::string none = R"({"as":"","ah":"","ws":"","wh":""})";
        table = awaitTask(engine->setup("1111", table, none, 0, kEverydayPin, VeskContainer::everyday.id(), ""))["t"].dump();
        f.keys->write("vesk.lock.enabled", "true");
        f.keys->write("vesk.lock.table", table);
        f.keys->write("vesk.lock.set.app", "true");
        f.keys->write("vesk.lock.card", "1");
        state = std::make_unique<LockState>(engine, std::make_shared<ResetClock>());
        awaitTask(state->load());
        pad = std::make_unique<CardPad>(*state, [this] { ++closed; });
        pad->resize(360, 640);
        pad->show();
        QApplication::setActiveWindow(pad.get());
    }
    ~Card() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    void type(const char* pin) {
        QTest::keyClicks(pad->pad(), pin);
        QTest::keyClick(pad->pad(), Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([&] { return !pad->busy(); }));
    }

    test::LockFixture f;
    std::unique_ptr<LockState> state;
    std::unique_ptr<CardPad> pad;
    int closed = 0;
};

TEST_F(Card, EachTypedPinAnswersOnTheLineAndAHoldShowsItsWait) {
    EXPECT_EQ(pad->line(), "If you use other PINs, type them once here.");
    // Fewer than four digits cannot be submitted.
    QTest::keyClicks(pad->pad(), "123");
    QTest::keyClick(pad->pad(), Qt::Key_Return);
    EXPECT_FALSE(pad->busy());
    EXPECT_EQ(pad->typed(), 3);
    for (int i = 0; i < 3; ++i) QTest::keyClick(pad->pad(), Qt::Key_Backspace);
    // The computer has no platform PIN key: the key line.
    type("2468");
    EXPECT_EQ(pad->line(), "The phone's security chip is busy. Try again in a moment.");
    EXPECT_EQ(pad->typed(), 0);
    // Where the key is confirmed, a PIN matching no slot still counts as typed.
    state->keyConfirmed = true;
    type("9753");
    EXPECT_EQ(pad->line(), "Done. Type another, or tap Done when you are finished.");
    // The fifth try holds; the wait counts down on the real clock.
    const QRegularExpression waitLine("^Too many tries · (29|30)s$");
    for (int i = 0; i < 3; ++i) type("8642");
    EXPECT_TRUE(waitLine.match(pad->line()).hasMatch()) << pad->line().toStdString();
    type("1111");
    EXPECT_TRUE(waitLine.match(pad->line()).hasMatch()) << pad->line().toStdString();
    EXPECT_EQ(LockCounters::parse(f.keys->read("vesk.lock.state")).run, 5);
}

TEST_F(Card, DoneFinishesTheCardAndCloses) {
    QTest::mouseClick(pad->findChild<QWidget*>("cardDone"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return closed == 1; }));
    EXPECT_EQ(*f.keys->read("vesk.lock.card.done"), "true");
}

TEST_F(Card, ThePadInBothPalettesMatchesItsReferences) {
    motion::setMotionStill(true);
    QTest::keyClicks(pad->pad(), "12");
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        pad->update();
        QCoreApplication::processEvents();
        QImage shot(pad->size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        pad->render(&shot);
        test::expectLooksLikeReference(shot, test::sourceFolder("tests/screens/lock/reference"),
                                       QString("card-pad-%1").arg(light ? "light" : "dark"));
    }
}

}  // namespace
}  // namespace zenfa
