// The cover over the whole app while it is locked, and the gate that ties it
// to the lock state, the window and the application's lifecycle.
//
// `LockLayer` holds the app's view and a cover above it. The cover goes up at
// once when the lock comes and fades out over 220 ms when it lifts (at once
// when motion is still). While covered the app is hidden: it is not painted,
// takes no focus, is not read out and gets no pointer release of a press that
// began before the cover came. Until the lock state has loaded the cover is a
// plain box in the ink colour; while locked it holds a fresh lock screen each
// time the app newly shows as locked.
//
// `LockGate` is the one the application builds around its screen tree. It
// closes things when the cover goes up (the lock guard, toasts, wallpaper
// pictures, decoded pictures, the application state) and opens them again
// only when the unlock happens with the app in front; an unlock while the
// window is away or in the back leaves the lift due until the app returns.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa {

class LockGuard;
class LockState;
class PictureLock;

// Keeps the back button from getting past the lock.
class LockBack {
public:
    bool locked() const { return locked_; }
    void setLocked(bool on);
    // The back button: handled (and nothing done) while locked.
    bool didPopRoute() const { return locked_; }
    // A navigation notification; it stops there.
    bool navigation(bool canPop);
    void lifecycleKnown(bool known) { known_ = known; }
    // Whether the program handles the back button itself: while locked or
    // while a page can be popped. Tells nobody on the computer.
    bool handlesBack() const { return locked_ || canPop_; }
    // What was last told to the platform; for tests.
    int told() const { return told_; }

private:
    void tell();
    bool locked_ = true;
    bool canPop_ = false;
    bool known_ = true;
    int told_ = 0;
};
LockBack& lockBack();

class LockCover;

class LockLayer : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        LockState* state = nullptr;  // its changes are followed
        std::function<bool()> ready;
        std::function<bool()> locked;
        std::function<QWidget*(QWidget* parent)> lockScreen;
        std::function<void()> coverUp;
        std::function<void()> coverLifted;
    };
    static constexpr Millis kFade{220};

    LockLayer(QWidget* app, Parts parts, QWidget* parent = nullptr);
    ~LockLayer() override;

    // Follows another lock state from now on.
    void follow(LockState* state);

    bool covered() const { return covered_; }
    bool lockShown() const { return lockShown_; }
    int lockCount() const { return lockCount_; }
    bool fading() const { return fading_; }
    double fade() const { return fade_.value(); }
    QWidget* app() const { return app_; }
    // The lock screen now on the cover, or nullptr (the plain box).
    QWidget* lockScreen() const;
    QWidget* cover() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed();
    void goUp();
    void lift();
    void sync();

    QWidget* app_;
    Parts parts_;
    LockCover* cover_;
    QMetaObject::Connection following_;
    bool covered_ = true;
    bool lockShown_ = false;
    int lockCount_ = 0;
    bool fading_ = false;
    motion::Motion fade_{1.0};
    std::set<int> pointersDown_;
    std::vector<QPointer<QWidget>> pressedIn_;
};

class LockGate : public QWidget {
    Q_OBJECT
public:
    enum class Lifecycle { resumed, inactive, hidden, paused, detached };

    // What the application passes in, by role.
    struct Parts {
        LockState* state = nullptr;
        std::function<bool()> ready;
        std::function<bool()> locked;
        std::function<void()> load;
        std::function<void()> leaving;
        std::function<void()> returned;
        std::function<void()> left;
        std::function<bool()> holding;
        LockGuard* guard = nullptr;
        std::function<bool()> quiet;
        std::function<QWidget*(QWidget* parent)> lockScreen;
        std::function<void()> lockApp;
        std::function<void(bool)> inFront;
        std::function<void()> localesChanged;
        std::function<void()> afterLift;
        std::function<void()> attached;
        // Drops the wallpaper pictures.
        std::function<void()> dropWallpapers;
        PictureLock* pictures = nullptr;

        // The roles the lock state, the shared guard and the shared picture
        // lock fill; the rest stays for the application to set.
        static Parts of(LockState& state);
    };
    // The window channel and its one method: the host's text message.
    static constexpr const char* kWindowChannel = "zenfa/window";
    static constexpr const char* kWindowMessage = "message";

    LockGate(QWidget* app, Parts parts, QWidget* parent = nullptr);
    ~LockGate() override;

    LockLayer& layer() { return *layer_; }
    // A message of the window channel: "away", "left", "attached".
    void windowMessage(const std::string& text);
    void lifecycleChanged(Lifecycle state);
    bool away() const { return away_; }
    bool liftDue() const { return liftDue_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void coverUp();
    void coverLifted();
    void liftGate();
    bool inBack() const { return lifecycle_ == Lifecycle::paused || lifecycle_ == Lifecycle::hidden; }

    Parts parts_;
    LockLayer* layer_;
    Lifecycle lifecycle_;
    bool away_ = false;
    bool liftDue_ = false;
};

}  // namespace zenfa
