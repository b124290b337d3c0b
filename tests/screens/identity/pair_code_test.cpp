// Adding each other by a code through the screens, on a test clock with
// scripted engine answers: the panel's code outlives the panel and burns
// once, its countdown, the wrong-code warning, a match added from either
// side, the entry's own checks before anything reaches the engine, the run
// that goes with the entry, the page's two tabs, and their pictures.
#include <gtest/gtest.h>

#include <deque>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "app/contacts/pair_code_runs.h"
#include "core/util/encoding.h"
#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "screens/identity/add_contacts_page.h"
#include "screens/identity/pair_code_screen.h"
#include "screens/identity/pair_views.h"
#include "support/event_loop.h"
#include "widgets/kit/code_field.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/page_heads.h"
#include "widgets/motion/frame_clock.h"
#include "page_pictures.h"

namespace zenfa {
namespace {

using test::runTask;

// The engine and database side of pairing, as the test scripts it.
struct Engine {
    std::deque<std::string> steps{"wait 0"};  // the last one repeats
    PairAdded addAnswer{"Added amber-river-stone", true};
    std::vector<std::string> calls;

    PairHooks hooks() {
        PairHooks h;
        h.invite = [this]() -> QCoro::Task<std::optional<PairMine>> {
            calls.push_back("invite");
            co_return PairMine{Bytes{'A'}, std::nullopt};
        };
        h.share = [this](Bytes) -> QCoro::Task<std::string> {
            calls.push_back("share");
            co_return std::string("ok 7 12 345 678");
        };
        h.join = [this](std::string digits, Bytes) -> QCoro::Task<std::string> {
            calls.push_back("join " + digits);
            co_return std::string("ok 9");
        };
        h.step = [this](std::int64_t) -> QCoro::Task<std::string> {
            std::string answer = steps.front();
            if (steps.size() > 1) steps.pop_front();
            co_return answer;
        };
        h.close = [this](std::int64_t handle) -> QCoro::Task<void> {
            calls.push_back("close " + std::to_string(handle));
            co_return;
        };
        h.peerOf = [](Bytes) -> QCoro::Task<std::optional<PairPeer>> {
            co_return PairPeer{"zenfa://share?v=4&i=QkJC", "amber-river-stone", std::nullopt};
        };
        h.hold = [](PairMine, PairPeer) -> QCoro::Task<void> { co_return; };
        h.add = [this](PairPeer, PairMine, bool) -> QCoro::Task<PairAdded> { co_return PairAdded(addAnswer); };
        h.drop = [](PairMine) -> QCoro::Task<void> { co_return; };
        return h;
    }
    static std::string found() { return "done " + toBase64(Bytes{'B'}); }
};

class PairScreens : public ::testing::Test {
protected:
    PairScreens() {
        motion::setMotionStill(true);
        motion::FrameClock::instance().forgetPendingFrame();
    }
    ~PairScreens() override {
        // Cancelled runs wake once more on the clock and end their loops.
        codes.drop(box);
        settle();
        clock.advance(PairRun::kEvery * 2);
        settle();
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    PairCodePanel::Sources sources() {
        PairCodePanel::Sources s;
        s.codes = &codes;
        s.box = [this] { return box; };
        s.ports.hooks = [this] { return engine.hooks(); };
        return s;
    }
    template <class W>
    std::unique_ptr<W> shown(std::unique_ptr<W> w, int width = 400, int height = 560) {
        w->resize(width, height);
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        settle();
        return w;
    }
    std::unique_ptr<PairCodePanel> panel() {
        return shown(std::make_unique<PairCodePanel>(sources(), false, [this](const std::string& said) {
            added.push_back(said);
        }));
    }
    std::unique_ptr<PairJoin> entry() {
        return shown(std::make_unique<PairJoin>([this] { return PairRun::join(engine.hooks()); }, PairPorts{},
                                                [this](const std::string& said) { added.push_back(said); }));
    }
    // Lets the replaced faces go and lays out again.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static void click(QWidget* in, const char* name) {
        auto* target = in->findChild<QWidget*>(name);
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    // Pastes as the user would, so that the field's filter sees it.
    static void paste(kit::CodeField* field, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field->editor(), Qt::Key_V, Qt::ControlModifier);
    }
    static QString say(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
    int count(const std::string& call) const {
        return int(std::count(engine.calls.begin(), engine.calls.end(), call));
    }

    TestClock clock{1'800'000'000'000};
    ScopedClock scoped{clock};
    Engine engine;
    PairCodes codes;
    std::string box = "00000000000000000000000000000001";
    std::vector<std::string> added;
};

TEST_F(PairScreens, TheCodeOutlivesThePanelCountsDownAndItsBurnIsShownOnce) {
    auto first = panel();
    EXPECT_EQ(first->faceKey(), "idle");
    click(first.get(), "pairMake");
    PairRun* run = codes.of(box);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(first->faceKey(), "live");
    EXPECT_EQ(first->countdownText(), "Burns in 10:00");
    first.reset();

    // Opened again, the same code with the time it has left.
    struct Tick {
        std::int64_t ms;
        const char* shown;
    } ticks[] = {{539'000, "Burns in 1:01"}, {60'800, "Burns in 0:01"}};
    auto again = panel();
    EXPECT_EQ(again->run(), run);
    EXPECT_EQ(again->findChild<kit::PressScale*>("pairDigits")->label(), "12 345 678");
    for (const Tick& t : ticks) {
        clock.advance(Millis{t.ms});
        EXPECT_EQ(again->countdownText(), t.shown);
    }
    clock.advance(Millis{200});  // it burns
    EXPECT_EQ(again->faceKey(), "idle");
    EXPECT_EQ(again->statusText(), say(l10n().pairCodePanelBurned()));
    again.reset();
    // Its end was shown: the next opening starts plain.
    auto after = panel();
    EXPECT_EQ(codes.of(box), nullptr);
    EXPECT_EQ(after->statusText(), "");
    EXPECT_EQ(count("close 7"), 1);
}

TEST_F(PairScreens, EachContainerKeepsItsOwnCodeAndAllGoAtTheEnd) {
    for (const char* container : {"live", "vault"}) {
        box = container;
        auto p = panel();
        click(p.get(), "pairMake");
    }
    ASSERT_NE(codes.of("live"), nullptr);
    ASSERT_NE(codes.of("vault"), nullptr);
    EXPECT_NE(codes.of("live"), codes.of("vault"));
    box = "live";
    EXPECT_EQ(panel()->run(), codes.of("live")) << "the shown container's code";
    codes.dropAll();  // as the program quits
    EXPECT_EQ(codes.of("live"), nullptr);
    EXPECT_EQ(count("close 7"), 2) << "both engine jobs closed";
}

TEST_F(PairScreens, AWrongCodeWarnsOnceAndAMatchIsAddedFromThePanel) {
    engine.steps = {"wait 0", "wait 1", "wait 1", Engine::found()};
    auto p = panel();
    auto beneath = panel();  // the add-contacts card's panel under the page's
    click(p.get(), "pairMake");
    const int before = kit::hapticCount();
    clock.advance(PairRun::kEvery);
    clock.advance(PairRun::kEvery);
    EXPECT_EQ(p->statusText(), say(l10n().pairCodePanelWrongTyped()));
    EXPECT_EQ(kit::hapticCount() - before, 1) << "one tap for one more wrong code";
    const int seen = kit::hapticCount();
    clock.advance(PairRun::kEvery);
    settle();
    ASSERT_EQ(p->faceKey(), "matched");
    EXPECT_EQ(kit::hapticCount() - seen, 1) << "one tap for the match";
    EXPECT_EQ(beneath->faceKey(), "matched");
    click(p.get(), "pairAdd");
    EXPECT_EQ(added, (std::vector<std::string>{"Added amber-river-stone"})) << "told once";
    EXPECT_EQ(codes.of(box), nullptr) << "an added code is let go";
    EXPECT_EQ(p->faceKey(), "idle");
}

TEST_F(PairScreens, TheEntryChecksTheCodeBeforeTheEngineHearsIt) {
    auto e = entry();
    kit::CodeField* field = e->field();
    struct Typed {
        QString keys;
        QString shown;
        QString line;
    } cases[] = {
        {"123456", "12 345 6", say(DeskWords(l10n()).pairCodeOldCodeShown())},
        {"1234a5", "12 345", say(l10n().pairCodeEightDigits())},
        {QString::fromUtf8("\u0661\u0662-\u0663\u0664\u0665\u0666\u0667\u0668\u0669"), "12 345 678", {}},
    };
    for (const Typed& t : cases) {
        field->setText({});
        paste(field, t.keys);
        EXPECT_EQ(field->text(), t.shown) << t.keys.toStdString();
        if (t.line.isEmpty()) continue;
        const int before = kit::hapticCount();
        QTest::keyClick(field->editor(), Qt::Key_Return);
        settle();
        EXPECT_EQ(e->statusText(), t.line);
        EXPECT_TRUE(field->warned());
        EXPECT_EQ(kit::hapticCount() - before, 1);
        QTest::keyClicks(field->editor(), "1");
        EXPECT_EQ(e->statusText(), "") << "typing clears the line";
    }
    EXPECT_EQ(count("invite"), 0) << "nothing went to the engine";

    engine.steps = {"look"};
    click(e.get(), "pairJoinAdd");
    EXPECT_EQ(count("join 12345678"), 1);
    EXPECT_TRUE(e->busy());
    EXPECT_FALSE(e->field()->isEnabled());
    EXPECT_EQ(e->statusText(), say(l10n().myZenfaLooking()));
    click(e.get(), "pairJoinAdd");
    EXPECT_EQ(count("join 12345678"), 1) << "a second tap while looking does nothing";
    e.reset();
    EXPECT_EQ(count("close 9"), 1) << "the run goes with the view";
}

TEST_F(PairScreens, AMatchRefusedOnTheEntryEmptiesItAndOneAddedCallsBackOnce) {
    for (bool refuse : {true, false}) {
        engine.steps = {Engine::found()};
        added.clear();
        auto e = entry();
        e->field()->setText("12345678");
        click(e.get(), "pairJoinAdd");
        clock.advance(PairRun::kEvery);
        settle();
        ASSERT_EQ(e->faceKey(), "matched");
        click(e.get(), refuse ? "pairNotThem" : "pairAdd");
        if (refuse) {
            EXPECT_EQ(e->faceKey(), "entry");
            EXPECT_EQ(e->statusText(), say(l10n().pairCodeNotAdded()));
            EXPECT_EQ(e->field()->text(), "");
            EXPECT_TRUE(added.empty());
        } else {
            EXPECT_EQ(added, (std::vector<std::string>{"Added amber-river-stone"}));
        }
    }
}

TEST_F(PairScreens, ThePageOpensOnItsTabAndKeepsTheShownCodeAcrossTabs) {
    int closes = 0;
    auto page = shown(std::make_unique<PairCodeScreen>(PairCodeScreen::Sources{sources()}, true, [&] { ++closes; }));
    ASSERT_NE(page->entry(), nullptr);
    EXPECT_EQ(page->panel(), nullptr);
    auto* showTab = page->tabs()->pills()[0];
    QTest::mouseClick(showTab, Qt::LeftButton, {}, showTab->rect().center());
    settle();
    EXPECT_TRUE(page->sharing());
    ASSERT_NE(page->panel(), nullptr);
    click(page->panel(), "pairMake");
    PairRun* run = codes.of(box);
    page->setSharing(false);
    settle();
    EXPECT_EQ(page->entry()->field()->text(), "") << "the entry starts empty";
    page->setSharing(true);
    settle();
    EXPECT_EQ(page->panel()->run(), run);
    EXPECT_EQ(page->panel()->faceKey(), "live");

    // An added pairing closes the page from the entry side too.
    engine.steps = {Engine::found()};
    page->setSharing(false);
    settle();
    page->entry()->field()->setText("87654321");
    click(page->entry(), "pairJoinAdd");
    clock.advance(PairRun::kEvery);
    settle();
    click(page->entry(), "pairAdd");
    EXPECT_EQ(closes, 1);
    settle();
    EXPECT_EQ(closes, 1) << "once";
}

TEST_F(PairScreens, TheAddContactsCardHoldsThePanelAndLeadsToTheEntry) {
    int opened = 0;
    MyZenfaScreen::Sources s;
    s.id = [] { return std::string("amber-river-stone"); };
    s.link = [] { return std::string(); };
    s.handle = [] { return std::optional<std::string>(); };
    s.pairPanel = [this] { return new PairCodePanel(sources(), true); };
    s.openPairCode = [&] { ++opened; };
    auto page = shown(std::make_unique<MyZenfaScreen>(s, [] {}), 420, 1100);
    page->toggle(MyZenfaScreen::Way::here);
    settle();
    auto* inlinePanel = dynamic_cast<PairCodePanel*>(page->findChild<QWidget*>("pairCodePanel"));
    ASSERT_NE(inlinePanel, nullptr);
    const auto texts = page->findChildren<QWidget*>();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](QWidget* w) {
                                auto* t = dynamic_cast<kit::KitText*>(w);
                                return t && t->text() == say(l10n().pairCodePanelReadEightDigitsOut());
                            }),
              0)
        << "the inline form leaves out the explanation";
    click(inlinePanel, "pairMake");
    EXPECT_EQ(inlinePanel->faceKey(), "live");
    click(page.get(), "wayPairCode");
    EXPECT_EQ(opened, 1);
}

TEST_F(PairScreens, ThePagesInBothPalettes) {
    test::expectPageInBothPalettes(
        [this]() -> std::unique_ptr<QWidget> {
            codes.drop(box);
            auto page = shown(std::make_unique<PairCodeScreen>(PairCodeScreen::Sources{sources()}, false, [] {}));
            click(page->panel(), "pairMake");
            return page;
        },
        "pair-code-live");
    test::expectPageInBothPalettes(
        [this]() -> std::unique_ptr<QWidget> {
            auto page = shown(std::make_unique<PairCodeScreen>(PairCodeScreen::Sources{sources()}, true, [] {}));
            QTest::keyClicks(page->entry()->field()->editor(), "123456");
            QTest::keyClick(page->entry()->field()->editor(), Qt::Key_Return);
            settle();
            return page;
        },
        "pair-code-entry-warned");
    // Inside the add-contacts card, the inline form with its ghost button.
    test::expectPageInBothPalettes(
        [this]() -> std::unique_ptr<QWidget> {
            codes.drop(box);
            settle();
            MyZenfaScreen::Sources s;
            s.id = [] { return std::string("amber-river-stone"); };
            s.link = [] { return std::string("zenfa://share?id=amber-river-stone&v=2"); };
            s.handle = [] { return std::optional<std::string>(); };
            s.pairPanel = [this] { return new PairCodePanel(sources(), true); };
            s.openPairCode = [] {};
            auto page = shown(std::make_unique<MyZenfaScreen>(s, [] {}), 420, 1000);
            page->toggle(MyZenfaScreen::Way::here);
            settle();
            return page;
        },
        "pair-code-in-card");
}

}  // namespace
}  // namespace zenfa
