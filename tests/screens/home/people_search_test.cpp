// The people part of the search page with a fake registry lookup: a handle
// is found and reached by the keys, the section's place follows the "@",
// Tor not up shows the banner and asks again once it is, a slow lookup says
// so, an answer for a replaced query is dropped; and the section's pictures.
#include "screens/home/search_screen.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QLineEdit>
#include <QTest>

#include "screens/home/page_fixture.h"
#include "screens/home/people_section.h"
#include "screens/home/person_sheet.h"
#include "screens/home/surface_page.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/search_field.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::home {
namespace {

using namespace std::chrono_literals;

const PublicHandle kInes{.handle = "ines_w", .name = "Ines Ward", .bio = "Letters from the coast", .verified = true};
const PublicHandle kInez{.handle = "inez", .name = "Inez"};

class PeopleSearch : public test::PageFixture {
protected:
    PeopleSearch() {
        setUpVeskFonts();
        peopleHooks() = {};
        peopleHooks().search = [this](std::string query) -> QCoro::Task<PeopleFound> {
            asked.push_back(query);
            while (hold) co_await QCoro::sleepFor(5ms);
            auto it = answers.find(query);
            co_return it == answers.end() ? PeopleFound{} : it->second;
        };
        peopleHooks().servicesReady = [this] { return ready; };
        answers["ines"] = {PeopleError::none, {kInes}};
        answers["inez"] = {PeopleError::none, {kInez}};
        page = push(new SearchScreen(nullptr));
        page->setAttribute(Qt::WA_DontShowOnScreen);
        static_cast<QWidget*>(page)->show();
    }
    ~PeopleSearch() override { peopleHooks() = {}; }
    // Types and waits past the people wait (600 ms on the app clock).
    void type(const QString& text) {
        page->field()->setText(text);
        settle(40);
    }
    QString currentName() const {
        const int at = page->current();
        return at < 0 ? QString() : page->taps()[std::size_t(at)]->objectName();
    }
    void key(Qt::Key k) { QTest::keyClick(page->field()->editor(), k); }

    SearchScreen* page;
    std::vector<std::string> asked;
    std::map<std::string, PeopleFound> answers;
    bool hold = false, ready = true;
};

TEST_F(PeopleSearch, AHandleIsFoundOverTheLookupAndTheKeysReachIt) {
    type("@Ines");
    EXPECT_EQ(asked, std::vector<std::string>{"ines"});
    ASSERT_EQ(page->peopleShown(), "people1");
    ASSERT_EQ(page->people().size(), 1u);
    EXPECT_EQ(page->people()[0].handle, "ines_w");
    // With "@" the section comes first: the first Down lands on the person.
    key(Qt::Key_Down);
    EXPECT_EQ(currentName(), "person_ines_w");
    key(Qt::Key_Return);
    settle();
    EXPECT_NE(page->window()->findChild<QWidget*>("personSheet"), nullptr);
}

TEST_F(PeopleSearch, WithoutTheHandleSignTheSectionComesLastAndIsAskedOnlyByHand) {
    addContact(*live, "maple-owl", 1, 300);
    exec(*live, "UPDATE contacts SET nickname = 'Ines' WHERE vesk_id = 'maple-owl'");
    type("ines");
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(page->peopleShown(), "ask");
    key(Qt::Key_Up);  // from nowhere Up goes to the last: the ask card
    EXPECT_EQ(currentName(), "peopleAsk");
    key(Qt::Key_Return);
    settle();
    EXPECT_EQ(asked, std::vector<std::string>{"ines"});
    EXPECT_EQ(page->peopleShown(), "people1");
    // No people query, no section: too short, or a character no handle has.
    for (const char* text : {"@in", "@ines!"}) {
        type(text);
        EXPECT_EQ(page->peopleShown(), std::nullopt) << text;
    }
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(PeopleSearch, WhileTorIsDownTheBannerShowsAndTheQueryIsAskedOnceItIsUp) {
    ready = false;
    type("@ines");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(page->peopleShown(), "needs-tor");
    EXPECT_EQ(page->peopleError(), PeopleError::offline);
    ready = true;
    page->servicesMoved();
    settle();
    EXPECT_EQ(asked, std::vector<std::string>{"ines"});
    EXPECT_EQ(page->peopleShown(), "people1");
}

TEST_F(PeopleSearch, ASlowLookupSaysSoAndAnAnswerForAReplacedQueryIsDropped) {
    hold = true;
    type("@ines");
    EXPECT_EQ(page->peopleShown(), "busy");
    clock.advance(10s);
    settle();
    EXPECT_EQ(page->peopleShown(), "slow");
    type("@inez");
    EXPECT_EQ(asked, (std::vector<std::string>{"ines", "inez"}));
    EXPECT_EQ(page->peopleShown(), "busy");  // the new lookup starts its own wait
    hold = false;
    settle();
    ASSERT_EQ(page->people().size(), 1u);
    EXPECT_EQ(page->people()[0].handle, "inez");
    // Each failure has its own line.
    for (auto [error, shown] : {std::pair{PeopleError::busy, "msgbusy"}, std::pair{PeopleError::unreachable, "msgunreachable"},
                                std::pair{PeopleError::none, "msgnone"}}) {
        answers["nobody"] = {error, {}};
        type("");
        type("@nobody");
        EXPECT_EQ(page->peopleShown(), shown);
    }
}

TEST_F(PeopleSearch, ANewStateOfTheLookupFadesInOverTheOldOneAndJumpsUnderReducedMotion) {
    for (bool still : {false, true}) {
        motion::setMotionStill(still);
        type("");
        hold = true;
        type("@ines");  // asked by itself after 600 ms: the bar
        ASSERT_EQ(page->peopleShown(), "busy");
        PeopleSection* section = page->peopleSection();
        ASSERT_NE(section, nullptr);
        settle(15);
        EXPECT_EQ(section->shownOpacity(), 1.0);
        hold = false;
        QTest::qWait(40);  // the answer lands; the app clock stands still
        ASSERT_EQ(page->peopleShown(), "people1");
        EXPECT_EQ(page->peopleSection(), section) << "the section stays, its view changes";
        if (still) {
            EXPECT_EQ(section->shownOpacity(), 1.0);
            EXPECT_EQ(section->leavingOpacity(), 0.0);
            continue;
        }
        EXPECT_LT(section->shownOpacity(), 0.2);
        EXPECT_GT(section->leavingOpacity(), 0.8);
        clock.advance(100ms);
        EXPECT_NEAR(section->shownOpacity(), 0.5, 0.05);  // 200 ms, linear
        EXPECT_NEAR(section->leavingOpacity(), 0.5, 0.05);
        settle(8);
        EXPECT_EQ(section->shownOpacity(), 1.0);
        EXPECT_EQ(section->leavingOpacity(), 0.0);
    }
}

TEST(PeopleSectionLook, TheSectionsViewsLookTheSameInBothPalettes) {
    setUpVeskFonts();
    motion::setMotionStill(true);
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QWidget page;
        auto* column = new QWidget;
        auto* box = new QVBoxLayout(column);
        box->setSpacing(14);
        box->addWidget(new PeopleSection({.query = "ines"}, {}));
        box->addWidget(new PeopleSection({.query = "ines", .asked = true, .found = {kInes, kInez}}, {}));
        box->addWidget(new PeopleSection({.query = "ines", .asked = true, .busy = true, .slow = true}, {}));
        box->addWidget(new PeopleSection({.query = "ines", .asked = true, .offline = true,
                                          .error = PeopleError::offline}, {}));
        test::putOnSurface(page, column, 400, QMargins(16, 8, 16, 8));
        QTest::qWait(400);  // the banner's entrance
        test::expectLooksLikeReference(test::renderOffscreen(&page), test::sourceFolder("tests/screens/home/reference"),
                                       QString("people-section-%1").arg(light ? "light" : "dark"));
    }
    VeskColors::setLight(false);
    motion::setMotionStill(false);
}

}  // namespace
}  // namespace zenfa::home
