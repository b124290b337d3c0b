// The saved page against a real database: what it loads and names, what a
// card says, opening and unsaving; and its pictures in both palettes.
#include "screens/home/saved_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "screens/home/page_fixture.h"
#include "widgets/kit/press_scale.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::home {
namespace {

TEST(SavedWords, PreviewAndAuthorTone) {
    auto row = [](std::initializer_list<std::pair<const std::string, RowValue>> cells) { return RowMap(cells); };
    struct Case {
        RowMap row;
        std::string line;
    };
    const Case cases[] = {
        {row({{"plaintext", std::string("hello")}}), "hello"},
        {row({{"plaintext", std::string("x")}, {"sticker", std::string("{}")}}), "Sticker"},
        {row({{"file_name", std::string("voice.ogg")}, {"media_path", std::string("/a")}}), "Voice note"},
        {row({{"file_name", std::string("plan.pdf")}, {"media_path", std::string("/a")}}), "plan.pdf"},
        {row({{"media_path", std::string("/a.jpg")}, {"plaintext", std::string("cap")}}), "Photo"},
        {row({}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(savedPreview(c.row), c.line);
    EXPECT_EQ(savedAuthorColor(""), VeskColors::green());
    // "a" is 97: 97 mod 4 = 1.
    EXPECT_EQ(savedAuthorColor("a"), VeskColors::rose());
    // "ab": 97 * 31 + 98 = 3105, mod 4 = 1; "b": 98 mod 4 = 2.
    EXPECT_EQ(savedAuthorColor("b"), VeskColors::violet());
}

class Saved : public test::PageFixture {
protected:
    SavedScreen* mount() {
        auto* page = push(new SavedScreen);
        settle();
        return page;
    }
    void fill() {
        const std::int64_t noon = 1'800'000'000'000;
        addContact(*live, "maple-owl", 1, 300);
        exec(*live, "UPDATE contacts SET nickname = 'Ines' WHERE vesk_id = 'maple-owl'");
        addContact(*live, "dusk-pine", 1, 200);
        addMessage(*live, "maple-owl", "s1", std::nullopt, noon - 60'000, true);
        exec(*live, "UPDATE messages SET plaintext = 'The ferry leaves at nine from the north pier.' WHERE msg_uid = 's1'");
        addMessage(*live, "dusk-pine", "s2", std::nullopt, noon, true);
        exec(*live, "UPDATE messages SET file_name = 'plan.pdf', media_path = '/m/plan.pdf' WHERE msg_uid = 's2'");
        addMessage(*live, "dusk-pine", "n1", std::nullopt, noon, false);
    }

};

TEST_F(Saved, LoadsTheSavedRowsWithTheirNamesAndLooksTheSameInBothPalettes) {
    fill();
    SavedScreen* page = mount();
    ASSERT_TRUE(page->loaded());
    ASSERT_EQ(page->shown().rows.size(), 2u);
    EXPECT_EQ(rowTextOr(page->shown().rows[0], "msg_uid"), "s2");  // newest first
    EXPECT_EQ(page->whoOf("maple-owl"), "Ines");
    EXPECT_EQ(page->whoOf("dusk-pine"), "dusk-pine");
    EXPECT_EQ(page->whoOf(std::string(64, 'a')), "aaaaaa");
    EXPECT_TRUE(page->shown().groupNames.empty());  // no saved row from a group
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        test::expectLooksLikeReference(test::renderOffscreen(page), test::sourceFolder("tests/screens/home/reference"),
                                       QString("saved-%1").arg(light ? "light" : "dark"));
    }
}

TEST_F(Saved, GroupNamesAreReadWhenARowIsFromAGroup) {
    fill();
    addGroup(*live, "g1");
    addMessage(*live, "maple-owl", "s3", std::string("g1"), 1'800'000'100'000, true);
    SavedScreen* page = mount();
    EXPECT_EQ(page->shown().groupNames.at("g1"), "g g1");
}

TEST_F(Saved, NothingSavedShowsTheEmptyPicture) {
    SavedScreen* page = mount();
    EXPECT_TRUE(page->showsEmpty());
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        test::expectLooksLikeReference(test::renderOffscreen(page), test::sourceFolder("tests/screens/home/reference"),
                                       QString("saved-empty-%1").arg(light ? "light" : "dark"));
    }
}

TEST_F(Saved, ACardOpensItsMessageAndTheBookmarkUnsavesOnce) {
    fill();
    SavedScreen* page = mount();
    auto* card = page->findChild<kit::PressScale*>("saved_s1");
    ASSERT_NE(card, nullptr);
    card->activate();
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].peerId, "maple-owl");
    EXPECT_EQ(opened[0].landOn, "s1");
    page->unsave("s1");
    page->unsave("s1");  // a second tap while it runs does nothing
    EXPECT_TRUE(page->leaving("s1"));
    settle(40);
    EXPECT_FALSE(page->leaving("s1"));
    ASSERT_EQ(page->shown().rows.size(), 1u);
    EXPECT_EQ(count(*live, "messages", "msg_uid = 's1' AND saved = 0"), 1);
}

}  // namespace
}  // namespace zenfa::home
