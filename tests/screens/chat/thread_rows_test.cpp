// What the thread's rows do beyond their bubbles: a timed message that comes
// due while watched burns away from the bottom up before it leaves; picking
// rows with the mouse and the keys, and the select bar's copy; the stubs of
// links and places under bubbles; the composer's microphone; the lines told
// between rows, the scam-shield note and the backdrop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "chat_page_fixture.h"
#include "chat_pictures.h"
#include "screens/chat/burn_sheet.h"
#include "screens/chat/chat_page.h"
#include "screens/chat/message_list.h"
#include "widgets/kit/desk_menu.h"
#include "widgets/kit/send_mic_button.h"
#include "widgets/kit/composer_field.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/theme/atmosphere_wash.h"
#include "widgets/theme/chat_wall_view.h"
#include "widgets/kit/select_bar.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

// Pixels of the box within a small distance of the colour.
int pixelsOf(const QImage& img, const QRect& box, const QColor& c) {
    int n = 0;
    for (int y = std::max(0, box.top()); y <= std::min(img.height() - 1, box.bottom()); ++y)
        for (int x = std::max(0, box.left()); x <= std::min(img.width() - 1, box.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) < 6 && std::abs(p.green() - c.green()) < 6 &&
                std::abs(p.blue() - c.blue()) < 6)
                ++n;
        }
    return n;
}

// The wallpapers' view of the session: one atmosphere for every chat.
class Walls : public WallSession {
public:
    std::optional<std::string> atmo;
    QCoro::Task<std::optional<std::string>> getAtmosphere(std::string) override { co_return atmo; }
    QCoro::Task<std::optional<std::string>> getGroupAtmosphere(std::string) override { co_return std::nullopt; }
    QCoro::Task<PhotoBytes> chatPhotoOf(std::string, bool) override { co_return PhotoBytes(); }
    QCoro::Task<std::optional<DefaultWallRecord>> defaultWallpaper() override { co_return std::nullopt; }
    QCoro::Task<std::optional<double>> wallDim() override { co_return std::nullopt; }
    QCoro::Task<> setWallDim(double) override { co_return; }
    const void* liveDb() const override { return this; }
    const void* vaultDb() const override { return nullptr; }
};

class ThreadRowsTest : public ChatPageFixture {
protected:
    ThreadRowsTest() { setUpVeskFonts(); }
    ~ThreadRowsTest() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    std::unique_ptr<ChatPage> page() { return showPage({}, hooks()); }
    // An own sent row whose clock runs out `in` ms from now.
    void burningRow(const std::string& uid, std::int64_t in) {
        addRow(uid, clock.nowMs() - 5000, "out", 1, "This one burns after reading");
        exec(*live, "UPDATE messages SET burn_secs = 30, burn_at = ? WHERE msg_uid = ?", {clock.nowMs() + in, uid});
    }
};

TEST_F(ThreadRowsTest, ARowThatComesDueWhileWatchedBurnsFromTheBottomUpThenLeaves) {
    for (bool still : {false, true}) {
        SCOPED_TRACE(still ? "reduced motion" : "embers");
        exec(*live, "DELETE FROM messages");
        motion::setMotionStill(still);
        burningRow("b", 1000);
        auto p = page();
        MessageList& list = p->thread();
        const QPoint at = list.mapTo(p.get(), QPoint(0, 0));
        const QRect box = list.boxOf("b").translated(at);
        ASSERT_FALSE(box.isEmpty());
        const QRect top(box.left(), box.top(), box.width(), box.height() / 4);
        const QRect bottom(box.left(), box.bottom() - box.height() / 4, box.width(), box.height() / 4);
        const QColor amber = VeskColors::amber();
        const int whole = pixelsOf(renderOffscreen(p.get()), top, amber);
        ASSERT_GT(whole, top.width() * top.height() / 3);
        EXPECT_FALSE(list.burnOf("b"));

        clock.advance(Millis(1000));
        settle();
        ASSERT_TRUE(p->state().byUid("b"));
        ASSERT_TRUE(p->state().byUid("b")->burnt);
        ASSERT_TRUE(list.burnOf("b"));
        EXPECT_EQ(list.burnsWithEmbers("b"), !still);
        // `settle` let 150 ms of real time pass, but the burn follows the test clock.
        if (!still) {
            clock.advance(Millis(330));  // t about 0.6 along easeIn: the line is below the middle
            const QImage mid = renderOffscreen(p.get());
            keepChatPicture(mid, "burn-half");
            EXPECT_GT(pixelsOf(mid, top, amber), whole * 9 / 10);
            EXPECT_LT(pixelsOf(mid, bottom, amber), bottom.width() * bottom.height() / 20);
        } else {
            clock.advance(Millis(80));
            const QImage mid = renderOffscreen(p.get());
            // Half faded: no pixel keeps the full accent.
            EXPECT_EQ(pixelsOf(mid, top, amber), 0);
        }
        // The burn is over (520 ms, or 160 ms under reduced motion): nothing of the bubble is left.
        clock.advance(Millis(still ? BurnFade::kFadeMs - 80 : BurnFade::kBurnMs - 330));
        EXPECT_EQ(pixelsOf(renderOffscreen(p.get()), box, amber), 0);
        ASSERT_TRUE(p->state().byUid("b"));  // the row waits out its 800 ms
        clock.advance(Millis(kBurnLeaveMs));
        settle();
        EXPECT_FALSE(p->state().byUid("b"));
        EXPECT_FALSE(list.burnOf("b"));
    }
}

TEST_F(ThreadRowsTest, SelectFromTheMenuThenClicksPickRowsAndTheBarCopiesTheirTexts) {
    const std::int64_t t = clock.nowMs() - 60'000;
    addRow("a", t, "in", 1, "  Meet at the bridge  ");
    addRow("b", t + 1000, "out", 1, "At seven");
    addRow("c", t + 2000, "in", 1, "Bring the map");
    auto p = page();
    MessageList& list = p->thread();
    // The menu's Select picks the row and the bar takes the head's place.
    kit::DeskMenu* menu = p->openMessageMenu(p->state().byUid("a"), list.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(menu);
    int select = -1;
    for (int i = 0; i < menu->rowCount(); ++i)
        if (menu->itemAt(i).label == "Select") select = i;
    ASSERT_GE(select, 0);
    menu->runRow(select);
    settle();
    EXPECT_TRUE(p->state().selecting());
    EXPECT_TRUE(p->selectBar().isVisible());
    EXPECT_EQ(p->selectBar().countLine(), "1 selected");
    EXPECT_TRUE(p->selectBar().copyButton().offered());

    // A click picks another row instead of acting on it; the bubble moves over for the mark.
    const QRect c = list.boxOf("c");
    EXPECT_GE(c.left(), kit::pickMarkRoom());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, c.center());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.boxOf("b").center());
    settle();
    EXPECT_EQ(p->state().picked(), (std::set<std::string>{"a", "b", "c"}));
    clock.advance(Millis(400));
    EXPECT_EQ(p->selectBar().countLine(), "3 selected");
    keepChatPicture(renderOffscreen(p.get()), "picked-rows");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.boxOf("b").center());
    settle();
    EXPECT_EQ(p->state().picked().size(), 2u);

    // Ctrl+C copies the picked texts, oldest first, and ends the picking.
    QTest::keyClick(p.get(), Qt::Key_C, Qt::ControlModifier);
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Meet at the bridge\n\nBring the map");
    EXPECT_FALSE(p->state().selecting());
    EXPECT_FALSE(p->selectBar().isVisible());
    EXPECT_LT(list.boxOf("c").left(), kit::pickMarkRoom());
}

TEST_F(ThreadRowsTest, EscapeEndsThePickingBeforeThePageAndAMixOffersNeitherAction) {
    const std::int64_t t = clock.nowMs() - 60'000;
    addRow("a", t, "in", 1, "Look at this");
    addRow("p", t + 1000, "in", 1, " ");
    exec(*live, "UPDATE messages SET media_path = '/nowhere/p.jpg' WHERE msg_uid = 'p'");
    auto p = page();
    bool left = false;
    QObject::connect(p.get(), &ChatPage::backAsked, [&] { left = true; });
    p->state().pick(p->state().byUid("a"));
    p->state().pick(p->state().byUid("p"));
    settle();
    clock.advance(Millis(400));
    EXPECT_FALSE(p->selectBar().copyButton().offered());
    EXPECT_FALSE(p->selectBar().forwardButton().offered());
    EXPECT_DOUBLE_EQ(p->selectBar().copyButton().shownValue(), 0.0);
    // Ctrl+C does nothing with a mix.
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(p.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    QTest::keyClick(p.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(p->state().selecting());
    EXPECT_FALSE(left);
    QTest::keyClick(p.get(), Qt::Key_Escape);
    EXPECT_TRUE(left);
}

TEST_F(ThreadRowsTest, LinksAndPlacesShowStubsThatOpenOutsideAndWhoFetchedAPreview) {
    const std::int64_t t = clock.nowMs() - 60'000;
    addRow("in", t, "in", 1, "Look: https://www.example.org/news/1 and geo:0,0?q=48.2082,16.3738(Stephansplatz)");
    addRow("mine", t + 1000, "out", 1, "Mine too https://example.org/news/1");
    exec(*live, "UPDATE messages SET preview = ? WHERE msg_uid IN ('in', 'mine')",
         {std::string(R"({"url":"https://example.org/news/1","title":"Morning news","by":"sender"})")});
    addRow("other", t + 2000, "in", 1, "A preview of another link https://other.example/x");
    exec(*live, "UPDATE messages SET preview = ? WHERE msg_uid = 'other'",
         {std::string(R"({"url":"https://else.example/","title":"Not this","by":"sender"})")});
    std::vector<QString> opened;
    bool opens = true;
    ChatPage::outsideOpener() = [&](const QUrl& u) {
        opened.push_back(u.toString());
        return opens;
    };
    auto p = page();
    MessageList& list = p->thread();
    const kit::BubbleLook in = list.lookOf(*p->state().byUid("in"), true);
    ASSERT_TRUE(in.link && in.place);
    EXPECT_EQ(in.link->domain, "example.org");
    EXPECT_TRUE(in.link->title.isEmpty());  // the preview is of another address
    EXPECT_EQ(in.place->label, "Stephansplatz");
    EXPECT_EQ(in.place->coords, "48.2082, 16.3738");
    const kit::BubbleLook mine = list.lookOf(*p->state().byUid("mine"), true);
    ASSERT_TRUE(mine.link);
    EXPECT_EQ(mine.link->title, "Morning news");
    EXPECT_EQ(mine.link->note, "Fetched over Tor · by your device");
    EXPECT_FALSE(mine.place);
    const kit::BubbleLook other = list.lookOf(*p->state().byUid("other"), true);
    ASSERT_TRUE(other.link);
    EXPECT_TRUE(other.link->title.isEmpty());
    keepChatPicture(renderOffscreen(p.get()), "link-stubs");

    // A tap on each stub opens its address; one that nothing opens says so.
    const kit::BubbleBox box = kit::measureBubble(in, list.viewport()->width());
    const QRect bubble = list.boxOf("in");
    const QPoint shift = bubble.topLeft() - box.box.topLeft();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.linkBox.translated(shift).center());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.placeBox.translated(shift).center());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "https://www.example.org/news/1");
    EXPECT_EQ(opened[1], "geo:48.2082,16.3738?q=48.2082,16.3738(Stephansplatz)");
    opens = false;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.linkBox.translated(shift).center());
    ASSERT_NE(currentToast(), nullptr);
    EXPECT_EQ(currentToast()->text(), "No app on this computer opens this link.");
    // Addresses of other kinds never leave.
    opened.clear();
    p->openOutside("file:///etc/passwd");
    EXPECT_TRUE(opened.empty());
    ChatPage::outsideOpener() = [](const QUrl&) { return false; };
}

TEST_F(ThreadRowsTest, AStrangersLinksStayPlainText) {
    addRow("mine", clock.nowMs() - 1000, "out", 1, "see https://example.org");
    auto p = page();
    const kit::BubbleLook look = p->thread().lookOf(*p->state().byUid("mine"), true);
    EXPECT_FALSE(look.link);
}

TEST_F(ThreadRowsTest, AnEmptyFieldShowsTheMicrophoneOnceTheChatTakesMediaAndTextShowsSend) {
    // Nothing came from the stranger yet: no microphone, a plain send button.
    auto p = page();
    kit::SendMicButton& slot = p->sendButton();
    EXPECT_EQ(slot.form(), kit::SendMicButton::Form::send);
    EXPECT_FALSE(slot.lit());
    p.reset();
    addRow("in", clock.nowMs() - 1000, "in", 1, "hi");
    p = page();
    kit::SendMicButton& mic = p->sendButton();
    EXPECT_EQ(mic.form(), kit::SendMicButton::Form::mic);
    EXPECT_TRUE(mic.micNotYet());
    p->composer().setPlainText("  ");
    EXPECT_EQ(mic.form(), kit::SendMicButton::Form::mic);
    p->composer().setPlainText("hello");
    EXPECT_EQ(mic.form(), kit::SendMicButton::Form::send);
    EXPECT_TRUE(mic.lit());
    p->composer().setPlainText("");
    EXPECT_EQ(mic.form(), kit::SendMicButton::Form::mic);
    // The microphone's press records nothing yet and sends nothing.
    mic.activate();
    settle();
    EXPECT_EQ(count(*live, "messages", "direction = 'out'"), 0);
}

TEST_F(ThreadRowsTest, HealAndPostQuantumLinesStandWhereTheirMomentFallsAndTheUpdateWaitComesLast) {
    const std::int64_t t = clock.nowMs() - 600'000;
    addRow("a", t, "in", 1, "one");
    addRow("b", t + 100'000, "in", 1, "two");
    addRow("c", t + 200'000, "out", 1, "three");
    exec(*live, "INSERT INTO heal_lines (peer, at, kind) VALUES (?, ?, 3), (?, ?, 1)",
         {peer, t + 50'000, peer, t + 250'000});
    ChatHooks h = hooks();
    h.pqLineAt = [t](std::string) -> QCoro::Task<std::optional<std::int64_t>> { co_return t + 150'000; };
    h.pausedForUpdate = [](std::string) { return boolOf(true); };
    auto p = showPage({}, h);
    MessageList& list = p->thread();
    EXPECT_EQ(list.lineKeys(), (std::vector<std::string>{"heal-line-" + std::to_string(t + 50'000), "pq-line",
                                                         "heal-line-" + std::to_string(t + 250'000), "heal-paused"}));
    // The device line stands between "one" and "two".
    const QRect a = list.boxOf("a"), b = list.boxOf("b");
    EXPECT_GT(b.top() - a.bottom(), 30);
    keepChatPicture(renderOffscreen(p.get()), "thread-lines");
    ASSERT_TRUE(p->state().pqLine());
    // Once read, the post-quantum line stays while the page is open.
    EXPECT_EQ(*p->state().pqLine(), t + 150'000);
}

TEST_F(ThreadRowsTest, TheScamShieldNoteStandsInForTheRequestCardAndItsDismissIsKept) {
    exec(*live, "UPDATE contacts SET accepted = 0 WHERE vesk_id = ?", {peer});
    addRow("mine", clock.nowMs() - 1000, "out", 1, "hello?");
    exec(*live, "INSERT INTO shield (vesk_id, headline, lines, dismissed, at) VALUES (?, ?, '[]', 0, 1)",
         {peer, std::string(R"({"code":"fake_support"})")});
    auto p = page();
    ASSERT_TRUE(p->shieldNote());
    EXPECT_EQ(p->shieldNote()->objectName(), "shield-flag");
    EXPECT_FALSE(p->requestBanner());
    runTask(p->state().dismissShield());
    settle();
    EXPECT_FALSE(p->shieldNote());
    EXPECT_EQ(count(*live, "shield", "dismissed = 1"), 1);
    EXPECT_TRUE(p->requestBanner());
}

TEST_F(ThreadRowsTest, TheBackdropLiesBehindTheThreadAndFollowsTheChatsAtmosphere) {
    auto walls = std::make_shared<Walls>();
    setWallSessionSource([walls] { return walls; });
    addRow("in", clock.nowMs() - 1000, "in", 1, "hi");
    auto p = page();
    EXPECT_EQ(p->backdrop().geometry(), p->thread().geometry());
    EXPECT_TRUE(p->backdrop().wall().empty());
    walls->atmo = "ember";
    WallNotifiers::instance().raiseWallpaperRevision();
    settle();
    EXPECT_EQ(p->backdrop().wall().atmo, Atmo::ember);
    keepChatPicture(renderOffscreen(p.get()), "backdrop");
    setWallSessionSource(nullptr);
}

}  // namespace
}  // namespace zenfa::test
