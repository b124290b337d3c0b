// The root view and its gates: which screen each state shows, the splash
// hold on the test clock, the lock gate's link notices, and a boot against a
// broken engine that ends on the failure page.
#include "screens/root/root_gates.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "app/engine/vesk_engine.h"
#include "app/lock/lock_fixture.h"
#include "app/lock/vesk_container.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "l10n/desktop_flag.h"
#include "app/session/session.h"
#include "app/state/app_state_notif.h"
#include "screens/root/root_notif.h"
#include "screens/root/root_pages.h"
#include "screens/root/root_start.h"
#include "app/state/app_state_start.h"
#include "core/runtime/channels.h"
#include "screens/root/vesk_app.h"
#include "support/event_loop.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;

TEST(GateScreen, EachStateShowsItsScreen) {
    struct Case {
        const char* name;
        bool ready, hold, error, onboarded, moved, movedRead, decoy;
        GateScreen screen;
    };
    const Case cases[] = {
        {"failure wins over the splash hold", true, true, true, true, false, false, false, GateScreen::failed},
        {"booting", false, false, false, true, false, false, false, GateScreen::splash},
        {"ready but held", true, true, false, true, false, false, false, GateScreen::splash},
        {"moved away", true, false, false, true, true, false, false, GateScreen::moved},
        {"moved, reading on", true, false, false, true, true, true, false, GateScreen::shell},
        {"moved, in the decoy", true, false, false, true, true, false, true, GateScreen::shell},
        {"first run", true, false, false, false, false, false, false, GateScreen::onboarding},
        {"home", true, false, false, true, false, false, false, GateScreen::shell},
    };
    for (const Case& c : cases) {
        AppState state;
        state.ready = c.ready;
        if (c.error) state.bootError = "error: engine";
        state.onboardingDone = c.onboarded;
        state.moved = c.moved;
        state.movedRead = c.movedRead;
        state.decoyView = c.decoy;
        EXPECT_EQ(gateScreenFor(state, c.hold), c.screen) << c.name;
    }
}

class GatesTest : public ::testing::Test {
protected:
    GatesTest() : scoped(clock) {
        OnboardingGate::resetSplashForTests();
        setDocumentsFolder(f.docs);
        setDesktopFlag(false);  // a phone in the back: the boot waits for the window
    }
    ~GatesTest() override {
        rootScreens() = {};
        setDocumentsFolder({});
    }
    test::LockFixture f;
    TestClock clock;
    ScopedClock scoped;
};

TEST_F(GatesTest, TheSplashStaysTwoAndAHalfSecondsAfterTheGateStarted) {
    AppState state;  // not in front and not the computer: the boot waits
    OnboardingGate gate(state);
    EXPECT_EQ(gate.shown(), GateScreen::splash);
    EXPECT_TRUE(state.frontWaiting);

    state.ready = true;
    state.onboardingDone = true;
    state.notifyListeners();
    clock.advance(2499ms);
    EXPECT_EQ(gate.shown(), GateScreen::splash);
    clock.advance(1ms);
    ASSERT_EQ(gate.shown(), GateScreen::shell);
    auto* shell = qobject_cast<RootShell*>(gate.shownChild());
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->showsHome());
    EXPECT_EQ(shell->shownChild()->objectName(), "home");

    // A gate built again later holds no new splash.
    OnboardingGate later(state);
    EXPECT_EQ(later.shown(), GateScreen::shell);
}

TEST_F(GatesTest, AChangeOfScreenFadesTheOldPictureOutAndStillMotionSwapsAtOnce) {
    auto coverOf = [](QWidget& gate) { return gate.findChild<QWidget*>("switchCover", Qt::FindDirectChildrenOnly); };
    for (const bool still : {false, true}) {
        OnboardingGate::resetSplashForTests();
        motion::setMotionStill(still);
        AppState state;
        OnboardingGate gate(state);
        gate.resize(360, 640);
        gate.show();
        state.ready = true;
        state.onboardingDone = false;
        state.notifyListeners();
        clock.advance(2500ms);
        ASSERT_EQ(gate.shown(), GateScreen::onboarding);
        QWidget* cover = coverOf(gate);
        if (still) {
            EXPECT_EQ(cover, nullptr);
            continue;
        }
        ASSERT_NE(cover, nullptr);
        EXPECT_EQ(cover->geometry(), gate.rect());
        // The cover lies over the new screen and takes no pointers.
        EXPECT_TRUE(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(gate.children().last(), cover) << "on top of the new screen";
        clock.advance(500ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(coverOf(gate), nullptr) << "the cover goes when the switch has run";
    }
    motion::setMotionStill(false);
}

TEST(GateSwitch, TheOldScreenLeavesBeforeTheNewOneComesAndHomeLiesReadyBeneath) {
    struct Case {
        GateSwitch kind;
        double t, out, in;
    };
    const Case cases[] = {
        {GateSwitch::screens, 0, 1, 0},   {GateSwitch::screens, 0.35, 0, 0}, {GateSwitch::screens, 1, 0, 1},
        {GateSwitch::intoHome, 0, 1, 1},  {GateSwitch::intoHome, 1, 0, 1},   {GateSwitch::link, 0.5, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        const GateFrame f = gateFrame(c.kind, c.t);
        EXPECT_NEAR(f.outOpacity, c.out, 1e-9) << int(c.kind) << " at " << c.t;
        EXPECT_NEAR(f.inOpacity, c.in, 1e-9) << int(c.kind) << " at " << c.t;
    }
}

TEST_F(GatesTest, TheFailurePageOffersTheReopenHintOnlyForAStuckKeyStore) {
    for (const bool stuck : {false, true}) {
        AppState state;
        OnboardingGate gate(state);
        state.bootError = "KeyStoreStuck: no answer in 45 s";
        state.keyStoreStuck = stuck;
        state.notifyListeners();
        ASSERT_EQ(gate.shown(), GateScreen::failed);
        auto* page = qobject_cast<BootFailedPage*>(gate.shownChild());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->offersReopen(), stuck);
        EXPECT_EQ(page->error(), "KeyStoreStuck: no answer in 45 s");
    }
}

TEST_F(GatesTest, TheRootShellShowsTheBootLineThenAFreshHomeForEachSession) {
    AppState state;
    state.onboardingDone = false;
    RootShell shell(state);
    auto* line = qobject_cast<CentredLinePage*>(shell.shownChild());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->line(), "Setting up your identity...");
    state.onboardingDone = true;
    state.notifyListeners();
    EXPECT_EQ(line->line(), "Booting...");

    int made = 0;
    rootScreens().home = [&](QWidget* parent) {
        ++made;
        return new QWidget(parent);
    };
    state.ready = true;
    state.notifyListeners();
    state.notifyListeners();
    EXPECT_EQ(made, 1);
    ++state.sessionEpoch;
    state.notifyListeners();
    EXPECT_EQ(made, 2);
}

TEST_F(GatesTest, TheLinkGateShowsTheLinkNoticesInsteadOfTheProgram) {
    AppState state;
    bool unlinked = false, checking = false;
    rootScreens().deviceUnlinked = [&] { return unlinked; };
    rootScreens().linkChecking = [&] { return checking; };
    QWidget* layerChild = nullptr;
    rootScreens().lockLayer = [&](QWidget* child, QWidget* parent) {
        layerChild = child;
        auto* layer = new QWidget(parent);
        child->setParent(layer);
        return layer;
    };
    auto* program = new QWidget;
    LinkGate gate(state, program);
    gate.show();
    EXPECT_EQ(layerChild, program);
    EXPECT_EQ(gate.shown(), LinkGateScreen::app);

    checking = true;
    state.notifyListeners();
    EXPECT_EQ(gate.shown(), LinkGateScreen::checking);
    unlinked = true;
    state.notifyListeners();
    EXPECT_EQ(gate.shown(), LinkGateScreen::unlinked);
    EXPECT_FALSE(program->isVisibleTo(&gate));
    unlinked = checking = false;
    state.notifyListeners();
    EXPECT_EQ(gate.shown(), LinkGateScreen::app);
    EXPECT_TRUE(program->isVisibleTo(&gate));
}

TEST(RootView, RenewingTheNavigatorDropsEveryRouteAboveHome) {
    AppState state;
    VeskApp app(state);
    NavStack* stack = rootNavigator();
    ASSERT_NE(stack, nullptr);
    stack->push(std::make_shared<Route>(Route::Kind::page, new QWidget));
    EXPECT_EQ(stack->routes().size(), 2u);
    app.renewRootNavigator();
    ASSERT_NE(rootNavigator(), nullptr);
    EXPECT_EQ(rootNavigator()->routes().size(), 1u);
    EXPECT_EQ(app.navRevision(), 1);
}

TEST(RootView, AGroupOpenBelowIsReturnedToNotPushedAgain) {
    AppState state;
    VeskApp app(state);
    notifLookups().groupExists = [](std::string) -> QCoro::Task<bool> { co_return true; };
    NavStack* stack = rootNavigator();
    openChatFor("group:g1");
    ASSERT_TRUE(test::spinUntil([&] { return stack->routes().size() == 2; }));
    stack->push(std::make_shared<Route>(Route::Kind::page, new QWidget));
    openChatFor("group:g1");
    ASSERT_TRUE(test::spinUntil([&] { return stack->routes().size() == 2; }));
    EXPECT_EQ(pageTag(stack->current()->content()), "group:g1");
    openChatList();
    EXPECT_EQ(stack->routes().size(), 1u);
    notifLookups() = {};
}

TEST(RootView, ABootAgainstABrokenEngineEndsOnTheFailurePage) {
    test::LockFixture f;
    f.keys->write("bridge_mode", "direct");
    setDocumentsFolder(f.docs);
    setDesktopFlag(true);  // the computer boots at once
    AppState state;
    std::unique_ptr<VeskEngine> broken;
    state.boot().steps().engine = [&]() -> VeskEngine& {
        broken = std::make_unique<VeskEngine>(f.root.file("libvesk.so"));
        return *broken;
    };
    VeskApp app(state);
    app.show();
    ASSERT_TRUE(test::spinUntil([&] { return state.bootError.has_value(); }, 30s));
    OnboardingGate* gate = app.onboardingGate();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->shown(), GateScreen::failed);
    EXPECT_FALSE(state.booting);
    EXPECT_FALSE(state.ready);
    setDocumentsFolder({});
    setDesktopFlag(false);
}

// The program's own start: the one state, the root view, the boot it asks
// for, the timers and the job channel; Tor is answered by the test.
TEST(ProgramStart, StartsToTheRootViewAndBootsWithItsTimersRunning) {
    test::LockFixture f;
    f.keys->write("bridge_mode", "direct");
    test::LockFixture::put(f.temp + "/vn_left.wav", "pcm");
    setEverydayDb(nullptr);
    AppState& state = appState();
    state.boot().steps().startEngineIn = [](std::string) -> QCoro::Task<std::string> {
        co_return std::string("error: no tor in tests");
    };
    RootStart start;
    start.app.folders = {f.docs, f.support, f.temp};
    VeskApp* window = nullptr;
    [](RootStart s, VeskApp*& w) -> QCoro::Task<> {
        auto opening = bootApp(std::move(s));
        w = co_await std::move(opening);
    }(std::move(start), window);
    ASSERT_TRUE(test::spinUntil([&] { return window != nullptr; }, 30s));
    std::unique_ptr<VeskApp> owned(window);
    EXPECT_EQ(window, liveRoot());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(test::spinUntil([&] { return state.ready && state.signalReady.isCompleted(); }, 60s))
        << state.bootError.value_or("");
    EXPECT_TRUE(state.boot().timersRunning());
    EXPECT_FALSE(test::LockFixture::there(f.temp + "/vn_left.wav"));
    EXPECT_TRUE(ChannelRegistry::instance().invoke("vesk/job", "drain", Json("x")).is_null());
    // Past the splash hold the first run shows onboarding.
    ASSERT_TRUE(test::spinUntil([&] { return window->onboardingGate()->shown() == GateScreen::onboarding; }, 10s));
    state.wipeBegun = true;  // the timers of the leaked state stand still from here
    setDesktopFlag(false);
    setEverydayDb(nullptr);
    setDocumentsFolder({});
}

}  // namespace
}  // namespace zenfa
