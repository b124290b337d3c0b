// The app sheet, its pull and the standard sheets, driven through their whole
// motion by the test clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "core/runtime/clock.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/sheet.h"
#include "widgets/kit/standard_sheets.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace {

class FakeSheet : public PullTarget {
public:
    std::optional<double> r = 1.0;
    double h = 400;
    std::vector<std::string> calls;
    std::optional<double> rise() const override { return r; }
    void setRise(double v) override { r = v; }
    double pullHeight() const override { return h; }
    void beginDrag() override { calls.push_back("begin"); }
    void flingRise(double v) override { calls.push_back("fling " + std::to_string(int(v * 1000))); }
    void openFully() override { calls.push_back("open"); }
    void endDrag(double, bool closing) override { calls.push_back(closing ? "end closing" : "end open"); }
    void closeByPull() override { calls.push_back("close"); }
};

}  // namespace

TEST(SheetCeiling, KeepsClearOfKeyboardAndTopAndDesktopWidth) {
    EXPECT_DOUBLE_EQ(sheetCeiling(800, 0, 24), 720);
    EXPECT_DOUBLE_EQ(sheetCeiling(800, 300, 24), 464);
    setDesktopBuild(true);
    EXPECT_DOUBLE_EQ(sheetWidth(1400), 560);
    EXPECT_DOUBLE_EQ(sheetWidth(400), 400);
    setDesktopBuild(false);
    EXPECT_DOUBLE_EQ(sheetWidth(1400), 1400);
    setDesktopBuild(true);
}

TEST(SheetPull, ScrollsContentBackBeforePullingTheSheet) {
    FakeSheet s;
    SheetPull pull(s);
    // Content 120 down: a 300 drag scrolls 120 and pulls the sheet by 180.
    EXPECT_DOUBLE_EQ(pull.dragMove(300, 120, 0), 120);
    EXPECT_NEAR(*s.r, 1 - 180.0 / 400, 1e-12);
    // An upward drag first raises the sheet fully; only the rest scrolls.
    EXPECT_NEAR(pull.dragMove(-200, 0, 0), -20, 1e-9);
    EXPECT_DOUBLE_EQ(*s.r, 1.0);
}

TEST(SheetPull, ReleaseDecidesByVelocityAndHowMuchShows) {
    struct Case { double pulledBy, v; bool closes; const char* fling; };
    const Case cases[] = {
        {8, 800, true, "fling -2000"},  // fast flick closes even when barely pulled
        {300, -50, false, nullptr},     // upward release reopens
        {300, 100, true, "fling -1000"},  // slow, less than half showing: closes
        {150, 100, false, nullptr},     // slow, more than half showing: springs back
    };
    for (const auto& c : cases) {
        FakeSheet s;
        SheetPull pull(s);
        pull.take(c.pulledBy);
        EXPECT_TRUE(pull.release(c.v)) << c.pulledBy << " " << c.v;
        const bool closed = std::find(s.calls.begin(), s.calls.end(), "close") != s.calls.end();
        EXPECT_EQ(closed, c.closes) << c.pulledBy << " " << c.v;
        if (c.fling) EXPECT_NE(std::find(s.calls.begin(), s.calls.end(), c.fling), s.calls.end()) << c.fling;
        else EXPECT_NE(std::find(s.calls.begin(), s.calls.end(), "open"), s.calls.end());
    }
}

TEST(SheetPull, NothingPullsWithoutARiseAndUnpulledReleaseIsNotHandled) {
    FakeSheet s;
    s.r.reset();  // not dismissible, or already closing
    SheetPull pull(s);
    EXPECT_DOUBLE_EQ(pull.take(50), 50);
    EXPECT_FALSE(pull.release(900));
    FakeSheet open;
    SheetPull p2(open);
    EXPECT_DOUBLE_EQ(p2.take(-30), -30);  // upwards with no pull under way
    EXPECT_FALSE(p2.pulling());
}

class SheetFlow : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    QWidget window;
    void SetUp() override {
        window.resize(420, 800);
        window.show();
    }
    void TearDown() override { zenfa::motion::setMotionStill(false); }
    VeskSheet* sheet() { return window.findChild<VeskSheet*>("vesk-sheet"); }
    void settle(int ms = 400) {
        clock.advance(Millis{ms});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename T> T* find(const QString& label) {
        for (T* w : window.findChildren<T*>())
            if (w->accessibleName() == label) return w;
        return nullptr;
    }
};

TEST_F(SheetFlow, ConfirmRisesAnswersTrueFromItsButtonAndFalseFromTheBarrier) {
    std::optional<bool> answer;
    showConfirmSheet(&window, {.line = "Gone for good.", .title = "Delete chat?", .yes = "Delete"},
                     [&](bool v) { answer = v; });
    ASSERT_NE(sheet(), nullptr);
    clock.advance(Millis{130});
    EXPECT_GT(sheet()->riseValue(), 0.5);
    EXPECT_LT(sheet()->riseValue(), 1.0);
    settle(200);
    EXPECT_DOUBLE_EQ(sheet()->riseValue(), 1.0);
    EXPECT_LE(sheet()->panelRect().height(), sheetCeiling(800, 0, 0));
    find<PressScale>("Delete")->activate();
    EXPECT_FALSE(answer);  // answers only when the sheet is gone
    settle(250);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer);
    EXPECT_EQ(sheet(), nullptr);

    answer.reset();
    showConfirmSheet(&window, {.line = "", .title = "Leave?", .yes = "Leave"}, [&](bool v) { answer = v; });
    settle();
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(200, 10));  // the barrier
    settle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST_F(SheetFlow, NoticeIgnoresTheBarrierAndReducedMotionHasNoMotion) {
    zenfa::motion::setMotionStill(true);
    bool done = false;
    showNoticeSheet(&window, {.line = "Saved.", .ok = "OK", .title = "Backup"}, [&] { done = true; });
    EXPECT_DOUBLE_EQ(sheet()->riseValue(), 1.0);  // at once
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(200, 10));
    settle();
    EXPECT_FALSE(done);
    EXPECT_FALSE(sheet()->rise().has_value());  // never pulls
    find<PressScale>("OK")->activate();
    settle(0);
    EXPECT_TRUE(done);
}

TEST_F(SheetFlow, ChoiceMarksEveryCurrentTileAndAnswersTheTappedValue) {
    std::optional<std::optional<QVariant>> answer;
    showChoiceSheet(&window, {{1, "One"}, {2, "Two"}, {2, "Two again"}}, 2, "Pick", std::nullopt,
                    [&](std::optional<QVariant> v) { answer = v; });
    settle();
    EXPECT_FALSE(find<PressScale>("One")->selected());
    EXPECT_TRUE(find<PressScale>("Two")->selected());
    EXPECT_TRUE(find<PressScale>("Two again")->selected());
    find<PressScale>("One")->activate();
    settle();
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->toInt(), 1);
}

TEST_F(SheetFlow, InputAnswersTheTextAsTypedEvenEmptyAndCancelAnswersNothing) {
    std::optional<std::optional<QString>> answer;
    showInputSheet(&window, {.title = "Name", .initial = "x"}, [&](std::optional<QString> v) { answer = v; });
    settle();
    auto* field = window.findChild<QLineEdit*>("input-field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->maxLength(), 60);
    field->clear();
    find<PressScale>("Save")->activate();
    settle();
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, "");

    answer.reset();
    showInputSheet(&window, {.title = "Name"}, [&](std::optional<QString> v) { answer = v; });
    settle();
    find<PressScale>("Cancel")->activate();
    settle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST_F(SheetFlow, LockTakesAConfirmAwayAsARefusalAndNormalCloseUnregisters) {
    struct Lock : LockCloser {
        std::vector<std::function<void()>> shuts;
        int undone = 0;
        std::function<void()> closeOnLock(std::function<void()> shut) override {
            shuts.push_back(std::move(shut));
            return [this] { ++undone; };
        }
    } lock;
    std::optional<bool> answer;
    showConfirmSheet(&window, {.line = "", .title = "Show key?", .yes = "Show", .shutOnLock = &lock},
                     [&](bool v) { answer = v; });
    settle();
    ASSERT_EQ(lock.shuts.size(), 1u);
    lock.shuts[0]();
    settle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_EQ(lock.undone, 1);
}

TEST_F(SheetFlow, TabStaysInsideTheSheetAndEscapeDismisses) {
    VeskPrimaryButton behindSheet("Behind", [] {}, &window);  // a control under the sheet is not reachable
    behindSheet.show();
    std::optional<std::optional<QString>> answer;
    showConfirmOrMoreSheet(&window, {.line = "l", .more = "More", .title = "Block?", .yes = "Block"},
                           [&](std::optional<QString> v) { answer = v; });
    settle();
    QApplication::setActiveWindow(&window);
    QStringList visited;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(sheet()->isAncestorOf(f));
        visited << f->accessibleName();
    }
    EXPECT_EQ(visited, (QStringList{"Block", "More", "Keep", "Block"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

QCoro::Task<> collectAnswer(VeskSheet* sheet, std::optional<std::optional<QVariant>>* out) {
    *out = co_await sheetAnswer(sheet);
}

TEST_F(SheetFlow, AnAwaitedSheetAnswersWhenItIsGone) {
    VeskSheet* sheet = showVeskSheet(&window, [](VeskSheet&) { return new SheetHandle; });
    std::optional<std::optional<QVariant>> answer;
    auto task = collectAnswer(sheet, &answer);
    settle();
    EXPECT_FALSE(answer);
    sheet->closeWith(7);
    settle();
    QCoreApplication::processEvents();  // the awaiting coroutine resumes from the event loop
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->toInt(), 7);
}

TEST_F(SheetFlow, ASheetDestroyedUnansweredAnswersNone) {
    VeskSheet* sheet = showVeskSheet(&window, [](VeskSheet&) { return new SheetHandle; });
    std::optional<std::optional<QVariant>> awaited;
    auto task = collectAnswer(sheet, &awaited);
    std::optional<std::optional<QVariant>> called;
    VeskSheet* second = showVeskSheet(&window, [](VeskSheet&) { return new SheetHandle; });
    second->onAnswer([&](std::optional<QVariant> v) { called = v; });
    settle();
    delete sheet;
    delete second;
    QCoreApplication::processEvents();
    ASSERT_TRUE(awaited);
    EXPECT_FALSE(*awaited);
    ASSERT_TRUE(called);
    EXPECT_FALSE(*called);
}

TEST_F(SheetFlow, ChangeOrRemoveWithoutMoreShowsTwoButtonsAndAnswersWords) {
    std::optional<std::optional<QString>> answer;
    showChangeOrRemoveSheet(&window, {.change = "Change", .line = "l", .remove = "Remove", .title = "Photo"},
                            [&](std::optional<QString> v) { answer = v; });
    settle();
    EXPECT_EQ(sheet()->findChildren<PressScale*>().size(), 2);
    find<PressScale>("Remove")->activate();
    settle();
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, "remove");
}
