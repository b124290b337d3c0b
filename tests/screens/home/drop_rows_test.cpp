// Files dragged over the chats list on the computer: chat and group rows take
// them with an accent rim that fades in and out, heads and the developer row
// do not, and a drop says "not yet" (files reach a chat through its
// attachment tray, which is still to come) without opening the chat.
#include "screens/home/chats_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "home_rows.h"
#include "l10n/l10n.h"
#include "screens/home/home_text.h"
#include "widgets/kit/kit_style.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa::home {
namespace {

class Drops : public ::testing::Test {
protected:
    Drops() {
        motion::FrameClock::instance().forgetPendingFrame();
        motion::setMotionStill(false);
        listEntered() = true;
        homeFeeds() = {};
        homeFeeds().nowMs = [this] { return clock.nowMs(); };
        kit::setDesktopBuild(true);
        list = std::make_unique<ChatsList>(ChatsList::Actions{
            .openChat = [this](const std::string& p) { opened.push_back(p); },
            .openGroup = [this](const std::string& g) { opened.push_back(g); }});
        list->setAttribute(Qt::WA_DontShowOnScreen);
        list->resize(420, 500);
        list->show();
        GroupPreview g;
        g.groupId = "g1";
        g.name = "Porch crew";
        g.memberCount = 3;
        DevLine dev;
        dev.chatId = "dev:m1";
        dev.lastAt = clock.nowMs() - 10;
        list->setLines({previewOf("a", clock.nowMs() - 5)}, {g}, dev, true);
        files.setUrls({QUrl::fromLocalFile("/tmp/plans.pdf")});
        words.setText("just words");
    }
    ~Drops() override {
        list.reset();
        veskClearToasts();
        homeFeeds() = {};
        kit::setDesktopBuild(false);
        motion::setMotionStill(true);
    }
    QPoint centreOf(const std::string& key) {
        return list->visualRect(list->listModel().index(list->listModel().rowOf(key))).center();
    }
    // The first drag over the list enters it; later ones move over it.
    bool drag(const std::string& key, QMimeData& data) {
        const QPoint at = centreOf(key);
        std::unique_ptr<QDragMoveEvent> e;
        if (entered) e = std::make_unique<QDragMoveEvent>(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        else e = std::make_unique<QDragEnterEvent>(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), e.get());
        entered = e->isAccepted();
        return e->isAccepted();
    }
    bool entered = false;
    void run(int ms) {
        clock.advance(std::chrono::milliseconds(ms));
        QCoreApplication::processEvents();
    }

    TestClock clock;
    ScopedClock scoped{clock};
    std::unique_ptr<ChatsList> list;
    std::vector<std::string> opened;
    QMimeData files, words;
};

TEST_F(Drops, ChatAndGroupRowsTakeFilesWithARimThatFadesInAndOut) {
    EXPECT_TRUE(drag("c-a", files));
    EXPECT_EQ(list->dropTarget(), "c-a");
    run(75);
    EXPECT_GT(list->dropRimOpacity(), 0.2);
    EXPECT_LT(list->dropRimOpacity(), 0.8);
    run(100);
    EXPECT_EQ(list->dropRimOpacity(), 1.0);
    EXPECT_TRUE(drag("g-g1", files));
    EXPECT_EQ(list->dropTarget(), "g-g1");
    // Neither a head, nor the developer row, nor a drag of mere words.
    for (const char* key : {"head-groups", "head-chats", "dev-chat"}) EXPECT_FALSE(drag(key, files)) << key;
    EXPECT_FALSE(drag("c-a", words));
    QDragLeaveEvent leave;
    QApplication::sendEvent(list->viewport(), &leave);
    run(200);
    EXPECT_EQ(list->dropRimOpacity(), 0.0);
    EXPECT_FALSE(list->dropTarget());
}

TEST_F(Drops, ADropSaysNotYetAndOpensNothing) {
    ASSERT_TRUE(drag("c-a", files));
    QDropEvent drop(QPointF(centreOf("c-a")), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(opened.empty());
    ASSERT_NE(currentToast(), nullptr);
    EXPECT_EQ(currentToast()->text(), q(l10n().transportNotYet()));
}

TEST_F(Drops, OffTheComputerRowsTakeNoFiles) {
    kit::setDesktopBuild(false);
    EXPECT_FALSE(drag("c-a", files));
    EXPECT_FALSE(list->dropTarget());
}

}  // namespace
}  // namespace zenfa::home
