// The one tap wrapper of the kit. Every tappable control derives from it: it
// shrinks slightly while pressed and eases back (120 ms, ease-out), gives a
// haptic tick, answers the keyboard (Space, Enter; the menu key and Shift+F10
// on the computer), shows the focus ring and the hover wash, opens a hover tip
// on small controls and carries its label and role for accessibility.
#pragma once

#include <functional>
#include <memory>

#include <QAccessible>
#include <QPointer>
#include <QWidget>

#include "core/runtime/clock.h"
#include "widgets/kit/key_ring.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

class PressScale : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    explicit PressScale(QWidget* parent = nullptr);
    ~PressScale() override;

    void setTap(Action tap);
    void setLongPress(Action longPress);
    void setScaleFactor(double factor) { factor_ = factor; }
    void setHapticOn(bool on) { haptic_ = on; }
    void setLabel(const QString& label);
    void setRingRadius(double radius) { ringRadius_ = radius; }
    void setCircular(bool circular) { circular_ = circular; }
    void setHoverWash(std::optional<bool> wash) { wash_ = wash; }
    void setHoverTip(const QString& tip) { tip_ = tip; }
    void setRole(QAccessible::Role role) { role_ = role; }
    void setSelected(bool selected);

    bool hasTap() const { return bool(tap_); }
    bool pressed() const { return pressed_; }
    double drawnScale() const { return scale_.value(); }
    const QString& label() const { return label_; }
    QAccessible::Role role() const { return role_; }
    bool selected() const { return selected_; }
    bool ringEnabled() const;
    bool washable() const;
    double hoverAmount() const { return hover_.value(); }
    TipBox* openTip() const { return tipBox_.data(); }

    // Tap handling as a tap or keyboard activation does it (haptic, then the action).
    void activate();

    static constexpr Millis kLongPress{500};
    static constexpr Millis kTipDelay{500};

protected:
    // Draws the control in its own unscaled coordinates.
    virtual void paintContent(QPainter& p) = 0;

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

    void setPressed(bool pressed);
    void refreshFocusPolicy();
    void closeTip();

private:
    void openTipNow();

    Action tap_, longPress_;
    double factor_ = 0.96;
    bool haptic_ = true;
    QString label_, tip_;
    double ringRadius_ = 12;
    bool circular_ = false;
    std::optional<bool> wash_;
    QAccessible::Role role_ = QAccessible::Button;
    bool selected_ = false;
    bool pressed_ = false;
    motion::Motion scale_{1.0};
    motion::Motion hover_{0.0};
    Timer longTimer_, tipTimer_;
    bool longFired_ = false;
    QPointer<TipBox> tipBox_;
};

// Gives kit controls their accessibility role and states; installed once.
void installKitAccessibility();

}  // namespace zenfa::kit
