// The first-run flow: a new user goes from the welcome step to the home
// screen by keyboard alone and by mouse, the step bar follows the moves, the
// route choice is stored, and every step is drawn in both palettes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "support/qr_read.h"

#include "app/lock/lock_fixture.h"
#include "app/state/app_state.h"
#include "l10n/desktop_flag.h"
#include "screens/identity/add_contacts_page.h"
#include "screens/identity/handle_screen.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/root/root_gates.h"
#include "support/event_loop.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/handle_field.h"
#include "widgets/kit/kit_text.h"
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
