// The search page's route: the page fades in over the first 45 % of 300 ms
// (out over 260 ms), its parts other than the field follow from 35 % (back
// from 45 %), and the field flies out of the home's search door and back
// into it, with its text and focus on the way back; under reduced motion a
// plain 150 ms fade and no flight.
#include "screens/home/search_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>

#include "screens/home/page_fixture.h"
#include "widgets/kit/search_field.h"
#include "widgets/kit/search_morph.h"
#include "widgets/motion/curves.h"
#include "widgets/motion/page_route.h"

namespace zenfa::home {
namespace {

using motion::easeInCubic;
using motion::easeOutCubic;

TEST(SearchRoute, ThePageAndItsPartsFadeOnTheirIntervals) {
    struct Case {
        double p;
        bool reverse, still;
        double page, parts;
    } cases[] = {
        {0.225, false, false, motion::easeOut(0.5), 0},
        {0.45, false, false, 1, easeOutCubic(0.1 / 0.65)},
        {0.675, false, false, 1, easeOutCubic(0.5)},
        {0.225, true, false, motion::easeIn(0.5), 0},
        {0.725, true, false, 1, easeInCubic(0.5)},
        {0.3, false, true, 0.3, 1},  // reduced motion: linear over the whole, parts at rest
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SearchScreen::pageFade(c.p, c.reverse, c.still), c.page, 1e-9) << c.p;
        EXPECT_NEAR(SearchScreen::partsFade(c.p, c.reverse, c.still), c.parts, 1e-9) << c.p;
    }
}

class Flight : public test::PageFixture {
protected:
    Flight() {
        motion::setMotionStill(false);
        door = new QWidget(host);
        door->setGeometry(340, 10, 48, 48);
        view = std::make_unique<motion::PageStackView>(stack);
        view->resize(420, 540);
        view->show();
        QApplication::setActiveWindow(view.get());
    }
    ~Flight() override {
        view.reset();
        motion::setMotionStill(true);
    }
    static double opacityOf(QWidget* w) {
        auto* e = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        return e ? e->opacity() : 1.0;
    }
    SearchScreen* open() {
        auto* page = new SearchScreen(nullptr);
        page->flyFrom(door);
        stack.push(std::make_shared<Route>(Route::Kind::page, page));
        return page;
    }
    void run(int ms) {
        for (int i = 0; i < ms / 10; ++i) {
            clock.advance(std::chrono::milliseconds(10));
            QCoreApplication::processEvents();
        }
    }
    QWidget* door;
    std::unique_ptr<motion::PageStackView> view;
};

TEST_F(Flight, TheFieldFliesOutOfTheDoorAndBackWithItsTextAndFocus) {
    SearchScreen* page = open();
    run(150);
    ASSERT_NE(page->flight(), nullptr);
    const QRectF box = page->flight()->box();
    EXPECT_GT(box.width(), 38);  // on its way from the 38-pixel disc to the field
    EXPECT_LT(box.width(), page->field()->width());
    EXPECT_TRUE(page->flight()->look().text.isEmpty());
    EXPECT_EQ(opacityOf(page->field()), 0.0);  // both ends stand hidden
    EXPECT_EQ(opacityOf(door), 0.0);
    EXPECT_LT(opacityOf(page->filters()), 1.0);
    run(200);
    EXPECT_EQ(page->flight(), nullptr);
    EXPECT_EQ(opacityOf(page->field()), 1.0);
    EXPECT_EQ(opacityOf(door), 1.0);
    EXPECT_EQ(opacityOf(page->filters()), 1.0);

    page->field()->setText("lantern");
    page->field()->editor()->setFocus();
    ASSERT_TRUE(page->field()->editor()->hasFocus());
    QPointer<SearchScreen> alive = page;
    auto* back = page->findChild<kit::PressScale*>("searchBack");
    ASSERT_NE(back, nullptr);
    back->activate();
    EXPECT_FALSE(page->field()->editor()->hasFocus());  // the pop takes the focus away
    run(100);
    ASSERT_TRUE(alive);
    ASSERT_NE(page->flight(), nullptr);
    EXPECT_EQ(page->flight()->look().text, "lantern");
    EXPECT_TRUE(page->flight()->look().focused);
    run(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_EQ(opacityOf(door), 1.0);
}

TEST_F(Flight, UnderReducedMotionThePageOnlyFadesAndNothingFlies) {
    motion::setMotionStill(true);
    SearchScreen* page = open();
    run(80);
    EXPECT_EQ(page->flight(), nullptr);
    EXPECT_EQ(opacityOf(door), 1.0);
    EXPECT_EQ(opacityOf(page->filters()), 1.0);
    run(90);
    EXPECT_EQ(view->transitionOf(stack.current()), 1.0);
}

}  // namespace
}  // namespace zenfa::home
