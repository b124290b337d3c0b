// The cover over the app and the gate around it, driven by the lock state
// and the test clock offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/lock/lock_guard.h"
#include "app/lock/lock_state.h"
#include "app/lock/picture_lock.h"
#include "app/lock/within.h"
#include "core/runtime/channels.h"
#include "core/runtime/clock.h"
#include "screens/lock/lock_layer.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {
namespace {

// A lock state whose loaded and locked marks the test sets.
struct HandState {
    LockState state{nullptr, nullptr};
    void set(bool loaded, bool locked) {
        state.loaded = loaded;
        state.enabled = true;
        state.locked = locked;
        emit state.changed();
    }
};

// The app below: a button that counts clicks and a field.
struct App {
    QWidget* root = new QWidget;
    QPushButton* button = new QPushButton("go", root);
    QLineEdit* field = new QLineEdit(root);
    int clicks = 0;
    App() {
        auto* column = new QVBoxLayout(root);
        column->addWidget(button);
        column->addWidget(field);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
};

QWidget* lockScreenWithField(QWidget* parent) {
    auto* screen = new QWidget(parent);
    screen->setObjectName("lockScreen");
    auto* column = new QVBoxLayout(screen);
    column->addWidget(new QLineEdit(screen));
    column->addWidget(new QLineEdit(screen));
    return screen;
}

class Layer : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    HandState hand;
    App app;
    int ups = 0, lifts = 0;

    std::unique_ptr<LockLayer> made() {
        LockLayer::Parts parts;
        parts.state = &hand.state;
        parts.ready = [this] { return hand.state.loaded; };
        parts.locked = [this] { return hand.state.countsLocked(); };
        parts.lockScreen = lockScreenWithField;
        parts.coverUp = [this] { ++ups; };
        parts.coverLifted = [this] { ++lifts; };
        auto layer = std::make_unique<LockLayer>(app.root, std::move(parts));
        layer->resize(360, 480);
        layer->show();
        QApplication::setActiveWindow(layer.get());
        return layer;
    }
    void TearDown() override { motion::setMotionStill(false); }
};

TEST_F(Layer, BeforeTheStateLoadsThePlainBoxCoversTheApp) {
    auto layer = made();
    EXPECT_TRUE(layer->covered());
    EXPECT_FALSE(layer->lockShown());
    EXPECT_EQ(layer->lockCount(), 0);
    EXPECT_EQ(layer->lockScreen(), nullptr);
    EXPECT_FALSE(app.root->isVisible());
    EXPECT_TRUE(lockBack().locked());
    EXPECT_TRUE(lockBack().didPopRoute());
    // Loading into the lock shows a lock screen once, without a second cover-up.
    hand.set(true, true);
    EXPECT_EQ(layer->lockCount(), 1);
    ASSERT_NE(layer->lockScreen(), nullptr);
    hand.set(true, true);
    EXPECT_EQ(layer->lockCount(), 1);
    EXPECT_EQ(ups, 0);
}

TEST_F(Layer, UnlockFadesOutAndANewLockComesAtFullStrengthWithAFreshScreen) {
    hand.set(true, true);
    auto layer = made();
    EXPECT_EQ(layer->lockCount(), 1);
    QWidget* first = layer->lockScreen();
    hand.set(true, false);
    EXPECT_FALSE(layer->covered());
    EXPECT_TRUE(layer->fading());
    EXPECT_TRUE(app.root->isVisible());
    EXPECT_FALSE(lockBack().locked());
    EXPECT_EQ(lifts, 1);
    clock.advance(Millis{100});
    QCoreApplication::processEvents();
    EXPECT_GT(layer->fade(), 0.0);
    EXPECT_LT(layer->fade(), 1.0);
    // Locked again mid-fade: full strength at once, and the fade's end
    // leaves the lock shown.
    hand.set(true, true);
    EXPECT_TRUE(layer->covered());
    EXPECT_DOUBLE_EQ(layer->fade(), 1.0);
    EXPECT_FALSE(layer->fading());
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(layer->lockCount(), 2);
    clock.advance(Millis{300});
    QCoreApplication::processEvents();
    EXPECT_TRUE(layer->lockShown());
    EXPECT_NE(layer->lockScreen(), nullptr);
    EXPECT_NE(layer->lockScreen(), first);
    // An unlock that runs its fade to the end removes the cover.
    hand.set(true, false);
    clock.advance(Millis{300});
    QCoreApplication::processEvents();
    EXPECT_FALSE(layer->fading());
    EXPECT_FALSE(layer->lockShown());
    EXPECT_FALSE(layer->cover()->isVisible());
}

TEST_F(Layer, WithMotionStillTheCoverLiftsAtOnce) {
    motion::setMotionStill(true);
    hand.set(true, true);
    auto layer = made();
    hand.set(true, false);
    EXPECT_FALSE(layer->fading());
    EXPECT_DOUBLE_EQ(layer->fade(), 0.0);
    EXPECT_FALSE(layer->cover()->isVisible());
}

TEST_F(Layer, APressHeldWhenTheLockComesGetsNoRelease) {
    hand.set(true, false);
    auto layer = made();
    QTest::mousePress(app.button, Qt::LeftButton);
    hand.set(true, true);
    QTest::mouseRelease(app.button, Qt::LeftButton);
    EXPECT_EQ(app.clicks, 0);
    EXPECT_FALSE(app.button->isDown());
}

TEST_F(Layer, TheKeyboardCannotReachTheAppBehindTheCover) {
    hand.set(true, false);
    auto layer = made();
    app.field->setFocus();
    ASSERT_TRUE(app.field->hasFocus());
    hand.set(true, true);
    EXPECT_FALSE(app.field->hasFocus());
    QWidget* screen = layer->lockScreen();
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 6; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(screen->isAncestorOf(focused)) << i;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QTest::keyClicks(QApplication::focusWidget(), "1234");
    EXPECT_TRUE(app.field->text().isEmpty());
}

class Gate : public Layer {
protected:
    LockGuard guard{[this] { return hand.state.countsLocked(); }};
    PictureLock pictures;
    std::vector<std::string> said;
    bool quiet = false;

    std::unique_ptr<LockGate> gated() {
        LockGate::Parts parts = LockGate::Parts::of(hand.state);
        parts.load = [this] { said.push_back("load"); };
        parts.leaving = [this] { said.push_back("leaving"); };
        parts.returned = [this] { said.push_back("returned"); };
        parts.left = [this] { said.push_back("left"); };
        parts.guard = &guard;
        parts.pictures = &pictures;
        parts.quiet = [this] { return quiet; };
        parts.lockScreen = lockScreenWithField;
        parts.lockApp = [this] { said.push_back("lock app"); };
        parts.afterLift = [this] { said.push_back("after lift"); };
        parts.attached = [this] { said.push_back("attached"); };
        parts.dropWallpapers = [this] {
            said.push_back("wallpapers");
            throw std::runtime_error("a failing step does not stop the next");
        };
        auto gate = std::make_unique<LockGate>(app.root, std::move(parts));
        gate->resize(360, 480);
        gate->show();
        gate->lifecycleChanged(LockGate::Lifecycle::resumed);
        said.clear();
        return gate;
    }
    // Work held by the guard for the next unlock; true once it ran.
    std::shared_ptr<bool> held() {
        auto ran = std::make_shared<bool>(false);
        runDetached(guard.afterUnlock([ran]() -> QCoro::Task<void> {
            *ran = true;
            co_return;
        }));
        return ran;
    }
};

TEST_F(Gate, TheCoverGoingUpClosesEverythingInOrder) {
    hand.set(true, false);
    auto gate = gated();
    EXPECT_FALSE(pictures.shut());
    hand.set(true, true);
    EXPECT_EQ(said, (std::vector<std::string>{"wallpapers", "lock app"}));
    EXPECT_TRUE(pictures.shut());
    hand.set(true, false);
    EXPECT_FALSE(pictures.shut());
    EXPECT_EQ(said.back(), "after lift");
}

TEST_F(Gate, AnUnlockWhileAwayLiftsOnlyWhenTheAppIsBack) {
    hand.set(true, true);
    auto gate = gated();
    auto ran = held();
    EXPECT_EQ(ChannelRegistry::instance().invoke(LockGate::kWindowChannel, LockGate::kWindowMessage, "away"), "");
    EXPECT_TRUE(gate->away());
    hand.set(true, false);
    EXPECT_TRUE(gate->liftDue());
    EXPECT_FALSE(*ran);
    said.clear();
    gate->lifecycleChanged(LockGate::Lifecycle::resumed);
    EXPECT_FALSE(gate->liftDue());
    EXPECT_TRUE(*ran);
    EXPECT_EQ(said, (std::vector<std::string>{"returned", "after lift"}));
}

TEST_F(Gate, InTheDecoySessionTheLiftDropsWhatTheGuardHeld) {
    hand.set(true, true);
    auto gate = gated();
    auto ran = held();
    quiet = true;
    hand.set(true, false);
    EXPECT_FALSE(*ran);
}

TEST_F(Gate, WindowMessagesAndTheLifecycleReachTheLockState) {
    hand.set(true, false);
    auto gate = gated();
    auto& channels = ChannelRegistry::instance();
    for (const char* text : {"left", "attached", "what"}) channels.invoke(LockGate::kWindowChannel, LockGate::kWindowMessage, text);
    gate->lifecycleChanged(LockGate::Lifecycle::paused);
    EXPECT_EQ(said, (std::vector<std::string>{"left", "attached", "leaving"}));
    gate.reset();
    EXPECT_FALSE(channels.has(LockGate::kWindowChannel, LockGate::kWindowMessage));
}

}  // namespace
}  // namespace zenfa
