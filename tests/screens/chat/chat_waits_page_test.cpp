// A received file that is not here yet, on the conversation page: its row
// shows the waiting card with the file's name and where it stands, redraws
// as the file comes, a click on the card gets or pauses the file, and the
// row is drawn as itself once the file is here.
#include <gtest/gtest.h>

#include <QTest>

#include "chat_page_fixture.h"
#include "chat_pictures.h"
#include "screens/chat/message_list.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

class WaitsPage : public ChatPageFixture {
protected:
    WaitsPage() { setUpVeskFonts(); }
    std::unique_ptr<ChatPage> page() {
        ChatHooks h = hooks();
        followWaits(h);
        h.unmetered = [] { return false; };
        return showPage({}, h);
    }
    void clickCard(ChatPage& p, const std::string& uid) {
        const QRect box = p.thread().boxOf(uid);
        ASSERT_FALSE(box.isEmpty());
        // The card's mark stands at the bubble's start, inside its padding.
        QTest::mouseClick(p.thread().viewport(), Qt::LeftButton, {}, box.topLeft() + QPoint(30, 28));
        settle();
    }
};

TEST_F(WaitsPage, TheCardFollowsTheFileAndItsClicksGetAndPauseIt) {
    addRow("f1", 1'000, "in", 1, " ");
    exec(*live, "UPDATE messages SET file_name = 'holiday-photos.zip', plaintext = '' WHERE msg_uid = 'f1'");
    waits["f1"] = FileWait{.size = 50'541'363, .state = WaitState::asks, .autoGet = "wifi"};
    auto p = page();
    const MsgRef row = p->state().byUid("f1");
    ASSERT_NE(row, nullptr);
    kit::BubbleLook look = p->thread().lookOf(*row, true);
    ASSERT_TRUE(look.wait.has_value());
    EXPECT_EQ(look.wait->name, "holiday-photos.zip");
    EXPECT_EQ(look.wait->line, "48.2 MB · Downloads on Wi-Fi");
    EXPECT_EQ(look.wait->state, kit::WaitMarkState::asks);
    keepChatPicture(renderOffscreen(p.get()), "file-wait-asks");

    clickCard(*p, "f1");
    waits["f1"].share = 0.42;
    p->state().onAppStateChanged();
    settle();
    look = p->thread().lookOf(*row, true);
    EXPECT_EQ(look.wait->state, kit::WaitMarkState::coming);
    EXPECT_EQ(look.wait->line, "Receiving · 20.2 MB of 48.2 MB");
    keepChatPicture(renderOffscreen(p.get()), "file-wait-coming");

    clickCard(*p, "f1");
    EXPECT_EQ(waitSteps, (std::vector<std::string>{"get f1", "pause f1"}));
    p->state().onAppStateChanged();
    settle();
    EXPECT_EQ(p->thread().lookOf(*row, true).wait->line, "Paused · 20.2 MB of 48.2 MB");

    // The file came: no card, and a click does nothing more.
    waits.erase("f1");
    p->state().onAppStateChanged();
    settle();
    EXPECT_FALSE(p->thread().lookOf(*row, true).wait.has_value());
    clickCard(*p, "f1");
    EXPECT_EQ(waitSteps.size(), 2u);
}

}  // namespace
}  // namespace zenfa::test
