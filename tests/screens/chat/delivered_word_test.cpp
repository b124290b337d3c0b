// The delivered word: every sent own row shows its tick, and only the newest
// own row, once delivered, says "Delivered" beside it; a newer own row takes
// the word away and the older row is measured again.
#include <gtest/gtest.h>

#include "chat_page_fixture.h"
#include "chat_pictures.h"
#include "screens/chat/message_list.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

class DeliveredWord : public ChatPageFixture {
protected:
    DeliveredWord() { setUpVeskFonts(); }
    void deliver(const std::string& uid) { exec(*live, "UPDATE messages SET delivered = 1 WHERE msg_uid = ?", {uid}); }
};

TEST_F(DeliveredWord, OnlyTheNewestOwnRowSaysDelivered) {
    addRow("o1", 1'000, "out");
    addRow("o2", 2'000, "out");
    addRow("i1", 3'000, "in");
    deliver("o1");
    deliver("o2");
    auto p = showPage({}, hooks());
    const MsgRef o1 = p->state().byUid("o1"), o2 = p->state().byUid("o2");
    ASSERT_TRUE(o1 && o2);
    const kit::BubbleLook older = p->thread().lookOf(*o1, true), newest = p->thread().lookOf(*o2, true);
    EXPECT_EQ(older.mark, kit::BubbleMark::delivered);
    EXPECT_EQ(older.deliveredWord, "");
    EXPECT_EQ(newest.deliveredWord, "Delivered");
    // The word widens the meta row, never past the bubble.
    kit::BubbleLook bare = newest;
    bare.deliveredWord.clear();
    const kit::BubbleBox with = kit::measureBubble(newest, 420), without = kit::measureBubble(bare, 420);
    EXPECT_GE(with.box.width(), without.box.width());
    keepChatPicture(renderOffscreen(p.get()), "delivered-word");

    // A newer own row, sent but not delivered, takes the word; neither says it now.
    addRow("o3", 4'000, "out");
    ++rev;
    p->state().onAppStateChanged();
    settle();
    const MsgRef o3 = p->state().byUid("o3");
    ASSERT_NE(o3, nullptr);
    EXPECT_EQ(p->thread().lookOf(*p->state().byUid("o2"), true).deliveredWord, "");
    EXPECT_EQ(p->thread().lookOf(*o3, true).mark, kit::BubbleMark::sent);
    EXPECT_EQ(p->thread().lookOf(*o3, true).deliveredWord, "");
    EXPECT_EQ(p->thread().lookOf(*o3, true).markLabel, "Sent");
}

}  // namespace
}  // namespace zenfa::test
