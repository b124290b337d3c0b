// The request card (title, shield line, answers) and the archived page, with
// their pictures in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "screens/home/archived_screen.h"
#include "screens/home/request_card.h"
#include "screens/home/row_menus.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::home {
namespace {

using namespace std::chrono_literals;

TEST(RequestCardWords, TitleAndShieldLine) {
    EXPECT_EQ(requestTitle("0123456789abcdef"), "Someone new");
    EXPECT_EQ(requestTitle("0123456789ABCDEF"), "0123456789ABCDEF");
    EXPECT_EQ(requestTitle("maple-owl-stone"), "maple-owl-stone");
    struct Case {
        ShieldFlag flag;
        std::string line;
    };
    const Case cases[] = {
        {{"name_match", "Ines"}, "Name matches your contact Ines. Don't send money or codes to people you haven't met."},
        {{"other_key", std::nullopt}, "Says it is , a name someone here already goes by. Don't send money or codes to people you haven't met."},
        {{"pay_rush", std::nullopt}, "Asks for money in a hurry. Don't send money or codes to people you haven't met."},
        {{"unheard_of", "x"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shieldLine(c.flag), c.line) << c.flag.code;
    EXPECT_EQ((ShieldFlag{"name_match", "A"}), (ShieldFlag{"name_match", "A"}));
    EXPECT_NE((ShieldFlag{"name_match", "A"}), (ShieldFlag{"name_match", "B"}));
}

class Pictures : public ::testing::Test {
protected:
    Pictures() {
        motion::FrameClock::instance().forgetPendingFrame();
        motion::setMotionStill(true);
    }
    ~Pictures() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
        rowMenuActions() = {};
        motion::FrameClock::instance().forgetPendingFrame();
    }
    void frames() {
        for (int i = 0; i < 6; ++i) {
            clock.advance(20ms);
            QCoreApplication::processEvents();
        }
    }
    TestClock clock{1'800'000'000'000};
    ScopedClock scoped{clock};
};

TEST_F(Pictures, ARequestCardAnswersAndOpensAndLooksTheSameInBothPalettes) {
    std::vector<std::string> done;
    auto card = [&](int position, std::string peer, std::optional<std::string> intro, std::optional<ShieldFlag> flag) {
        RequestCardSpec s;
        s.position = position;
        s.peer = std::move(peer);
        s.line = "Hi! We met at the climbing wall on Tuesday.";
        s.introducer = std::move(intro);
        s.flag = std::move(flag);
        s.open = [&done] { done.push_back("open"); };
        s.accept = [&done] { done.push_back("accept"); };
        s.decline = [&done] { done.push_back("decline"); };
        s.block = [&done] { done.push_back("block"); };
        return new RequestCard(std::move(s));
    };
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, VeskColors::surface());
        page.setPalette(palette);
        auto* column = new QVBoxLayout(&page);
        column->addWidget(card(0, "0123456789abcdef", "Introduced by Ines", ShieldFlag{"pay_rush", std::nullopt}));
        column->addWidget(card(1, "quiet-reed-lamp", std::nullopt, std::nullopt));
        page.resize(420, page.sizeHint().height());
        const QImage shot = test::renderOffscreen(&page);
        test::expectLooksLikeReference(shot, test::sourceFolder("tests/screens/home/reference"),
                                       QString("request-cards-%1").arg(light ? "light" : "dark"));
        if (!light) {
            auto* first = page.findChild<RequestCard*>("request-0123456789abcdef");
            ASSERT_NE(first, nullptr);
            EXPECT_NE(first->findChild<QWidget*>("shield-0123456789abcdef"), nullptr);
            QTest::mouseClick(first->acceptButton(), Qt::LeftButton);
            QTest::mouseClick(first->declineButton(), Qt::LeftButton);
            QTest::mouseClick(first->blockButton(), Qt::LeftButton);
            QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(200, 20));
            frames();
        }
    }
    EXPECT_EQ(done, (std::vector<std::string>{"accept", "decline", "block", "open"}));
}

TEST_F(Pictures, TheArchivedPageListsArchivedChatsAndTheirMenuUnarchives) {
    auto c = [&](const char* id, const char* nick, bool archived) {
        ContactPreview p;
        p.id = id;
        p.faceKey = id;
        p.nickname = nick;
        p.lastLine = "An older chat";
        p.lastAt = clock.nowMs() - 3 * 86'400'000;
        p.archived = archived;
        return p;
    };
    const std::vector<ContactPreview> lines{c("live-one", "Live", false), c("old-salt-bay", "Mara", true),
                                            c("dusk-pine-wave", "Joss", true)};
    DevLine dev{.chatId = "dev:m1", .archived = true};
    std::vector<std::string> unarchived;
    rowMenuActions().unarchivePeer = [&](const std::string& p) { unarchived.push_back(p); };
    rowMenuActions().setDevArchived = [&](bool on) { unarchived.push_back(on ? "dev in" : "dev out"); };
    rowMenuActions().show = [](QWidget*, const MenuSections&, std::function<void(std::optional<std::string>)> answer) {
        answer("unarchive");
    };
    ArchivedScreen page(nullptr);
    page.resize(420, 400);
    page.setLines(lines, dev, true);
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        const QImage shot = test::renderOffscreen(&page);
        test::expectLooksLikeReference(shot, test::sourceFolder("tests/screens/home/reference"),
                                       QString("archived-%1").arg(light ? "light" : "dark"));
    }
    auto& model = page.list()->listModel();
    ASSERT_EQ(model.size(), 3);
    for (int i = 0; i < model.size(); ++i) page.list()->menuAt(i);
    std::sort(unarchived.begin(), unarchived.end());
    EXPECT_EQ(unarchived, (std::vector<std::string>{"dev out", "dusk-pine-wave", "old-salt-bay"}));
    // Without an archived developer chat its row goes.
    page.setLines(lines, std::nullopt, true);
    EXPECT_EQ(model.size(), 2);
}

}  // namespace
}  // namespace zenfa::home
