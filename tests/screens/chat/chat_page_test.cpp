// The conversation page: pictures of a thread in both palettes, typing and
// Enter that land a text in the outbox, and a failed send that shows its
// retry line and goes when clicked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTest>

#include "chat_page_fixture.h"
#include "chat_pictures.h"
#include "screens/chat/chat_page.h"
#include "screens/chat/message_list.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/composer_field.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

void keep(const QImage& shot, const QString& name) { keepChatPicture(shot, name); }

void typeKeys(QWidget* target, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

// How many pixels of the box have this colour (within a small tolerance).
int pixelsOf(const QImage& img, const QRect& box, const QColor& c) {
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) < 6 && std::abs(p.green() - c.green()) < 6 &&
                std::abs(p.blue() - c.blue()) < 6)
                ++n;
        }
    return n;
}

class Fonts : public ::testing::Environment {
public:
    void SetUp() override { setUpVeskFonts(); }
};
const auto* const kFonts = ::testing::AddGlobalTestEnvironment(new Fonts);

class ChatPageTest : public ChatPageFixture {
protected:
    ~ChatPageTest() override { VeskColors::setLight(false); }
    std::unique_ptr<ChatPage> page(ChatOpen o = {}) { return showPage(std::move(o), hooks()); }
};

TEST_F(ChatPageTest, AThreadInBothPalettesPutsEachSideInItsColour) {
    const std::int64_t t = clock.nowMs() - 3'600'000;
    addRow("a", t, "in", 1, "Are we still on for tonight?");
    addRow("b", t + 20'000, "out", 1, "Yes! Seven at the usual place.");
    addRow("c", t + 30'000, "in", 1, "Perfect. I'll bring the maps.");
    exec(*live, "INSERT INTO reactions (msg_uid, reactor, emoji, reacted_at) VALUES ('b', 'peer-a', '👍', 1)");
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        auto p = page();
        const QImage shot = renderOffscreen(p.get());
        keep(shot, light ? "thread-light" : "thread-dark");
        MessageList& list = p->thread();
        const QPoint at = list.mapTo(p.get(), QPoint(0, 0));
        const QRect out = list.boxOf("b").translated(at), in = list.boxOf("a").translated(at);
        ASSERT_FALSE(out.isEmpty());
        ASSERT_FALSE(in.isEmpty());
        EXPECT_GT(out.center().x(), p->width() / 2);
        EXPECT_LT(in.center().x(), p->width() / 2);
        EXPECT_GT(pixelsOf(shot, out, VeskColors::amber()), out.width() * out.height() / 3);
        EXPECT_GT(pixelsOf(shot, in, VeskColors::bubbleIn()), in.width() * in.height() / 3);
        // The attach button shows its "not yet" state.
        EXPECT_TRUE(p->attachButton().notYet());
    }
}

TEST_F(ChatPageTest, TypingAndEnterSendsIntoTheOutboxAndShiftEnterBreaksTheLine) {
    link = false;  // nothing leaves: the row waits in the outbox
    auto p = page();
    kit::ComposerField& field = p->composer();
    typeKeys(&field, "first line");
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    typeKeys(&field, "second");
    EXPECT_EQ(field.toPlainText(), "first line\nsecond");
    QTest::keyClick(&field, Qt::Key_Return);
    settle();
    EXPECT_EQ(field.toPlainText(), "");
    ASSERT_EQ(p->state().rows().size(), 1u);
    const std::string uid = *p->state().rows().back()->msgUid;
    EXPECT_EQ(conn(*live).scalar("SELECT plaintext FROM messages WHERE msg_uid = ?", {uid}).asText(),
              "first line\nsecond");
    EXPECT_EQ(sentOf(uid), 0);
    EXPECT_TRUE(claims.contains(uid));
    EXPECT_FALSE(p->thread().boxOf(uid).isEmpty());
    // The link comes up: the waiting send goes.
    link = true;
    clock.advance(Millis(400));
    settle();
    EXPECT_EQ(sentOf(uid), 1);
}

TEST_F(ChatPageTest, AFailedSendShowsItsRetryAndAClickSendsItAgain) {
    word = "error: relay timeout";
    auto p = page();
    typeKeys(&p->composer(), "are you there");
    QTest::keyClick(&p->composer(), Qt::Key_Return);
    settle();
    const MsgRef row = p->state().rows().back();
    ASSERT_TRUE(row->failed);
    link = false;  // drawn as failed while the link is down
    p->thread().rowsMoved();
    const kit::BubbleLook look = p->thread().lookOf(*row, true);
    EXPECT_EQ(look.failLine, "Failed · click to retry");
    EXPECT_EQ(look.mark, kit::BubbleMark::failed);
    keep(renderOffscreen(p.get()), "failed-send");

    link = true;
    word = "ok";
    routed.clear();
    const QRect box = p->thread().boxOf(*row->msgUid);
    QTest::mouseClick(p->thread().viewport(), Qt::LeftButton, {}, box.center());
    settle();
    EXPECT_EQ(routed.size(), 1u);
    EXPECT_FALSE(row->failed);
    EXPECT_EQ(sentOf(*row->msgUid), 1);
    EXPECT_EQ(p->thread().lookOf(*row, true).mark, kit::BubbleMark::sent);
}

TEST_F(ChatPageTest, ANewArrivalMeasuresOnlyItsOwnRow) {
    for (int i = 0; i < 40; ++i) addRow("m" + std::to_string(i), 1000 + i * 1000);
    auto p = page();
    const int before = p->thread().measured();
    addRow("new", 41'000);
    ++rev;
    p->state().onAppStateChanged();
    settle();
    EXPECT_EQ(p->thread().measured() - before, 2);  // the new row and the one whose run it ended
    exec(*live, "UPDATE messages SET plaintext = 'edited words' WHERE msg_uid = 'm10'");
    ++rev;
    p->state().onAppStateChanged();
    settle();
    EXPECT_EQ(p->thread().measured() - before, 3);
}

TEST_F(ChatPageTest, ADoubleClickHeartsABubbleAndASecondTakesItBack) {
    addRow("m", clock.nowMs() - 1000, "in", 1, "Look at this");
    auto p = page();
    const MsgRef row = p->state().byUid("m");
    const QPoint at = p->thread().boxOf("m").center();
    QTest::mouseDClick(p->thread().viewport(), Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(row->reactions.at(""), "❤️");
    EXPECT_EQ(count(*live, "reactions", "msg_uid = 'm' AND reactor = ''"), 1);
    EXPECT_EQ(p->thread().lookOf(*row, true).reactions, QStringList{"❤️"});
    QTest::mouseDClick(p->thread().viewport(), Qt::LeftButton, {}, at);
    settle();
    EXPECT_FALSE(row->reactions.contains(""));
}

TEST_F(ChatPageTest, EscapeClosesTheReplyStripFirstThenThePage) {
    addRow("q", 1000);
    auto p = page();
    int backs = 0;
    QObject::connect(p.get(), &ChatPage::backAsked, [&] { ++backs; });
    p->state().setReplyTo(p->state().byUid("q"));
    QTest::keyClick(p.get(), Qt::Key_Escape);
    EXPECT_FALSE(p->state().replyTo());
    EXPECT_EQ(backs, 0);
    QTest::keyClick(p.get(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

}  // namespace
}  // namespace zenfa::test
