// The computer's context menu: keys skip disabled rows and wrap, a row runs
// once and closes the menu first, a reaction closes it and hands its emoji,
// and its pictures in both palettes.
#include <gtest/gtest.h>

#include <QTest>

#include "support/test_paths.h"
#include "widgets/kit/desk_menu.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace desk_menu_test {

class DeskMenuTest : public ::testing::Test {
protected:
    DeskMenuTest() { motion::setMotionStill(true); }
    ~DeskMenuTest() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
};

DeskMenuGroups sample(std::vector<QString>* ran) {
    auto run = [ran](QString what) { return [ran, what] { ran->push_back(what); }; };
    return {{{icons::reply(), "Reply", {}, run("reply")},
             {icons::pin(), "Pin", {}, {}},  // disabled
             {icons::copy(), "Copy", {}, run("copy")}},
            {},
            {{icons::bin(), "Unsend", {}, run("unsend"), true}}};
}

TEST_F(DeskMenuTest, KeysSkipDisabledRowsAndWrap) {
    std::vector<QString> ran;
    auto* menu = new DeskMenu("Message actions", sample(&ran));
    menu->setAttribute(Qt::WA_DontShowOnScreen);
    menu->popupAt(QPoint(10, 10));
    ASSERT_EQ(menu->rowCount(), 4);  // the empty group is dropped
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->current(), 0);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->current(), 2) << "the disabled Pin is skipped";
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->current(), 0) << "wraps to the top";
    QTest::keyClick(menu, Qt::Key_Up);
    EXPECT_EQ(menu->current(), 3);
    menu->runRow(1);  // disabled: nothing
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(ran, (std::vector<QString>{"unsend"}));
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(DeskMenuTest, AClickRunsTheRowAndAReactionHandsItsEmoji) {
    std::vector<QString> ran;
    QString picked;
    int closed = 0;
    auto* menu = new DeskMenu("Message actions", sample(&ran),
                              DeskReactions{deskReactionEmojis(), "👍", [&](const QString& e) { picked = e; }});
    QObject::connect(menu, &DeskMenu::closed, [&] { ++closed; });
    menu->setAttribute(Qt::WA_DontShowOnScreen);
    menu->popupAt(QPoint(10, 10));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->reactionBox(5).center());
    EXPECT_EQ(picked, QStringLiteral("\U0001F525"));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(ran.empty());

    auto* again = new DeskMenu("Message actions", sample(&ran));
    again->setAttribute(Qt::WA_DontShowOnScreen);
    again->popupAt(QPoint(10, 10));
    QTest::mouseClick(again, Qt::LeftButton, {}, again->rowBox(2).center());
    EXPECT_EQ(ran, (std::vector<QString>{"copy"}));
}

TEST_F(DeskMenuTest, PicturesInBothPalettes) {
    const QString references = QString::fromStdString(zenfa::test::sourcePath("tests/widgets/kit/reference"));
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        std::vector<QString> ran;
        DeskMenuGroups groups = sample(&ran);
        groups[0].push_back({icons::bookmark(), "Unsave", {}, [] {}, false, VeskColors::amberText(), true});
        DeskMenu menu("Message actions", std::move(groups), DeskReactions{deskReactionEmojis(), "❤️", {}},
                      "Copying, forwarding and saving their messages is off in this chat");
        menu.setWindowFlags(Qt::Widget);
        QTest::keyClick(&menu, Qt::Key_Down);
        zenfa::test::expectLooksLikeReference(zenfa::test::renderOffscreen(&menu), references,
                                              QString("desk-menu-") + (light ? "light" : "dark"));
    }
}

}  // namespace desk_menu_test
