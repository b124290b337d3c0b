// The bars of the conversation page that tell where the chat stands, driven
// by the mouse over a real database: which bar stands under the thread, what
// it says, and what its buttons do to the page.
#include <gtest/gtest.h>

#include <QTest>

#include "chat_page_fixture.h"
#include "chat_pictures.h"
#include "screens/chat/chat_bars.h"
#include "screens/chat/chat_page.h"
#include "widgets/kit/composer_field.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

const QString kOneMore = "Accept to reply. Until you do, they can send you only one more message.";
const QString kMediaLater = "Photos and files unlock after you accept them, to keep you safe.";

class ChatBarsTest : public ChatPageFixture {
protected:
    ChatBarsTest() { setUpVeskFonts(); }
    void standing(int accepted, int blocked, int in, int out) {
        exec(*live, "UPDATE contacts SET accepted = ?, blocked = ? WHERE vesk_id = ?", {accepted, blocked, peer});
        for (int i = 0; i < in; ++i) addRow("in" + std::to_string(i), 1000 + i, "in");
        for (int i = 0; i < out; ++i) addRow("out" + std::to_string(i), 2000 + i, "out");
    }
    std::unique_ptr<ChatPage> page(int height = 640) {
        ChatHooks h = hooks();
        h.afterAccept = [this](std::string p) {
            reached.push_back("after accept " + p);
            return nothingYet();
        };
        h.refreshContacts = [this] { reached.push_back("refresh"); };
        auto p = showPage({}, h, height);
        QObject::connect(p.get(), &ChatPage::backAsked, [this] { ++backs; });
        // Opening marks the chat read, which refreshes the lists; the answers
        // of the bars are what is recorded.
        reached.clear();
        return p;
    }
    std::int64_t contactInt(const char* column) {
        return conn(*live).scalar(std::string("SELECT ") + column + " FROM contacts WHERE vesk_id = ?", {peer}).asInt();
    }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton);
    }

    std::vector<std::string> reached;
    int backs = 0;
};

TEST_F(ChatBarsTest, EachStandingPutsItsBarUnderTheThreadWithItsWords) {
    struct Case {
        const char* name;
        int accepted, blocked, in, out;
        QString key;
        bool composer, banner;
    };
    const std::vector<Case> cases{
        {"a known contact", 1, 0, 0, 0, "bar_composer", true, false},
        {"a stranger wrote", 0, 0, 1, 0, "bar_request", false, false},
        {"blocked while a request is pending", 0, 1, 1, 0, "bar_blocked", false, false},
        {"one message waits", 1, 0, 0, 1, "bar_composer", true, true},
        {"two messages wait", 1, 0, 0, 2, "bar_locked", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(*live, "DELETE FROM messages");
        standing(c.accepted, c.blocked, c.in, c.out);
        auto p = page();
        EXPECT_EQ(p->bottomBarKey(), c.key);
        EXPECT_EQ(p->composer().isVisible(), c.composer);
        ASSERT_NE(p->bottomBar(), nullptr);
        EXPECT_TRUE(p->bottomBar()->isVisible());
        EXPECT_EQ(p->requestBanner() != nullptr, c.banner);
        if (auto* bar = dynamic_cast<AcceptRequestBar*>(p->bottomBar())) {
            // Nobody introduced the peer: the one-more-message and media lines.
            EXPECT_EQ(bar->lines(), (QStringList{kOneMore, kMediaLater}));
            EXPECT_EQ(bar->blockButton()->text(), "Block");
            EXPECT_EQ(bar->declineButton()->text(), "Decline");
            EXPECT_EQ(bar->acceptButton()->text(), "Accept");
            EXPECT_TRUE(bar->acceptButton()->bold());
            EXPECT_EQ(bar->acceptButton()->fill(), kit::BarButton::Fill::accent);
            // Widths go 4 : 4 : 5.
            EXPECT_NEAR(bar->blockButton()->width(), bar->declineButton()->width(), 1);
            EXPECT_NEAR(4.0 * bar->acceptButton()->width() / bar->declineButton()->width(), 5.0, 0.1);
        }
        if (auto* bar = dynamic_cast<RequestLockBar*>(p->bottomBar())) {
            EXPECT_EQ(bar->line(), "Waiting for them to accept your request");
            EXPECT_EQ(bar->button(), nullptr);
        }
        if (auto* bar = dynamic_cast<BlockedBar*>(p->bottomBar())) {
            EXPECT_EQ(bar->line(), "You blocked this contact");
        }
        if (p->requestBanner()) {
            EXPECT_EQ(p->requestBanner()->lines(),
                      (QStringList{"Message request", "They need to accept before you can keep writing to each other."}));
        }
        keepChatPicture(renderOffscreen(p.get()), "standing-" + QString(c.name).replace(' ', '-'));
    }
}

TEST_F(ChatBarsTest, ABarWithNamesTellsWhoIntroducedThePeerAndALockBarCanCarryAButton) {
    AcceptRequestBar named(QString("Ana and Bo"), [] {}, [] {}, [] {});
    EXPECT_EQ(named.lines(), QStringList{"Ana and Bo introduced you. Accept to reply."});
    int taps = 0;
    RequestLockBar withButton(QString("Own line"), kit::icons::lock(), QString("Start a new chat"), [&] { ++taps; });
    EXPECT_EQ(withButton.line(), "Own line");
    ASSERT_NE(withButton.button(), nullptr);
    withButton.button()->activate();
    EXPECT_EQ(taps, 1);
    // A button needs both its text and its action.
    EXPECT_EQ(RequestLockBar(std::nullopt, kit::icons::lock(), QString("Start"), {}).button(), nullptr);
    EXPECT_EQ(RequestLockBar(std::nullopt, kit::icons::lock(), std::nullopt, [] {}).button(), nullptr);
}

TEST_F(ChatBarsTest, AcceptSwapsTheRequestBarForTheComposerAtOnce) {
    standing(0, 0, 1, 0);
    auto p = page();
    auto* bar = dynamic_cast<AcceptRequestBar*>(p->bottomBar());
    ASSERT_NE(bar, nullptr);
    click(bar->acceptButton());
    settle();
    EXPECT_EQ(p->bottomBarKey(), "bar_composer");
    EXPECT_TRUE(p->composer().isVisible());
    EXPECT_EQ(contactInt("accepted"), 1);
    EXPECT_EQ(reached, std::vector<std::string>{"after accept " + peer});
    EXPECT_EQ(backs, 0);
}

TEST_F(ChatBarsTest, DeclineAndBlockCloseThePageAndBlockClearsTheUnread) {
    for (bool block : {false, true}) {
        SCOPED_TRACE(block ? "block" : "decline");
        exec(*live, "DELETE FROM messages");
        standing(0, 0, 2, 0);
        backs = 0;
        reached.clear();
        auto p = page();
        exec(*live, "UPDATE contacts SET unread = 2 WHERE vesk_id = ?", {peer});
        auto* bar = dynamic_cast<AcceptRequestBar*>(p->bottomBar());
        ASSERT_NE(bar, nullptr);
        click(block ? bar->blockButton() : bar->declineButton());
        settle();
        EXPECT_EQ(backs, 1);
        EXPECT_EQ(reached, std::vector<std::string>{"refresh"});
        EXPECT_EQ(contactInt("unread"), 0);
        if (block) {
            EXPECT_EQ(contactInt("blocked"), 1);
        } else {
            EXPECT_EQ(conn(*live).scalar("SELECT COUNT(*) FROM messages").asInt(), 0);
        }
    }
}

TEST_F(ChatBarsTest, UnblockKeepsThePageOpenAndBringsBackTheComposer) {
    standing(1, 1, 0, 0);
    auto p = page();
    auto* bar = dynamic_cast<BlockedBar*>(p->bottomBar());
    ASSERT_NE(bar, nullptr);
    click(bar->unblockButton());
    settle();
    EXPECT_EQ(p->bottomBarKey(), "bar_composer");
    EXPECT_TRUE(p->composer().isVisible());
    EXPECT_EQ(contactInt("blocked"), 0);
    EXPECT_EQ(backs, 0);
}

TEST_F(ChatBarsTest, TheRequestCardIsCompactOnAShortPage) {
    standing(1, 0, 0, 1);
    auto p = page(640);
    ASSERT_NE(p->requestBanner(), nullptr);
    EXPECT_FALSE(p->requestBanner()->compact());
    p->resize(420, ChatPage::kShortPage - 40);
    settle();
    ASSERT_NE(p->requestBanner(), nullptr);
    EXPECT_TRUE(p->requestBanner()->compact());
    EXPECT_LT(p->requestBanner()->height(), p->height() * 0.3);
}

}  // namespace
}  // namespace zenfa::test
