// Toasts: one short text at a time near the top of the window, above every
// page, announced to screen readers, gone by itself after 3.5 s or when tapped
// or swiped up; held back while the app is locked and cleared when it locks.
#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/runtime/clock.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {

// Hooks the start-up installs. Until then toasts show at once, find their
// overlay through the caller's widget, and no banner or message bar is cleared.
struct ToastHooks {
    // Runs the callback once the app is unlocked (at once while unlocked).
    static inline std::function<void(std::function<void()>)> openGate;
    // The overlay above every page of the root stack, or nullptr.
    static inline std::function<QWidget*()> rootOverlayOf;
    // Removes the in-app banner.
    static inline std::function<void()> clearBanner;
    // Clears the message bars at the bottom of the window.
    static inline std::function<void()> clearMessageBars;
    // The window's top safe inset (a phone's status bar; 0 on the computer).
    static inline std::function<int()> topInset;
};

class VeskToast;

// Shows `text` from a view. `still` is asked just before the toast comes up;
// anything but true drops it. An empty text, no overlay or a gone context
// shows nothing; nothing here throws.
void showVeskToast(QWidget* context, const QString& text, std::function<bool()> still = {});
// The same on the root overlay.
void showVeskToastAnywhere(const QString& text, std::function<bool()> still = {});
// Removes every toast at once without animation, clears the message bars and
// the banner.
void veskClearToasts();

// The newest toast, or nullptr; and the toasts still registered (a replaced
// toast stays registered while it animates out).
VeskToast* currentToast();
int registeredToasts();

// The toast view. It paints its box itself (fill surface2, 0.5 px border of
// the accent at 40 %, corner 12, one cached shadow) and moves by one driver:
// 280 ms in, 180 ms out.
class VeskToast : public QWidget {
public:
    static constexpr Millis kIn{280};
    static constexpr Millis kOut{180};
    static constexpr Millis kLife{3500};
    static constexpr int kSide = 16;       // from the left and right edges
    static constexpr int kTop = 58;        // below the top safe inset
    static constexpr int kPadX = 16, kPadY = 14;
    static constexpr double kRadius = 12;
    static constexpr double kShadowBlur = 18, kShadowDown = 6;
    static constexpr double kDragMin = -80;

    VeskToast(QWidget* overlay, const QString& text, std::function<void(VeskToast*)> onGone);
    ~VeskToast() override;

    const QString& text() const { return text_; }
    bool leaving() const { return leaving_; }
    double driverValue() const { return driver_.value(); }
    double dragOffset() const { return drag_; }

    // What the box looks like at the driver's value now.
    struct Look {
        double opacity;
        double scale;
        double dy;  // downwards shift of the box, drag included
    };
    Look look() const;
    // The box's rectangle in the widget at rest.
    QRect boxRect() const;

    // Starts leaving (reverse run, then gone); nothing when already leaving.
    void leave();

    // Gesture steps, also used by the mouse handlers; `velocity` is px/s.
    void dragBy(double dy);
    void dragEnd(double velocity);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    int boxHeight(int width) const;

    QString text_;
    std::function<void(VeskToast*)> onGone_;
    motion::Motion driver_{0.0};
    Timer life_;
    bool leaving_ = false;
    bool gone_ = false;
    double drag_ = 0;
    // pointer tracking
    bool pressed_ = false, dragging_ = false;
    double pressY_ = 0, lastY_ = 0, velocity_ = 0;
    std::int64_t lastMs_ = 0;
    // box height laid out for one width
    mutable int heightFor_ = -1;
    mutable int height_ = 0;
};

}  // namespace zenfa
