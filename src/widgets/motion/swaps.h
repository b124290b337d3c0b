// Size and content motion of views: a child that unfolds or folds away in
// height, a freshly added row growing in, a box easing its height, and a cover
// fading away over what lies beneath. Cross-fades and rising labels of painted
// views use the Switcher directly.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa::motion {

// What one child of a switch shows at transition value v.
struct SwapFrame {
    double opacity = 1, dy = 0, shownHeight = 0;
};
SwapFrame fadeSwapFrame(double v);
SwapFrame riseSwapFrame(double v, double height);     // rises by 35 % of its height
SwapFrame unfoldFrame(double v, double height);       // revealed from its top; fades in late
SwapFrame growInFrame(double t, double height, bool still);
double fadeOverOpacity(double t);
// A view drawn at an opacity through its own effect; at 1 the effect goes.
void setViewOpacity(QWidget* view, double opacity);

// Opens (260 ms) or folds its child away in height.
class Unfold : public QWidget {
public:
    Unfold(QWidget* child, bool open, QWidget* parent = nullptr);
    void setOpen(bool open);
    double value() const { return t_.value(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void apply();
    QWidget* child_;
    Motion t_;
    bool open_;
};

// A row that grows in over 320 ms when made with `grow`; later flags do nothing.
class GrowIn : public QWidget {
public:
    GrowIn(QWidget* child, bool grow, QWidget* parent = nullptr);
    double value() const { return t_.value(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* child_;
    Motion t_;
};

// Eases its height to its child's over the duration (bare child when still).
class EaseSize : public QWidget {
public:
    EaseSize(QWidget* child, Millis duration = Millis{260}, QWidget* parent = nullptr);
    // The held height: never less than the last height laid out.
    double heldHeight() const { return held_; }
    void childChanged();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* child_;
    Millis duration_;
    Motion h_;
    double held_ = 0;
};

// A cover fading away (360 ms, ease-out cubic) over what lies beneath.
class FadeOver : public QWidget {
public:
    explicit FadeOver(QWidget* parent = nullptr);
    void setCover(const QPixmap& cover);
    bool covered() const { return !cover_.isNull(); }
    double coverOpacity() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap cover_;
    Motion t_{1.0};
};

}  // namespace zenfa::motion
