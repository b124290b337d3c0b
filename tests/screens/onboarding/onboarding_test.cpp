// The first-run flow: a new user goes from the welcome step to the home
// screen by keyboard alone and by mouse, the step bar follows the moves, the
// route choice is stored, and every step is drawn in both palettes.
#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "support/qr_read.h"

#include "core/runtime/clock.h"

#include "app/lock/lock_fixture.h"
#include "app/session/completer.h"
#include "app/state/app_state.h"
#include "l10n/app_locale.h"
#include "l10n/desktop_flag.h"
#include "screens/identity/add_contacts_page.h"
#include "screens/identity/handle_screen.h"
#include "screens/onboarding/onboarding_parts.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/root/root_gates.h"
#include "support/event_loop.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/face_swap.h"
#include "widgets/kit/handle_field.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/language_sheet.h"
#include "widgets/kit/qr_code.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {

const std::string kLink =
    "zenfa://share?id=amber-river-stone&onion=abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx&v=3"
    "&fc=Zmlyc3QtY29udGFjdC1rZXktb2YtdGhlLXRlc3Q";

// A flow over a real state and key store; the identity, the link and the
// page stack are the test's.
class Flow : public ::testing::Test {
protected:
    // Moves the test clock by `ms` in frames of 16 ms, then lets the events run.
    static void runFrames(TestClock& clock, int ms) {
        for (int t = 0; t < ms; t += 16) clock.advance(Millis{16});
        QCoreApplication::processEvents();
    }
    Flow() {
        OnboardingGate::resetSplashForTests();
        setDesktopFlag(true);
        ops = onboardingOpsFor(state);
        ops.desk = true;
        ops.sessionId = [this] { return id; };
        ops.inviteLink = [this] { return link; };
        ops.myHandle = [] { return std::optional<std::string>(); };
        ops.regenerateIdentity = [this]() -> QCoro::Task<void> {
            ++regenerations;
            id = "quiet-maple-lantern";
            co_return;
        };
        ops.setSendMode = [this](std::string mode) -> QCoro::Task<void> {
            if (failMode) throw std::runtime_error("no switch");
            modes.push_back(mode);
            co_return;
        };
        ops.openPage = [this](QWidget* page, std::function<void()> closed) {
            opened = page;
            page->resize(420, 900);
            page->setAttribute(Qt::WA_DontShowOnScreen);
            page->show();
            page->activateWindow();
            QApplication::setActiveWindow(page);
            QObject::connect(page, &QObject::destroyed, [closed] { closed(); });
        };
    }
    ~Flow() override {
        if (languageSetting() != "system") QCoro::waitFor(setAppLocale("system"));
        rootScreens() = {};
        motion::setMotionStill(false);
        VeskColors::setLight(false);
        setDesktopFlag(false);
        while (claimInFlight()) ClaimsInFlight::shared().add(-1);
    }

    std::unique_ptr<OnboardingScreen> screen(int w = 420, int h = 820) {
        auto s = std::make_unique<OnboardingScreen>(ops, [this] { ++done; });
        s->resize(w, h);
        s->setAttribute(Qt::WA_DontShowOnScreen);
        s->show();
        s->activateWindow();
        QApplication::setActiveWindow(s.get());
        QCoreApplication::processEvents();
        return s;
    }
    static void pressEnter() {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    static QString stepName(const OnboardingScreen& s) { return s.stepView() ? s.stepView()->objectName() : "none"; }
    template <typename T = QWidget>
    static T* find(QWidget* in, const char* name) {
        return dynamic_cast<T*>(in->findChild<QWidget*>(name));
    }

    test::LockFixture f;
    AppState state;
    OnboardingOps ops;
    std::string id = "amber-river-stone";
    std::string link = kLink;
    std::vector<std::string> modes;
    bool failMode = false;
    int regenerations = 0, done = 0;
    QPointer<QWidget> opened;
};

TEST_F(Flow, TheKeyboardAloneTakesANewUserThroughEveryStepToTheHome) {
    motion::setMotionStill(true);
    int homes = 0;
    rootScreens().onboarding = [this](QWidget* parent) { return makeOnboarding(parent, ops); };
    rootScreens().home = [&](QWidget* parent) {
        ++homes;
        return new QWidget(parent);
    };
    state.ready = true;
    state.onboardingDone = false;
    OnboardingGate gate(state);
    gate.resize(420, 820);
    gate.setAttribute(Qt::WA_DontShowOnScreen);
    gate.show();
    QApplication::setActiveWindow(&gate);
    ASSERT_EQ(gate.shown(), GateScreen::onboarding);
    auto* flow = qobject_cast<OnboardingScreen*>(gate.shownChild());
    ASSERT_NE(flow, nullptr);
    QCoreApplication::processEvents();

    const std::vector<QString> road{"step-welcome", "step-identity", "step-name", "step-route", "step-desk",
                                    "step-invite"};
    for (std::size_t i = 0; i < road.size(); ++i) {
        ASSERT_EQ(stepName(*flow), road[i]);
        EXPECT_EQ(flow->counterText(), QString("%1 / 06").arg(i + 1, 2, 10, QChar('0')));
        if (i + 1 < road.size()) {
            pressEnter();
            ASSERT_TRUE(test::spinUntil([&] { return stepName(*flow) == road[i + 1]; })) << i;
        }
    }
    // Using the name stored its face; the route was stored as it was offered.
    EXPECT_EQ(f.keys->read("my_avatar"), std::to_string(kit::autoFace("amber-river-stone")));
    EXPECT_EQ(modes, std::vector<std::string>{"private"});

    // Inviting on the computer opens the page with every way; its code reads as the link.
    pressEnter();
    ASSERT_TRUE(opened);
    auto* page = dynamic_cast<MyZenfaScreen*>(opened.data());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownLink(), kLink);
    EXPECT_EQ(test::readQrOf(page->qr()), kLink);
    EXPECT_EQ(gate.shown(), GateScreen::onboarding);
    // The first way offers a pair code as well.
    page->toggle(MyZenfaScreen::Way::here);
    EXPECT_NE(page->findChild<QWidget*>("pairCodePanel"), nullptr);

    // Leaving the page by keyboard finishes onboarding and the home shows.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && (focus == page || page->isAncestorOf(focus))) << "the page takes the keyboard";
    QTest::keyClick(focus, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !opened;
    })) << "Escape closes the page";
    ASSERT_TRUE(test::spinUntil([&] { return state.onboardingDone; }));
    ASSERT_TRUE(test::spinUntil([&] { return gate.shown() == GateScreen::shell; }));
    EXPECT_EQ(f.keys->read("onboarding_done"), "true");
    EXPECT_TRUE(state.onboardingDone);
    EXPECT_EQ(homes, 1);
}

TEST_F(Flow, TheMouseTakesTheSameRoadWithTheMovesAnimated) {
    auto s = screen();
    const std::vector<const char*> taps{"welcomeBegin", "identityUse", "nameAction", "routeContinue", "deskGotIt"};
    for (const char* name : taps) {
        QWidget* control = find(s.get(), name);
        ASSERT_NE(control, nullptr) << name;
        const int before = s->target();
        QTest::mouseClick(control, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return s->target() == before + 1; })) << name;
        EXPECT_EQ(s->counterText(), QString("%1 / 06").arg(before + 2, 2, 10, QChar('0'))) << "the counter follows the target";
        ASSERT_TRUE(test::spinUntil([&] { return s->at() == before + 1 && !s->settling(); })) << name;
    }
    ASSERT_EQ(stepName(*s), "step-invite");
    QTest::mouseClick(find(s.get(), "inviteNotNow"), Qt::LeftButton);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(opened) << "not now opens nothing";
}

TEST_F(Flow, TheBarHidesOnTheWelcomeAndGoesBackOnlyWhenNoClaimRuns) {
    motion::setMotionStill(true);
    auto s = screen();
    EXPECT_EQ(s->counterText(), "01 / 06");
    auto* back = find(s.get(), "onboardingBack");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isVisible());
    QTest::keyClick(s.get(), Qt::Key_Escape);  // the first step does not go back
    EXPECT_EQ(s->at(), 0);

    s->next();
    EXPECT_EQ(s->counterText(), "02 / 06");
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(kit::StepTrack::fillOf(0, s->position()), 1.0);
    EXPECT_EQ(kit::StepTrack::fillOf(1, s->position()), 1.0);
    EXPECT_EQ(kit::StepTrack::fillOf(2, s->position()), 0.0);

    s->go(2);
    ClaimsInFlight::shared().add(1);
    QTest::keyClick(s.get(), Qt::Key_Escape);
    EXPECT_EQ(s->at(), 2) << "a claim in flight holds the user on the step";
    ClaimsInFlight::shared().add(-1);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(s->at(), 1);
    EXPECT_TRUE(s->wasLeft(OnboardStep::name));

    for (int wrong : {-1, 6, 40}) {
        s->go(wrong);
        EXPECT_EQ(s->at(), 1);
        EXPECT_EQ(s->target(), 1);
    }
}

TEST_F(Flow, ASecondMoveTakesOverTheFirst) {
    auto s = screen();
    s->go(2);
    s->go(3);
    EXPECT_EQ(s->target(), 3);
    EXPECT_EQ(s->counterText(), "04 / 06");
    ASSERT_TRUE(test::spinUntil([&] { return s->at() == 3 && !s->settling(); }));
    EXPECT_EQ(stepName(*s), "step-route");
}

TEST_F(Flow, TryAnotherShowsTheNewWordsAndHidesWhileAClaimRuns) {
    motion::setMotionStill(true);
    auto s = screen();
    s->next();
    auto* another = find(s.get(), "identityTryAnother");
    ASSERT_NE(another, nullptr);
    QTest::mouseClick(another, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] {
        auto* words = find(s.get(), "identityWords");
        return words && words->accessibleName() == "quiet maple lantern";
    }));
    EXPECT_EQ(regenerations, 1);

    ClaimsInFlight::shared().add(1);
    ASSERT_TRUE(test::spinUntil([&] { return find(s.get(), "identityTryAnother") == nullptr; }));
    ClaimsInFlight::shared().add(-1);
    ASSERT_TRUE(test::spinUntil([&] { return find(s.get(), "identityTryAnother") != nullptr; }));

    id.clear();  // no identity yet: three dots, and no face is stored
    s->go(0);
    s->next();
    EXPECT_EQ(find(s.get(), "identityWords")->accessibleName(), "... ... ...");
    QTest::mouseClick(find(s.get(), "identityUse"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return s->at() == 2; }));
    EXPECT_FALSE(f.keys->read("my_avatar"));
}

TEST_F(Flow, WhileANewIdentityIsMadeNeitherActionTakesASecondTap) {
    Completer made;
    ops.regenerateIdentity = [this, &made]() -> QCoro::Task<void> {
        ++regenerations;
        co_await made;
        id = "quiet-maple-lantern";
    };
    auto s = screen();
    s->go(1);
    ASSERT_TRUE(test::spinUntil([&] { return s->at() == 1 && !s->settling(); }));
    QTest::mouseClick(find(s.get(), "identityTryAnother"), Qt::LeftButton);
    QTest::keyClick(find(s.get(), "identityTryAnother"), Qt::Key_Space);
    QTest::mouseClick(find(s.get(), "identityUse"), Qt::LeftButton);
    test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(regenerations, 1) << "one regeneration at a time";
    EXPECT_EQ(s->at(), 1) << "the name is not used while a new one is made";
    EXPECT_EQ(find(s.get(), "identityWords")->accessibleName(), "amber river stone") << "the old words stay meanwhile";
    made.complete();
    ASSERT_TRUE(test::spinUntil([&] {
        auto* words = find(s.get(), "identityWords");
        return words && words->accessibleName() == "quiet maple lantern";
    }));
    QTest::mouseClick(find(s.get(), "identityUse"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return s->at() == 2; }));
    EXPECT_EQ(f.keys->read("my_avatar"), std::to_string(kit::autoFace("quiet-maple-lantern")));
}

TEST_F(Flow, TheRouteStepOffersWhatTheBridgesAllowAndStaysWhenTheModeFails) {
    motion::setMotionStill(true);
    struct Case {
        const char* name;
        bool skipDirect;
        std::string mode;
        std::vector<std::string> routes;
        bool radios;
    };
    const std::vector<Case> cases{
        {"open network", false, "private", {"private", "balanced"}, true},
        {"blocked, private", true, "private", {"private"}, false},
        {"blocked, already fast", true, "balanced", {"private", "balanced"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(onboardingRoutes(c.skipDirect, c.mode == "balanced"), c.routes) << c.name;
        ops.skipDirect = [&] { return c.skipDirect; };
        ops.sendMode = [&] { return c.mode; };
        modes.clear();
        auto s = screen();
        s->go(3);
        auto* priv = find<kit::ChoiceCard>(s.get(), "routeCard-private");
        ASSERT_NE(priv, nullptr) << c.name;
        EXPECT_EQ(bool(priv->spec().action), c.radios) << c.name;
        EXPECT_EQ(find(s.get(), "routeCard-balanced") != nullptr, c.routes.size() == 2) << c.name;
        QTest::mouseClick(find(s.get(), "routeContinue"), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return s->at() == 4; })) << c.name;
        EXPECT_EQ(modes, std::vector<std::string>{c.mode}) << c.name;
    }

    ops.skipDirect = [] { return false; };
    ops.sendMode = [] { return std::string("private"); };
    modes.clear();
    auto s = screen();
    s->go(3);
    QTest::mouseClick(find(s.get(), "routeCard-balanced"), Qt::LeftButton);
    failMode = true;
    QTest::mouseClick(find(s.get(), "routeContinue"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(s->at(), 3) << "a mode that did not change keeps the step";
    failMode = false;
    QTest::mouseClick(find(s.get(), "routeContinue"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return s->at() == 4; }));
    EXPECT_EQ(modes, std::vector<std::string>{"balanced"});
}

TEST_F(Flow, TheNameStepClaimsTheTrimmedLowerCaseHandleOnlyWhenFree) {
    motion::setMotionStill(true);
    std::vector<std::string> asked;
    ops.claimerOps = [&] {
        HandleClaimer::Ops c = onboardingOpsFor(state).claimerOps();
        c.servicesReady = [] { return true; };
        c.check = [&](std::string handle) -> QCoro::Task<std::string> {
            asked.push_back(handle);
            co_return handle == "alice_7" ? "free" : "taken";
        };
        return c;
    };
    auto s = screen();
    s->go(2);
    auto* field = find<kit::HandleField>(s.get(), "nameField");
    auto* action = find<kit::VeskPrimaryButton>(s.get(), "nameAction");
    ASSERT_TRUE(field && action);
    EXPECT_FALSE(find(s.get(), "nameSkip")->isVisible());
    field->setText("ab");
    test::spinUntil([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_TRUE(asked.empty()) << "a text of the wrong shape is not asked about";
    EXPECT_FALSE(find(s.get(), "nameSkip")->isVisible()) << "a two-letter text only skips";
    EXPECT_EQ(action->label(), "Skip for now →");
    field->setText("  Alice_7 ");
    ASSERT_TRUE(test::spinUntil([&] { return find(s.get(), "nameSkip")->isVisible(); }));
    EXPECT_EQ(asked.back(), "alice_7");
    EXPECT_EQ(find<HandleAvailability>(s.get(), "nameAvailability")->lineText(), QString::fromUtf8("✓ Available"));
    EXPECT_EQ(action->label(), "Claim @alice_7 →");
}

TEST_F(Flow, PickingALanguageOnTheWelcomeRedrawsTheFlowInItAtOnce) {
    motion::setMotionStill(true);
    auto s = screen();
    auto* row = find<kit::PressScale>(s.get(), "welcomeLanguage");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->label(), "Language: English");
    EXPECT_EQ(find<kit::PressScale>(s.get(), "welcomeBegin")->label(), "Begin");
    QTest::keyClick(row, Qt::Key_Return);  // the keyboard opens the sheet as well
    auto* german = s->findChild<kit::LanguageSheetRow*>("language-de");
    ASSERT_NE(german, nullptr) << "the language sheet opens over the flow";
    QTest::mouseClick(german, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return currentLanguage() == "de"; }));
    ASSERT_TRUE(test::spinUntil([&] {
        auto* begin = find<kit::PressScale>(s.get(), "welcomeBegin");
        return begin && begin->label() == "Los geht's";
    })) << "the step is drawn again in the new language";
    EXPECT_EQ(find<kit::PressScale>(s.get(), "welcomeLanguage")->label(), "Sprache: Deutsch");
    s->next();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(find<kit::PressScale>(s.get(), "identityUse")->label(), QString::fromUtf8("Diesen Namen nehmen →"));
    EXPECT_EQ(find<kit::PressScale>(s.get(), "onboardingBack")->label(), QString::fromUtf8("Zurück"));
}

// The welcome and identity steps enter on their own timelines: read at a
// moment in the middle and at the end, on the test clock.
TEST_F(Flow, TheFirstTwoStepsEnterPieceByPieceAndShowCompleteWhenComingBack) {
    TestClock clock;
    ScopedClock scope(clock);
    motion::FrameClock::instance().forgetPendingFrame();
    auto s = screen();
    auto run = [&](int ms) { runFrames(clock, ms); };
    using onboard::Timeline;
    auto shown = [&](const char* name) { return Timeline::shownOf(find(s.get(), name)); };

    run(440);  // 40 % of the welcome's 1100 ms
    const double label = shown("welcomeLabel");
    EXPECT_GT(label, 0.5);
    EXPECT_LT(label, 1.0);
    EXPECT_GT(Timeline::shiftOf(find(s.get(), "welcomeLabel")), 0.0);
    EXPECT_GT(shown("welcomeHeadline"), 0.0);
    EXPECT_LT(shown("welcomeHeadline"), label) << "the headline starts later";
    EXPECT_DOUBLE_EQ(shown("welcomeBullet3"), 0.0);
    EXPECT_DOUBLE_EQ(Timeline::shiftOf(find(s.get(), "welcomeBullet3")), 14.0);
    EXPECT_DOUBLE_EQ(Timeline::shownOf(find(s.get(), "welcomeBegin")->parentWidget()), 0.0) << "the footer comes last";
    run(800);
    for (const char* name : {"welcomeLabel", "welcomeHeadline", "welcomeBullet1", "welcomeBullet3", "welcomeLives",
                             "welcomeOpenSource"}) {
        EXPECT_EQ(find(s.get(), name)->graphicsEffect(), nullptr) << name << " rests in place";
        EXPECT_DOUBLE_EQ(shown(name), 1.0) << name;
    }

    // The identity step: its reveal runs 2400 ms from the move.
    s->next();
    run(1000);
    EXPECT_DOUBLE_EQ(shown("identityLabel"), 1.0) << "from 300 ms";
    EXPECT_DOUBLE_EQ(shown("identityItalic"), 0.0) << "from 1300 ms only";
    run(500);
    EXPECT_GT(shown("identityItalic"), 0.0);
    EXPECT_LT(shown("identityItalic"), 1.0);
    EXPECT_LT(shown("identityKeyLine"), shown("identityItalic"));
    EXPECT_DOUBLE_EQ(Timeline::shownOf(find(s.get(), "identityUse")->parentWidget()), 0.0) << "from 1650 ms";
    run(1200);
    EXPECT_DOUBLE_EQ(shown("identityItalic"), 1.0);
    EXPECT_DOUBLE_EQ(shown("identityKeyLine"), 1.0);
    EXPECT_EQ(find(s.get(), "identityUse")->parentWidget()->graphicsEffect(), nullptr);

    // Back to the welcome, already left: complete at once, with motion on.
    s->back();
    run(700);
    ASSERT_EQ(stepName(*s), "step-welcome");
    EXPECT_DOUBLE_EQ(shown("welcomeBullet3"), 1.0);
    EXPECT_EQ(find(s.get(), "welcomeBullet3")->graphicsEffect(), nullptr);
}

TEST_F(Flow, AMoveCrossFadesTheTwoStepsNearlyInPlace) {
    TestClock clock;
    ScopedClock scope(clock);
    motion::FrameClock::instance().forgetPendingFrame();
    auto s = screen();
    auto run = [&](int ms) { runFrames(clock, ms); };
    auto effect = [](QWidget* w) { return dynamic_cast<onboard::RiseEffect*>(w->graphicsEffect()); };
    s->next();
    run(80);  // early: the welcome still shows, the identity not yet
    QWidget* leaving = s->fadingView();
    ASSERT_NE(leaving, nullptr);
    EXPECT_EQ(leaving->objectName(), "step-welcome");
    EXPECT_EQ(stepName(*s), "step-identity");
    ASSERT_TRUE(effect(leaving) && effect(s->stepView()));
    EXPECT_GT(effect(leaving)->shown(), 0.5);
    EXPECT_DOUBLE_EQ(effect(s->stepView())->shown(), 0.0);
    EXPECT_TRUE(s->stepView()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "no taps while moving";
    run(96);  // half way: the welcome is gone, the identity appears, 28 px of drift per page
    EXPECT_DOUBLE_EQ(effect(leaving)->shown(), 0.0);
    EXPECT_GT(effect(s->stepView())->shown(), 0.0);
    EXPECT_NEAR(effect(s->stepView())->across(), 28 * (1 - s->position()), 0.01);
    EXPECT_GT(effect(s->stepView())->across(), 0.0);
    run(400);
    EXPECT_EQ(s->fadingView(), nullptr);
    EXPECT_EQ(s->stepView()->graphicsEffect(), nullptr);
    EXPECT_FALSE(s->stepView()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(Flow, ANewIdentitySwapsTheFaceAndTheWordPillEasesToItsWidth) {
    TestClock clock;
    ScopedClock scope(clock);
    motion::FrameClock::instance().forgetPendingFrame();
    ops.regenerateIdentity = [this]() -> QCoro::Task<void> {
        id = "quiet-maple-lanternlight";
        co_return;
    };
    auto s = screen();
    s->go(1);
    runFrames(clock, 3000);
    auto effectOf = [&](const char* name) {
        QWidget* w = find(s.get(), name);
        return w ? dynamic_cast<kit::ScaleFadeEffect*>(w->graphicsEffect()) : nullptr;
    };
    ASSERT_NE(effectOf("identityFace"), nullptr);
    EXPECT_DOUBLE_EQ(effectOf("identityFace")->opacityNow(), 1.0);
    EXPECT_NEAR(effectOf("identityFace")->scaleNow(), 1.0, 1e-9);
    const int before = find(s.get(), "identityWords")->width();

    QTest::mouseClick(find(s.get(), "identityTryAnother"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Past the old words' leaving, then into the swap.
    for (int i = 0; i < 40 && find(s.get(), "identityOldFace") == nullptr; ++i) runFrames(clock, 16);
    ASSERT_NE(find(s.get(), "identityOldFace"), nullptr);
    runFrames(clock, 160);
    const double in = effectOf("identityFace")->opacityNow(), out = effectOf("identityOldFace")->opacityNow();
    EXPECT_GT(in, 0.0);
    EXPECT_LT(in, 1.0);
    EXPECT_GT(out, 0.0);
    EXPECT_LT(effectOf("identityFace")->scaleNow(), 1.0) << "the new face grows in from 0.8";
    const int midway = find(s.get(), "identityWords")->width();
    EXPECT_GT(midway, before);
    runFrames(clock, 400);
    EXPECT_DOUBLE_EQ(effectOf("identityFace")->opacityNow(), 1.0);
    EXPECT_GT(find(s.get(), "identityWords")->width(), midway) << "the longer words' pill";
}

TEST_F(Flow, TheWordPillShrinksToANarrowColumnAndNeverGrowsPastItsWords) {
    motion::setMotionStill(true);
    id = "lantern-meadowlark-thunderstone";
    std::map<int, int> widths;
    for (int w : {800, 240}) {
        auto s = screen(w);
        s->go(1);
        ASSERT_TRUE(test::spinUntil([&] { return s->at() == 1 && !s->settling(); }));
        QCoreApplication::processEvents();
        widths[w] = find(s.get(), "identityWords")->width();
    }
    EXPECT_LE(widths[240], 240 - 2 * 28) << "inside the column";
    EXPECT_LT(widths[240], widths[800]);
    EXPECT_LT(widths[800], 800 - 2 * 28) << "at its words' width, not the column's";
}

TEST_F(Flow, AComputerStartedToLinkOpensTheLinkingPageOnceAfterTheFirstFrame) {
    motion::setMotionStill(true);
    bool asked = true;
    int links = 0;
    ops.takeLinkNext = [&] { return std::exchange(asked, false); };
    ops.openLink = [&] { ++links; };
    auto s = screen();
    EXPECT_EQ(links, 0) << "not before the first frame";
    ASSERT_TRUE(test::spinUntil([&] { return links == 1; }));
    ASSERT_NE(find(s.get(), "welcomeLink"), nullptr) << "the welcome offers it as well";
    EXPECT_EQ(stepName(*s), "step-welcome");
    auto again = screen();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(links, 1) << "the flag is read once per run";
    ops.desk = false;
    asked = true;
    auto phone = screen();
    test::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(links, 1) << "a phone never links from here";
    EXPECT_EQ(find(phone.get(), "welcomeLink"), nullptr);
}

TEST_F(Flow, WithReducedMotionEveryStepShowsCompleteAtOnce) {
    motion::setMotionStill(true);
    auto s = screen();
    EXPECT_EQ(find(s.get(), "welcomeBullet3")->graphicsEffect(), nullptr);
    s->next();
    EXPECT_FALSE(s->settling()) << "a jump, not a move";
    EXPECT_DOUBLE_EQ(onboard::Timeline::shownOf(find(s.get(), "identityItalic")), 1.0);
    EXPECT_EQ(find(s.get(), "identityUse")->parentWidget()->graphicsEffect(), nullptr);
}

// Every step in both palettes, still, on the computer.
TEST_F(Flow, EveryStepInBothPalettesMatchesItsReference) {
    motion::setMotionStill(true);
    const QString references = test::sourceFolder("tests/screens/onboarding/reference");
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        auto s = screen(420, 820);
        for (int i = 0; i < int(s->steps().size()); ++i) {
            s->go(i);
            QCoreApplication::processEvents();
            QImage shot(s->size(), QImage::Format_ARGB32);
            shot.fill(Qt::transparent);
            s->render(&shot);
            test::expectLooksLikeReference(shot, references,
                                           QString("%1-%2").arg(stepName(*s), light ? "light" : "dark"));
        }
    }
}

}  // namespace
}  // namespace zenfa
