// The person sheet of a found handle: what it shows for what the handle
// carries, one add at a time, the failure line without a shake under
// reduced motion, nothing after the sheet went, and its pictures.
#include "screens/home/person_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroTimer>
#include <QTest>
#include <QVBoxLayout>

#include "app/lock/within.h"
#include "screens/home/surface_page.h"
#include "support/event_loop.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/sheet.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa::home {
namespace {

class PersonTest : public ::testing::Test {
protected:
    PersonTest() {
        setUpVeskFonts();
        motion::setMotionStill(true);
        window.resize(420, 720);
        window.show();
    }
    ~PersonTest() override {
        for (auto* sheet : window.findChildren<kit::VeskSheet*>())
            if (!sheet->closing()) sheet->dismiss();
        test::spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.findChildren<kit::VeskSheet*>().isEmpty();
        });
        peopleHooks() = {};
        veskClearToasts();
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    PersonSheet* open(const PublicHandle& h) {
        showPersonSheet(&window, h);
        PersonSheet* sheet = nullptr;
        test::spinUntil([&] { return (sheet = dynamic_cast<PersonSheet*>(window.findChild<QWidget*>("personSheet"))) != nullptr; });
        return sheet;
    }
    QWidget window;
};

TEST_F(PersonTest, ShowsOnlyWhatTheHandleCarriesWithTheFingerprintOnOneLine) {
    PersonSheet bare({.handle = "quiet_reed"}, nullptr);
    for (const char* part : {"personVerified", "personName", "personBio", "personFingerprint"})
        EXPECT_EQ(bare.findChild<QWidget*>(part), nullptr) << part;
    ASSERT_NE(bare.findChild<QWidget*>("personHandle"), nullptr);
    PersonSheet full({.handle = "ines", .name = "Ines", .bio = "مرحبا بكم في صفحتي", .verified = true,
                      .fp = "3F2A 91C0 77DE"},
                     nullptr);
    EXPECT_NE(full.findChild<QWidget*>("personVerified"), nullptr);
    EXPECT_EQ(full.findChild<QWidget*>("personBio")->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(full.findChild<QWidget*>("personName")->layoutDirection(), Qt::LeftToRight);
    const QString fp = static_cast<kit::KitText*>(full.findChild<QWidget*>("personFingerprintText"))->text();
    EXPECT_TRUE(fp.endsWith(QString("3F2A\u00A091C0\u00A077DE")));
    EXPECT_FALSE(fp.contains("3F2A 91C0"));
}

TEST_F(PersonTest, OneAddAtATimeAndAFailureSaysWhyWithoutAShakeUnderReducedMotion) {
    std::vector<std::string> asked;
    bool release = false;
    LinkAnswer answer{.message = "They could not be reached", .added = false};
    peopleHooks().addHandle = [&](std::string text) -> QCoro::Task<LinkAnswer> {
        asked.push_back(text);
        while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return answer;
    };
    PersonSheet* sheet = open({.handle = "ines"});
    auto* add = static_cast<kit::PressScale*>(sheet->addButton());
    add->activate();
    add->activate();
    EXPECT_TRUE(sheet->adding());
    release = true;
    test::spinUntil([&] { return !sheet->adding(); });
    EXPECT_EQ(asked, (std::vector<std::string>{"@ines"}));
    EXPECT_EQ(sheet->failure(), "They could not be reached");
    EXPECT_EQ(sheet->shakeOffset(), 0.0);
    // Trying again clears the line; a success closes the sheet with the answer's toast.
    answer = {.message = "Ines added", .added = true};
    add->activate();
    EXPECT_TRUE(sheet->failure().isEmpty());
    test::spinUntil([&] { return currentToast() != nullptr; });
    ASSERT_NE(currentToast(), nullptr);
    EXPECT_EQ(currentToast()->text(), "Ines added");
}

TEST_F(PersonTest, NothingShowsWhenTheSheetWentDuringTheAdd) {
    bool release = false, answered = false;
    peopleHooks().addHandle = [&](std::string) -> QCoro::Task<LinkAnswer> {
        while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        answered = true;
        co_return LinkAnswer{.message = "Ines added", .added = true};
    };
    PersonSheet* sheet = open({.handle = "ines"});
    static_cast<kit::PressScale*>(sheet->addButton())->activate();
    window.findChild<kit::VeskSheet*>()->dismiss();
    release = true;
    test::spinUntil([&] { return answered; });
    QTest::qWait(20);
    EXPECT_EQ(currentToast(), nullptr);
}

TEST_F(PersonTest, TheSheetLooksTheSameInBothPalettes) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QWidget page;
        test::putOnSurface(page,
                           new PersonSheet({.handle = "ines", .name = "Ines Alvarez", .bio = "Maps, hikes and bread.",
                                            .verified = true, .fp = "3F2A 91C0 77DE 04B1"},
                                           nullptr),
                           400);
        test::expectLooksLikeReference(test::renderOffscreen(&page), test::sourceFolder("tests/screens/home/reference"),
                                       QString("person-sheet-%1").arg(light ? "light" : "dark"));
    }
}

}  // namespace
}  // namespace zenfa::home
