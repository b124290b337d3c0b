// The search page against a real database: a message and a name are found,
// the keys walk the results and Enter opens the chat at the message; and the
// page's pictures in both palettes.
#include "screens/home/search_screen.h"

#include "app/session/app_state_session.h"
#include "app/state/app_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "screens/home/page_fixture.h"
#include "widgets/kit/search_field.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::home {
namespace {

TEST(SearchGrouping, BlocksKeepTheAnswersOrderAndNamesMatchAnyCase) {
    auto msg = [](const char* peer, const char* uid, std::optional<std::string> group = std::nullopt) {
        RowMap r{{"peer_id", std::string(peer)}, {"msg_uid", std::string(uid)}, {"plaintext", std::string("t")},
                 {"direction", std::string("in")}};
        if (group) r["group_id"] = *group;
        return r;
    };
    RowMap voice = msg("bo", "v1");
    voice["file_name"] = std::string("voice.ogg");
    const auto blocks = groupHits({msg("bo", "3"), msg("al", "2", "g1"), msg("bo", "1"), voice},
                                  [](const std::optional<std::string>& g, const std::string& p) {
                                      return g ? "group " + *g : "name " + p;
                                  });
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].name, "name bo");
    ASSERT_EQ(blocks[0].hits.size(), 3u);
    EXPECT_EQ(blocks[0].hits[1].uid, "1");
    EXPECT_FALSE(blocks[0].hits[2].fileName);  // a voice note has no file name to show
    EXPECT_EQ(blocks[1].groupId, "g1");
    EXPECT_FALSE(blocks[1].peer);

    auto contact = [](const char* id, std::optional<std::string> nick, std::int64_t accepted) {
        RowMap r{{"vesk_id", std::string(id)}, {"accepted", accepted}};
        if (nick) r["nickname"] = *nick;
        return r;
    };
    RowMap hidden = contact("put-away", "Inès Gone", 1);
    hidden["archived"] = std::int64_t(1);
    const RowList contacts{contact("maple-owl", "Inès Ward", 1), contact("dusk-pine", std::nullopt, 1),
                           contact("waiting-one", "Inez", 0), hidden};
    // Accents and case fold away; requests and archived chats are not offered.
    const auto names = matchNames(contacts, "  INES ");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].peer, "maple-owl");
    EXPECT_EQ(matchNames(contacts, "PINE").at(0).name, "dusk-pine");
    EXPECT_TRUE(matchNames(contacts, "").empty());
}

class Search : public test::PageFixture {
protected:
    Search() {
        page = push(new SearchScreen(nullptr));
        addContact(*live, "maple-owl", 1, 300);
        exec(*live, "UPDATE contacts SET nickname = 'Ines' WHERE vesk_id = 'maple-owl'");
        addContact(*live, "dusk-pine", 1, 200);
        addMessage(*live, "maple-owl", "m1", std::nullopt, clock.nowMs() - 5000);
        exec(*live, "UPDATE messages SET plaintext = 'the lantern is on the porch' WHERE msg_uid = 'm1'");
        addMessage(*live, "dusk-pine", "m2", std::nullopt, clock.nowMs() - 4000);
        exec(*live, "UPDATE messages SET plaintext = 'bring the lantern tonight' WHERE msg_uid = 'm2'");
        addMessage(*live, "dusk-pine", "m3", std::nullopt, clock.nowMs() - 3000);
        exec(*live, "INSERT INTO msg_fts (rowid, body) SELECT id, plaintext FROM messages");
    }
    void type(const QString& text) {
        page->field()->setText(text);
        settle();
    }
    QWidget* edit() { return page->field()->editor(); }

    SearchScreen* page;
};

TEST_F(Search, AMessageIsFoundAndEnterOpensItsChatAtTheMessage) {
    EXPECT_EQ(page->showing(), "intro");
    type("lant");
    ASSERT_EQ(page->showing(), "results");
    const auto& blocks = page->found().blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].peer, "dusk-pine");  // newest first
    EXPECT_EQ(blocks[1].name, "Ines");
    QTest::keyClick(edit(), Qt::Key_Return);
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].peerId, "dusk-pine");  // the block's head
    EXPECT_FALSE(opened[0].landOn);
    stack.pop();
    // From the block's head, Down reaches its first hit; Up stops at the top.
    QTest::keyClick(edit(), Qt::Key_Up);
    QTest::keyClick(edit(), Qt::Key_Down);
    QTest::keyClick(edit(), Qt::Key_Return);
    settle();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].landOn, "m2");
}

TEST_F(Search, AChatWhoseScreenshotRuleHidesItsContentsOnlyCountsItsHits) {
    AppState state;
    ContactPreview pine;
    pine.id = "dusk-pine";
    pine.contentsHidden = true;
    ContactPreview ines;
    ines.id = "maple-owl";
    state.session().lists.contactPreviews = {pine, ines};
    auto* guarded = push(new SearchScreen(&state));
    guarded->field()->setText("lant");
    settle();
    ASSERT_EQ(guarded->showing(), "results");
    const auto& blocks = guarded->found().blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].peer, "dusk-pine");
    EXPECT_TRUE(blocks[0].hits.empty());
    EXPECT_EQ(blocks[0].kept, 1);
    EXPECT_EQ(blocks[1].hits.size(), 1u);
    EXPECT_EQ(blocks[1].kept, 0);
    // Neither the hit's words nor its row are on the page; its kept line opens the chat.
    for (auto* w : guarded->findChildren<QWidget*>()) EXPECT_NE(w->objectName(), "hit_m2");
    auto* kept = guarded->findChild<QWidget*>("searchKept");
    ASSERT_NE(kept, nullptr);
    QTest::mouseClick(kept, Qt::LeftButton);
    settle();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back().peerId, "dusk-pine");
    EXPECT_FALSE(opened.back().landOn);
}

TEST_F(Search, TheShownViewSwapsWithAFadeAndAtOnceUnderReducedMotion) {
    motion::setMotionStill(false);
    static_cast<QWidget*>(page)->show();
    page->field()->setText("lant");
    for (int i = 0; i < 100 && page->showing() != "results"; ++i) {
        clock.advance(std::chrono::milliseconds(10));
        QTest::qWait(5);
    }
    ASSERT_EQ(page->showing(), "results");
    EXPECT_LT(page->contentIn(), 0.6);
    EXPECT_GT(page->contentOut(), 0.4);
    clock.advance(std::chrono::milliseconds(220));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->contentIn(), 1.0);
    EXPECT_EQ(page->contentOut(), 0.0);
    motion::setMotionStill(true);
    page->field()->setText("");
    settle();
    ASSERT_EQ(page->showing(), "intro");
    EXPECT_EQ(page->contentIn(), 1.0);
    EXPECT_EQ(page->contentOut(), 0.0);
}

TEST_F(Search, NamesComeFirstAndEscapeClearsThenLeaves) {
    type("ines");
    ASSERT_EQ(page->showing(), "results");
    ASSERT_EQ(page->found().names.size(), 1u);
    QTest::keyClick(edit(), Qt::Key_Return);
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].peerId, "maple-owl");
    stack.pop();
    type("zz");  // too short to ask for people as well
    EXPECT_EQ(page->showing(), "nothing");
    QTest::keyClick(edit(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(page->field()->text(), "");
    EXPECT_EQ(page->showing(), "intro");
    QTest::keyClick(edit(), Qt::Key_Escape);
    EXPECT_EQ(stack.routes().size(), 1u);
}

TEST_F(Search, AFilterRunsAtOnceAndOnlyTheNewestRunLands) {
    type("lantern");
    ASSERT_EQ(page->found().blocks.size(), 2u);
    page->filters()->chip(3)->activate();  // files: none of these
    EXPECT_EQ(page->picked(), SearchKind::files);
    settle();
    EXPECT_EQ(page->showing(), "nothing");
    page->filters()->chip(0)->activate();
    page->field()->setText("porch");
    settle();
    ASSERT_EQ(page->found().blocks.size(), 1u);
    EXPECT_EQ(page->found().blocks[0].peer, "maple-owl");
}

TEST_F(Search, ThePageLooksTheSameInBothPalettes) {
    for (const char* state : {"intro", "results"}) {
        if (std::string(state) == "results") type("lantern");
        for (bool light : {false, true}) {
            VeskColors::setLight(light);
            page->update();
            test::expectLooksLikeReference(test::renderOffscreen(page),
                                           test::sourceFolder("tests/screens/home/reference"),
                                           QString("search-%1-%2").arg(state, light ? "light" : "dark"));
        }
    }
}

}  // namespace
}  // namespace zenfa::home
