// The holder of a view's one face (the idle, live or matched face of a
// pairing): a new face fades in over the first 60 % of 300 ms on an ease-out
// curve while it grows from 0.94 to full size along the app spring's curve;
// the old face runs the same backwards over 160 ms and goes. Both stand
// against the top while they cross, and the holder's height follows the new
// face's (the view eases it). Under reduced motion the faces swap at once.
#pragma once

#include <QPointer>
#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

class FaceSwap : public QWidget {
public:
    static constexpr Millis kIn{300}, kOut{160};

    explicit FaceSwap(QWidget* parent = nullptr);
    // Puts `face` in place of the shown one (the holder owns it).
    void setFace(QWidget* face);
    QWidget* face() const { return face_; }
    bool crossing() const { return bool(old_); }

    // Opacity and scale of a face at transition value v (0 gone, 1 shown).
    static double opacityAt(double v);
    static double scaleAt(double v);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    // Narrower than its face's widest line: the face wraps.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    void place();
    void settleOld();
    QPointer<QWidget> face_, old_;
    motion::Motion in_{1.0}, out_{0.0};
};

}  // namespace zenfa::kit
