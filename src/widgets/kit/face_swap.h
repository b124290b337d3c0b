// The holder of a view's one face (the idle, live or matched face of a
// pairing): a new face fades in over the first 60 % of 300 ms on an ease-out
// curve while it grows from 0.94 to full size along the app spring's curve;
// the old face runs the same backwards over 160 ms and goes. Both stand
// against the top while they cross, and the holder's height eases from the
// old face's to the new one's over 260 ms. Under reduced motion the faces
// swap at once.
#pragma once

#include <functional>

#include <QGraphicsEffect>
#include <QPointer>
#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

// Draws its widget at an opacity and a scale about the widget's centre (or
// its top centre), both read at every paint; a scale above 1 may reach 20 %
// past the widget's edges.
class ScaleFadeEffect : public QGraphicsEffect {
public:
    ScaleFadeEffect(std::function<double()> opacity, std::function<double()> scale, bool fromTop, QObject* parent);
    QRectF boundingRectFor(const QRectF& rect) const override;
    double opacityNow() const { return opacity_ ? opacity_() : 1.0; }
    double scaleNow() const { return scale_ ? scale_() : 1.0; }

protected:
    void draw(QPainter* p) override;

private:
    std::function<double()> opacity_, scale_;
    bool fromTop_;
};

class FaceSwap : public QWidget {
public:
    static constexpr Millis kIn{300}, kOut{160}, kHeight{260};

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
    int faceHeight(const QWidget* face, int w) const;
    QPointer<QWidget> face_, old_;
    motion::Motion in_{1.0}, out_{0.0}, height_{1.0};
    double fromHeight_ = 0;
};

}  // namespace zenfa::kit
