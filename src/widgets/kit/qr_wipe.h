// Reveals a freshly shown code picture once with a diagonal wipe from its
// top start corner to its bottom end corner behind a soft edge (440 ms); at
// once under reduced motion. After the wipe the picture is drawn plainly.
#pragma once

#include <array>

#include <QGraphicsEffect>
#include <QPointer>

#include "core/runtime/clock.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

class QrWipe : public QGraphicsEffect {
public:
    static constexpr Millis kLength{440};

    // Wipes `code` in when it is next shown (now when it is on screen). A
    // code is wiped once: later calls, and a code drawn anew, show it at once.
    static void reveal(QWidget* code);

    // The mask's four stops along the diagonal at time value `t` (0 to 1):
    // opaque up to the second, transparent from the third.
    static std::array<double, 4> stops(double t);

    double value() const { return drive_.value(); }

protected:
    void draw(QPainter* painter) override;

private:
    explicit QrWipe(QWidget* code);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void start();

    QPointer<QWidget> code_;
    motion::Motion drive_{0.0};
    bool started_ = false;
};

}  // namespace zenfa::kit
