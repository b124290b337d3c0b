// The composer side of the conversation page: Enter and its modifiers, the
// reply strip and the quote a send carries, quotes of gone rows, the say-hi
// card and its wave, the earlier-messages chip and its room, the composer
// toast, and link previews, with pictures of the new parts in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>

#include "chat_page_fixture.h"
#include "chat_pictures.h"
#include "l10n/l10n.h"
#include "screens/chat/chat_page.h"
#include "screens/chat/composer.h"
#include "screens/chat/earlier_chip.h"
#include "screens/chat/link_preview.h"
#include "screens/chat/message_list.h"
#include "screens/chat/reply_strip.h"
#include "screens/chat/say_hi_card.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/composer_field.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/send_mic_button.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

class Fonts : public ::testing::Environment {
public:
    void SetUp() override { setUpVeskFonts(); }
};
const auto* const kFonts = ::testing::AddGlobalTestEnvironment(new Fonts);

bool near(const QColor& a, const QColor& b, int tol = 8) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

void pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, mods, key == Qt::Key_Return ? QStringLiteral("\r") : QString(), repeat);
    QApplication::sendEvent(w, &press);
}

class ComposerTest : public ChatPageFixture {
protected:
    ComposerTest() {
        kit::setDesktopBuild(true);
        motion::setMotionStill(true);
    }
    ~ComposerTest() override {
        VeskColors::setLight(false);
        motion::setMotionStill(false);
        kit::setDesktopBuild(true);
    }
    std::unique_ptr<ChatPage> page(ChatOpen o = {}) { return showPage(std::move(o), hooks()); }
    // Lets frames and the work they start run.
    void frames(int ms = 400) {
        clock.advance(Millis{ms});
        settle();
    }
    std::string replyOf(const std::string& text) {
        auto v = conn(*live).scalar("SELECT reply_to FROM messages WHERE plaintext = ?", {text});
        return v.isNull() ? std::string("<none>") : v.asText();
    }
};

// ---- Enter and the field ---------------------------------------------------------

TEST_F(ComposerTest, EnterAloneSendsOnceAndEveryModifierOrCompositionLeavesItToTheField) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        bool sends;
    };
    const std::vector<Case> cases{{"Enter", Qt::Key_Return, Qt::NoModifier, true},
                                  {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
                                  {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, false},
                                  {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, false},
                                  {"Alt+Enter", Qt::Key_Return, Qt::AltModifier, false},
                                  {"Meta+Enter", Qt::Key_Return, Qt::MetaModifier, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ComposerField field;
        int sent = 0;
        QObject::connect(&field, &kit::ComposerField::submitted, [&] { ++sent; });
        field.setPlainText("hello");
        pressKey(&field, c.key, c.mods);
        EXPECT_EQ(sent, c.sends ? 1 : 0);
    }
    // Held down: the repeats are swallowed.
    kit::ComposerField field;
    int sent = 0;
    QObject::connect(&field, &kit::ComposerField::submitted, [&] { ++sent; });
    field.setPlainText("hi");
    field.moveCursor(QTextCursor::End);
    pressKey(&field, Qt::Key_Return);
    for (int i = 0; i < 4; ++i) pressKey(&field, Qt::Key_Return, {}, true);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(field.toPlainText(), "hi");
    // Shift+Enter breaks the line.
    pressKey(&field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(field.toPlainText(), "hi\n");
}

TEST_F(ComposerTest, EnterDuringAnInputMethodCompositionConfirmsItInsteadOfSending) {
    kit::ComposerField field;
    field.setAttribute(Qt::WA_DontShowOnScreen);
    field.show();
    int sent = 0;
    QObject::connect(&field, &kit::ComposerField::submitted, [&] { ++sent; });
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QApplication::sendEvent(&field, &compose);
    ASSERT_TRUE(field.composing());
    pressKey(&field, Qt::Key_Return);
    EXPECT_EQ(sent, 0);
    QInputMethodEvent done;
    done.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(&field, &done);
    EXPECT_FALSE(field.composing());
    pressKey(&field, Qt::Key_Return);
    EXPECT_EQ(sent, 1);
}

TEST_F(ComposerTest, OnAPhoneBuildEnterBreaksTheLineAndOnlyTheButtonSends) {
    kit::setDesktopBuild(false);
    auto p = page();
    p->composer().setFocus();
    p->composer().setPlainText("two");
    p->composer().moveCursor(QTextCursor::End);
    pressKey(&p->composer(), Qt::Key_Return);
    settle();
    EXPECT_EQ(p->composer().toPlainText(), "two\n");
    EXPECT_EQ(count(*live, "messages", "direction = 'out'"), 0);
    p->sendButton().activate();
    settle();
    EXPECT_EQ(count(*live, "messages", "plaintext = 'two'"), 1);
}

TEST_F(ComposerTest, AHintWiderThanTheFieldShrinksUniformlyAndAShortOneKeepsItsSize) {
    kit::ComposerField field;
    field.setHint("Message");
    EXPECT_DOUBLE_EQ(field.hintScale(400, 30), 1.0);
    field.setHint("A very long placeholder that could never fit in a narrow field at all");
    const double s = field.hintScale(120, 30);
    EXPECT_LT(s, 1.0);
    EXPECT_GT(s, 0.1);
}

// ---- replies ----------------------------------------------------------------------

TEST_F(ComposerTest, AReplySendsItsQuoteTheStripNamesWhoIsQuotedAndGoesWithTheSend) {
    const std::int64_t t = clock.nowMs() - 60'000;
    addRow("theirs", t, "in", 1, "Where do we meet?");
    addRow("mine", t + 1000, "out", 1, "At the\nstation");
    auto p = page();
    p->state().setReplyTo(p->state().byUid("mine"));
    ASSERT_NE(p->replyBar(), nullptr);
    EXPECT_EQ(p->replyBar()->label(), q(l10n().chatReplyingToYourself()));
    EXPECT_EQ(p->replyBar()->line(), "At the station");  // one line
    p->state().setReplyTo(p->state().byUid("theirs"));
    ASSERT_NE(p->replyBar(), nullptr);
    EXPECT_EQ(p->replyBar()->label(), q(l10n().chatReplyingTo()));

    p->composer().setFocus();
    p->composer().setPlainText("By the clock");
    p->state().composerEdited("By the clock");
    pressKey(&p->composer(), Qt::Key_Return);
    settle();
    EXPECT_EQ(replyOf("By the clock"), "theirs");
    ASSERT_FALSE(sealed.empty());
    EXPECT_NE(sealed.back().find("theirs"), std::string::npos);  // the envelope carries the quote
    EXPECT_EQ(p->replyBar(), nullptr);
    // The next text quotes nothing.
    p->composer().setPlainText("And then");
    p->state().composerEdited("And then");
    pressKey(&p->composer(), Qt::Key_Return);
    settle();
    EXPECT_EQ(replyOf("And then"), "<none>");
}

TEST_F(ComposerTest, TheStripsCloseDropsTheReplyAndTheSendQuotesNothing) {
    addRow("theirs", clock.nowMs() - 5000, "in", 1, "Ready?");
    auto p = page();
    p->state().setReplyTo(p->state().byUid("theirs"));
    ASSERT_NE(p->replyBar(), nullptr);
    p->replyBar()->closeButton().activate();
    settle();
    EXPECT_EQ(p->replyBar(), nullptr);
    p->state().composerEdited("Yes");
    p->state().send();
    settle();
    EXPECT_EQ(replyOf("Yes"), "<none>");
}

TEST_F(ComposerTest, AQuoteIsFoundHeldThenReadOnceAndAGoneOrBurntOneStaysUnavailable) {
    const std::int64_t t = clock.nowMs() - 60'000;
    addRow("old", t, "in", 1, "From long ago");
    addRow("burnt", t + 1, "in", 1, "Burns soon");
    exec(*live, "UPDATE messages SET burn_at = ? WHERE msg_uid = 'burnt'", {clock.nowMs() + 1000});
    std::map<std::string, MsgRef> held{{"near", std::make_shared<ChatMsg>()}};
    QuoteLookup quotes(
        peer, [&](const std::string& uid) { return held.contains(uid) ? held[uid] : nullptr; },
        [this] { return view; });
    EXPECT_EQ(quotes.quoteOf("near"), held["near"]);
    EXPECT_EQ(quotes.reads(), 0);  // a held row needs no read
    for (const char* uid : {"old", "burnt", "nowhere"}) EXPECT_EQ(quotes.quoteOf(uid), nullptr);
    settle();
    ASSERT_NE(quotes.quoteOf("old"), nullptr);
    EXPECT_EQ(quotes.quoteOf("old")->plaintext, "From long ago");
    EXPECT_TRUE(quotes.gone("nowhere"));
    ASSERT_NE(quotes.quoteOf("burnt"), nullptr);
    clock.advance(Millis{2000});
    EXPECT_EQ(quotes.quoteOf("burnt"), nullptr);
    EXPECT_TRUE(quotes.gone("burnt"));
    for (int i = 0; i < 3; ++i) quotes.quoteOf("nowhere"), quotes.quoteOf("burnt");
    settle();
    EXPECT_EQ(quotes.reads(), 3);  // one read per uid, none again for gone ones
}

TEST_F(ComposerTest, ARowQuotingAGoneMessageSaysItIsUnavailable) {
    addRow("a", clock.nowMs() - 5000, "in", 1, "About that");
    exec(*live, "UPDATE messages SET reply_to = 'vanished' WHERE msg_uid = 'a'");
    auto p = page();
    settle();
    const MsgRef row = p->state().byUid("a");
    ASSERT_TRUE(row);
    EXPECT_EQ(p->thread().lookOf(*row, true).quote, q(l10n().chatMessageUnavailable()));
}

TEST_F(ComposerTest, TheReplyStripInBothPalettes) {
    addRow("theirs", clock.nowMs() - 5000, "in", 1, "Shall we take the early train tomorrow and skip the crowds?");
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        auto p = page();
        p->state().setReplyTo(p->state().byUid("theirs"));
        ASSERT_NE(p->replyBar(), nullptr);
        ReplyQuoteBar& bar = *p->replyBar();
        bar.resize(380, ReplyQuoteBar::kHeight);
        const QImage shot = renderOffscreen(&bar);
        keepChatPicture(shot, light ? "reply-strip-light" : "reply-strip-dark");
        EXPECT_TRUE(near(shot.pixelColor(17, bar.height() / 2), VeskColors::amber()));  // the accent stroke
    }
}

// ---- the say-hi card -----------------------------------------------------------

TEST_F(ComposerTest, ANewChatShowsTheSayHiCardAndAWaveSendsOneHandThenTheCardGoes) {
    auto p = page();
    ASSERT_TRUE(p->sayHiHolds());
    ASSERT_NE(p->sayHiCard(), nullptr);
    SayHiCard* card = p->sayHiCard();
    card->waveButton().activate();
    card->waveButton().activate();  // a double tap waves once
    settle();
    EXPECT_EQ(count(*live, "messages", "direction = 'out'"), 1);
    EXPECT_EQ(count(*live, "messages", "plaintext = '\U0001F44B'"), 1);
    EXPECT_EQ(p->sayHiCard(), nullptr);
    EXPECT_FALSE(p->sayHiHolds());
}

TEST_F(ComposerTest, AChatWithRowsOrAnUnacceptedContactShowsNoSayHiCard) {
    addRow("a", clock.nowMs() - 5000, "in");
    EXPECT_EQ(page()->sayHiCard(), nullptr);
    exec(*live, "DELETE FROM messages");
    exec(*live, "UPDATE contacts SET accepted = 0");
    EXPECT_EQ(page()->sayHiCard(), nullptr);
}

TEST_F(ComposerTest, TheSayHiCardDrawsItsArtByTheOfferedHeightInBothPalettes) {
    EXPECT_EQ(SayHiCard::artSizeFor(430), 88);
    EXPECT_EQ(SayHiCard::artSizeFor(440), 120);
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        SayHiCard card([](QRect, double) {});
        card.resize(380, 520);
        const QImage shot = renderOffscreen(&card);
        keepChatPicture(shot, light ? "say-hi-light" : "say-hi-dark");
        const QRect c = card.cardRect();
        EXPECT_TRUE(near(shot.pixelColor(c.left() + 10, c.center().y()), VeskColors::surface2()));
        const QRect b = card.waveButton().geometry();
        EXPECT_TRUE(near(shot.pixelColor(b.left() + 8, b.center().y()), VeskColors::amber()));
    }
}

TEST_F(ComposerTest, TheWaveWigglesWhenMotionIsAllowedAndStillSendsUnderReducedMotion) {
    motion::setMotionStill(false);
    int waves = 0;
    SayHiCard card([&](QRect origin, double clockAt) {
        ++waves;
        EXPECT_TRUE(origin.isEmpty());
        EXPECT_EQ(clockAt, -1);
    });
    card.resize(380, 520);
    card.setAttribute(Qt::WA_DontShowOnScreen);
    card.show();
    clock.advance(Millis{650 + 100});
    EXPECT_NE(card.handTurn(), 0.0);  // the first wiggle plays by itself
    clock.advance(Millis{800});
    EXPECT_DOUBLE_EQ(card.handTurn(), 0.0);
    motion::setMotionStill(true);
    card.wave();
    EXPECT_EQ(waves, 1);
    EXPECT_DOUBLE_EQ(card.handTurn(), 0.0);
}

// ---- the earlier chip ---------------------------------------------------------

TEST_F(ComposerTest, ALateArrivalRaisesTheEarlierChipWithRoomAndItsTapLandsOnIt) {
    const std::int64_t t = clock.nowMs() - 3'600'000;
    for (int i = 0; i < 30; ++i) addRow("m" + std::to_string(i), t + i * 60'000, i % 2 ? "out" : "in");
    auto p = page();
    EXPECT_FALSE(p->earlierChip().visibleNow());
    EXPECT_EQ(p->thread().bottomRoom(), 0);
    addRow("late", t + 90'000, "in", 1, "Sent long ago, came just now");
    ++rev;
    p->state().onAppStateChanged();
    settle();
    frames();
    ASSERT_EQ(p->state().earlier(), std::vector<std::string>{"late"});
    EXPECT_TRUE(p->earlierChip().visibleNow());
    EXPECT_EQ(p->earlierChip().text(), "1 earlier message arrived");
    EXPECT_EQ(p->thread().bottomRoom(), 38);
    EXPECT_TRUE(p->thread().atNewest());  // the room opened under the newest row in view
    p->earlierChip().activate();
    settle();
    frames();
    EXPECT_EQ(p->state().flashUid(), std::optional<std::string>("late"));
    EXPECT_TRUE(p->thread().rowInView("late"));
}

TEST_F(ComposerTest, TheChipKeepsItsCountWhileFadingOutTakesNoTapsAndRisesOverTheJumpButton) {
    motion::setMotionStill(false);
    int taps = 0;
    QWidget area;
    area.resize(400, 300);
    EarlierChip chip([&] { ++taps; }, &area);
    chip.placeIn(area.rect());
    area.setAttribute(Qt::WA_DontShowOnScreen);
    area.show();
    chip.setCount(2, false);
    clock.advance(Millis{400});
    EXPECT_EQ(chip.text(), "2 earlier messages arrived");
    EXPECT_EQ(chip.bottomGap(), EarlierChip::kLow);
    chip.setCount(2, true);
    clock.advance(Millis{400});
    EXPECT_EQ(chip.bottomGap(), EarlierChip::kLifted);
    chip.setCount(0, true);
    clock.advance(Millis{60});
    EXPECT_GT(chip.fade(), 0.0);
    EXPECT_EQ(chip.text(), "2 earlier messages arrived");
    EXPECT_TRUE(chip.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(earlierRoom(1.5), 22.5 + 23);
    EXPECT_EQ(earlierRoom(0.8), 36);
}

TEST_F(ComposerTest, TheEarlierChipInBothPalettes) {
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        QWidget area;
        area.resize(360, 80);
        area.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, VeskColors::ink());
        area.setPalette(pal);
        EarlierChip chip([] {}, &area);
        chip.placeIn(area.rect());
        chip.setCount(3, false);
        clock.advance(Millis{50});
        const QImage shot = renderOffscreen(&area);
        keepChatPicture(shot, light ? "earlier-chip-light" : "earlier-chip-dark");
        const QRect g = chip.geometry();
        EXPECT_EQ(g.bottom() + 1, area.height() - EarlierChip::kLow);
        EXPECT_TRUE(near(shot.pixelColor(g.center().x(), g.top() + 3), VeskColors::surface2()));
    }
}

// ---- the composer toast -----------------------------------------------------------

TEST_F(ComposerTest, TheToastShowsOnlyNewSayingsRestartsItsLifeAndATapHidesIt) {
    ComposerToastLine line;
    line.say("Said before");
    QWidget host;
    host.resize(400, 120);
    ComposerToast toast(&line, &host);
    toast.setGeometry(16, 20, 368, 90);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    clock.advance(Millis{300});
    EXPECT_FALSE(toast.drawn());  // said before the toast listened

    line.say("Send files from your phone.");
    clock.advance(Millis{3000});
    line.say("Send files from your phone.");  // the same words again
    clock.advance(Millis{3000});
    EXPECT_TRUE(toast.drawn());  // 3.5 s counts from the second saying
    clock.advance(Millis{700});
    EXPECT_FALSE(toast.drawn());

    line.say("Again");
    clock.advance(Millis{300});
    ASSERT_TRUE(toast.drawn());
    QTest::mouseClick(&toast, Qt::LeftButton, {}, QPoint(toast.width() / 2, 10));
    clock.advance(Millis{200});
    EXPECT_FALSE(toast.drawn());
    line.say("Again");
    clock.advance(Millis{300});
    EXPECT_TRUE(toast.drawn());
    EXPECT_EQ(toast.shown(), std::optional<QString>("Again"));
}

TEST_F(ComposerTest, TheComposerToastOnThePageInBothPalettes) {
    addRow("a", clock.nowMs() - 5000, "in", 1, "Can you send the plan?");
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        auto p = page();
        p->toastLine().say(q(l10n().chatInboxFilesFromPhone()));
        clock.advance(Millis{400});
        const QImage shot = renderOffscreen(p.get());
        keepChatPicture(shot, light ? "composer-toast-light" : "composer-toast-dark");
        ComposerToast& t = p->composerToast();
        ASSERT_TRUE(t.drawn());
        const QRect list = p->thread().geometry();
        EXPECT_LE(t.geometry().top() + t.heightFor(t.width()), list.bottom() + 1 - 12);
        const QPoint inside = t.mapTo(p.get(), QPoint(t.width() / 2, 3));
        EXPECT_TRUE(near(shot.pixelColor(inside.x(), inside.y()), VeskColors::surface2()));
    }
}

// ---- link previews --------------------------------------------------------------

TEST_F(ComposerTest, APreviewTravelsOnlyWithTheLinkItWasFetchedFor) {
    const std::optional<PreviewMap> pv = PreviewMap{{"url", "https://a.example/x"}, {"title", "A"}, {"by", "sender"}};
    EXPECT_TRUE(previewForSend("look https://a.example/x now", pv));
    EXPECT_FALSE(previewForSend("look https://b.example/y then https://a.example/x", pv));
    EXPECT_FALSE(previewForSend("no link at all", pv));
    EXPECT_FALSE(previewForSend("https://a.example/x", std::nullopt));
    struct Plain {
        bool dev, engaged;
        std::int64_t from;
        bool accepted, plain;
    };
    for (const Plain& c : std::vector<Plain>{{false, false, 0, true, true},
                                             {false, true, 3, false, true},
                                             {false, true, 3, true, false},
                                             {false, true, 0, true, false},
                                             {true, false, 0, false, false}})
        EXPECT_EQ(plainLinks(c.dev, c.engaged, c.from, c.accepted), c.plain) << c.dev << c.engaged << c.from << c.accepted;
    EXPECT_EQ(titleFromHtml("<html><head><TITLE>\n Fish &amp; chips\t shop </title>"), "Fish & chips shop");
    EXPECT_FALSE(titleFromHtml("<html><body>no title</body></html>"));
    const PreviewMap long_ = senderPreview("https://a.example", std::string(300, 'x'));
    EXPECT_EQ(long_.at("title").size(), kPreviewTitleMax);
    EXPECT_EQ(long_.at("by"), "sender");
    EXPECT_EQ(domainOf("https://www.example.org/a?b"), "example.org");
    EXPECT_EQ(domainOf("  not a link "), "not a link");
    EXPECT_FALSE(firstWebUrl("open file:///etc/passwd"));  // only web links are fetched
}

QCoro::Task<std::string> answerOf(std::string body) { co_return body; }

TEST_F(ComposerTest, AddingAPreviewFetchesOnceAndEachFailureSaysWhy) {
    struct Case {
        const char* answer;
        std::string toast;
        bool preview;
    };
    const std::vector<Case> cases{
        {"<title>Harbour times</title>", "", true},
        {"<p>nothing</p>", std::string(l10n().chatNoTitleCameBack()), false},
        {"error: tor not bootstrapped", std::string(l10n().chatTorIsNotUp()), false},
        {"error: http 404", std::string(l10n().chatCouldnTReachIt()), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::vector<std::string> asked;
        ComposerPreview pv([&](std::string url) {
            asked.push_back(url);
            return answerOf(c.answer);
        });
        QStringList toasts;
        QObject::connect(&pv, &ComposerPreview::toast, [&](const QString& t) { toasts << t; });
        runTask(pv.add("see https://news.example/today", {}));
        EXPECT_EQ(asked, std::vector<std::string>{"https://news.example/today"});
        EXPECT_EQ(bool(pv.preview()), c.preview);
        EXPECT_EQ(toasts, c.toast.empty() ? QStringList() : QStringList{q(c.toast)});
        EXPECT_FALSE(pv.fetching());
    }
    // Plain links, a quiet container or held traffic never fetch.
    int fetched = 0;
    ComposerPreview pv([&](std::string) {
        ++fetched;
        return answerOf("<title>x</title>");
    });
    for (ComposerPreview::Gate g : {ComposerPreview::Gate{.plainLinks = true}, ComposerPreview::Gate{.quiet = true},
                                    ComposerPreview::Gate{.everydayHeld = true}})
        runTask(pv.add("https://a.example", g));
    EXPECT_EQ(fetched, 0);
}

TEST_F(ComposerTest, TheStripOffersAPreviewForTheFirstLinkOnlyInAnAcceptedChatWithTheLinkUp) {
    addRow("a", clock.nowMs() - 5000, "in", 1, "hello");  // they wrote, and are accepted
    chatPreviewFetch() = [](std::string) { return answerOf("<title>Tide tables</title>"); };
    auto p = page();
    PreviewStrip& strip = p->composerBar().previewStrip();
    p->composer().setPlainText("tides at https://tides.example/today");
    EXPECT_EQ(strip.url(), std::optional<std::string>("https://tides.example/today"));
    ASSERT_NE(strip.addPill(), nullptr);
    strip.addPill()->activate();
    settle();
    ASSERT_TRUE(strip.preview());
    EXPECT_EQ(strip.preview()->at("title"), "Tide tables");
    strip.dropCross()->activate();
    EXPECT_FALSE(strip.preview());
    link = false;
    p->composer().setPlainText("tides at https://tides.example/today ");
    EXPECT_FALSE(strip.url());
    chatPreviewFetch() = [](std::string url) { return answerOf("error: no fetch in tests " + url); };
}

TEST_F(ComposerTest, AFetchedPreviewLeavesWithItsTextInTheRowAndTheEnvelopeAndOnlyOnce) {
    addRow("a", clock.nowMs() - 5000, "in", 1, "hello");  // they wrote, and are accepted
    chatPreviewFetch() = [](std::string) { return answerOf("<title>Tide tables</title>"); };
    auto p = page();
    PreviewStrip& strip = p->composerBar().previewStrip();
    const std::string text = "tides at https://tides.example/today";
    p->composer().setFocus();
    p->composer().setPlainText(q(text));
    p->state().composerEdited(text);
    ASSERT_NE(strip.addPill(), nullptr);
    strip.addPill()->activate();
    settle();
    ASSERT_TRUE(strip.preview());
    pressKey(&p->composer(), Qt::Key_Return);
    settle();
    auto stored = conn(*live).scalar("SELECT preview FROM messages WHERE plaintext = ?", {text});
    ASSERT_FALSE(stored.isNull());
    EXPECT_NE(stored.asText().find("Tide tables"), std::string::npos);
    ASSERT_FALSE(sealed.empty());
    EXPECT_NE(sealed.back().find("Tide tables"), std::string::npos);
    EXPECT_FALSE(strip.preview());
    // The next text, with the same link, goes plain: the preview was spent.
    p->composer().setPlainText(q(text));
    p->state().composerEdited(text + " ");
    pressKey(&p->composer(), Qt::Key_Return);
    settle();
    EXPECT_EQ(sealed.back().find("Tide tables"), std::string::npos);
    chatPreviewFetch() = [](std::string url) { return answerOf("error: no fetch in tests " + url); };
}

}  // namespace
}  // namespace zenfa::test
