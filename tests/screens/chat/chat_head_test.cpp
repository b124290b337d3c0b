// The chat head's title block: the name, the peer id under a nickname, the
// verified shield, and the line of how messages travel, which follows the
// send mode; the head's buttons are named for this chat.
#include <gtest/gtest.h>

#include "chat_page_fixture.h"
#include "chat_pictures.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/press_scale.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

class ChatHead : public ChatPageFixture {
protected:
    ChatHead() { setUpVeskFonts(); }
    std::unique_ptr<ChatPage> page(ChatOpen o = {}) {
        ChatHooks h = hooks();
        h.sendMode = [this] { return mode; };
        return showPage(std::move(o), h);
    }
    static QStringList texts(ChatPage& p) {
        QStringList out;
        for (auto* w : p.findChildren<QWidget*>())
            if (auto* t = dynamic_cast<kit::KitText*>(w); t && t->isVisible() && t->mapTo(&p, QPoint(0, 0)).y() < 56)
                out << t->text();
        return out;
    }
    std::string mode = "private";
};

TEST_F(ChatHead, TheRouteLineFollowsTheSendModeAndANicknameShowsThePeerId) {
    auto p = page();
    EXPECT_TRUE(texts(*p).contains("peer-a"));
    EXPECT_EQ(p->routeText(), "Encrypted · over Tor");
    EXPECT_TRUE(texts(*p).contains("Encrypted · over Tor"));
    keepChatPicture(renderOffscreen(p.get()), "head-over-tor");
    mode = "balanced";
    p->state().onAppStateChanged();
    emit p->state().changed();
    settle();
    EXPECT_TRUE(texts(*p).contains("Encrypted · direct"));
    keepChatPicture(renderOffscreen(p.get()), "head-direct");
    // Screenshots are never blocked on the computer, so the mark stays away.
    EXPECT_FALSE(p->shotsMarkShown());

    // Without a nickname the id is the title and is not repeated under it.
    auto bare = page(ChatOpen{.peerId = peer, .nickname = std::string()});
    const QStringList shown = texts(*bare);
    EXPECT_FALSE(shown.contains("peer-a"));
}

TEST_F(ChatHead, TheHeadsButtonsAreNamedForTheChat) {
    auto p = page();
    QStringList labels;
    for (auto* b : p->findChildren<kit::PressScale*>()) labels << b->label();
    EXPECT_TRUE(labels.contains("Contact options"));
    EXPECT_TRUE(labels.contains("Search this chat"));
    EXPECT_FALSE(labels.contains("Chat options"));
}

}  // namespace
}  // namespace zenfa::test
