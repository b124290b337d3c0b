// The page's menus, find head, pins and jumps: a right click opens the
// message menu whose rows reach the database and the peer, the find head
// counts and steps through matches, the pins button follows the chat's pins,
// and a thread scrolled away from its newest end offers the way back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "chat_page_fixture.h"
#include "chat_pictures.h"
#include "screens/chat/chat_page.h"
#include "screens/chat/message_list.h"
#include "screens/chat/search_head.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/desk_menu.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::test {
namespace {

void keep(const QImage& shot, const QString& name) { keepChatPicture(shot, name); }

class ChatMenusTest : public ChatPageFixture {
protected:
    ~ChatMenusTest() override { VeskColors::setLight(false); }
    std::unique_ptr<ChatPage> page() { return showPage({}, hooks()); }
    static QStringList labelsOf(kit::DeskMenu& menu) {
        QStringList out;
        for (int i = 0; i < menu.rowCount(); ++i) out << rowLabel(menu, i);
        return out;
    }
    static QString rowLabel(kit::DeskMenu& menu, int i);
    kit::DeskMenu* rightClick(ChatPage& p, const std::string& key) {
        const QPoint at = p.thread().boxOf(key).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, p.thread().viewport()->mapToGlobal(at));
        QApplication::sendEvent(p.thread().viewport(), &e);
        return p.messageMenu();
    }
    int rowNamed(kit::DeskMenu& menu, const QString& label) {
        for (int i = 0; i < menu.rowCount(); ++i)
            if (rowLabel(menu, i) == label) return i;
        return -1;
    }
};

// The menu names its rows for assistive tools through their labels; the
// test reads them back from the items it was built with.
QString ChatMenusTest::rowLabel(kit::DeskMenu& menu, int i) { return menu.itemAt(i).label; }

TEST_F(ChatMenusTest, TheMessageMenuFitsTheRowAndItsRowsReachTheDatabase) {
    const std::int64_t t = clock.nowMs() - 60'000;
    addRow("in", t, "in", 1, "Shall we meet at noon?");
    addRow("mine", t + 1000, "out", 1, "Noon works.");
    auto p = page();

    kit::DeskMenu* theirs = rightClick(*p, "in");
    ASSERT_TRUE(theirs);
    EXPECT_EQ(labelsOf(*theirs), (QStringList{"Reply", "Pin", "Save", "Select"}));
    theirs->runRow(rowNamed(*theirs, "Save"));
    settle();
    EXPECT_EQ(count(*live, "messages", "msg_uid = 'in' AND saved = 1"), 1);
    EXPECT_FALSE(p->messageMenu());

    kit::DeskMenu* own = rightClick(*p, "mine");
    ASSERT_TRUE(own);
    EXPECT_EQ(labelsOf(*own), (QStringList{"Reply", "Pin", "Save", "Select", "Edit", "Unsend"}));
    // A quick reaction: stored, told to the peer, and the row flashes.
    own->pickReaction(1);
    settle();
    EXPECT_EQ(count(*live, "reactions", "msg_uid = 'mine' AND reactor = ''"), 1);
    EXPECT_EQ(frames, (std::vector<std::string>{"reaction mine \U0001F44D"}));
    EXPECT_TRUE(p->thread().lookOf(*p->state().byUid("mine"), true).flash);

    kit::DeskMenu* again = rightClick(*p, "in");
    again->runRow(rowNamed(*again, "Reply"));
    EXPECT_EQ(p->state().replyTo(), p->state().byUid("in"));
    keep(renderOffscreen(p.get()), "menu-reply");
}

TEST_F(ChatMenusTest, TheFindHeadCountsStepsAndCloses) {
    const std::int64_t t = clock.nowMs() - 600'000;
    for (int i = 0; i < 6; ++i)
        addRow("m" + std::to_string(i), t + i * 1000, i % 2 ? "out" : "in", 1,
               i % 2 ? "the blue boat" : "a red kite");
    auto p = page();
    QTest::keyClick(p.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(p->state().searching());
    SearchHead& head = p->searchHead();
    ASSERT_TRUE(head.isVisible());
    EXPECT_EQ(head.countLine(), "");
    QTest::keyClicks(head.field(), "boat");
    spinUntil([&] { return p->state().find().count() == 3; }, std::chrono::milliseconds(2000));
    settle();
    EXPECT_EQ(p->state().find().current(), p->state().byUid("m5")->rowid);
    EXPECT_TRUE(head.countLine().contains("of 3 matches")) << head.countLine().toStdString();
    EXPECT_TRUE(p->thread().lookOf(*p->state().byUid("m3"), true).hit);
    EXPECT_FALSE(p->thread().lookOf(*p->state().byUid("m2"), true).hit);
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        p->update();
        keep(renderOffscreen(p.get()), light ? "find-light" : "find-dark");
    }
    // Enter steps to the next match, wrapping from the newest to the oldest.
    QTest::keyClick(head.field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(p->state().find().current(), p->state().byUid("m1")->rowid);
    QTest::keyClick(head.field(), Qt::Key_Escape);
    EXPECT_FALSE(p->state().searching());
    EXPECT_EQ(p->state().find().count(), 0);
    EXPECT_FALSE(head.isVisible());
}

TEST_F(ChatMenusTest, ThePinsButtonFollowsTheChatsPins) {
    addRow("a", clock.nowMs() - 5000, "in", 1, "Door code is 4411");
    auto p = page();
    EXPECT_FALSE(p->pinsButton().isVisible());
    runTask(p->state().setPinned("a", true));
    settle();
    EXPECT_TRUE(p->pinsButton().isVisible());
    EXPECT_EQ(frames, (std::vector<std::string>{"pin a"}));
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        p->update();
        keep(renderOffscreen(p.get()), light ? "pinned-light" : "pinned-dark");
    }
    runTask(p->state().setPinned("a", false));
    settle();
    EXPECT_FALSE(p->pinsButton().isVisible());
}

TEST_F(ChatMenusTest, AwayFromTheNewestEndTheButtonLeadsBack) {
    for (int i = 0; i < 50; ++i) addRow("m" + std::to_string(i), clock.nowMs() - 100'000 + i * 1000);
    auto p = page();
    MessageList& list = p->thread();
    QWidget* button = list.toNewestButton();
    EXPECT_FALSE(button->isVisible());
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() - 241);
    EXPECT_TRUE(button->isVisible());
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() - 240);
    EXPECT_FALSE(button->isVisible());

    // A landing centres the row and flashes it.
    ASSERT_TRUE(list.landOn("m5"));
    EXPECT_TRUE(list.rowInView("m5"));
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(list.lookOf(*p->state().byUid("m5"), true).flash);
    clock.advance(Millis(1300));
    settle();
    EXPECT_FALSE(list.lookOf(*p->state().byUid("m5"), true).flash);
    EXPECT_FALSE(list.landOn("nothing"));

    emit list.toNewestAsked();
    settle();
    EXPECT_TRUE(list.atNewest());
    EXPECT_FALSE(button->isVisible());
}

}  // namespace
}  // namespace zenfa::test
