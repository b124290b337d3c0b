// The timer sheet of disappearing messages and the fade a bubble burns away
// with: the bubble is eaten from the bottom up behind a glowing line with
// rising embers (under reduced motion it only fades).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "widgets/motion/frame_clock.h"

class QPainter;

namespace zenfa {

namespace kit {
class VeskSheet;
}

// The timer lengths offered, in seconds with their labels; with `shortToo`
// false only the hour and the day.
std::vector<std::pair<std::int64_t, QString>> burnTimes(bool shortToo = true);

// Asks how long after reading messages burn. Answers the seconds (0: timer
// off), or none when the sheet is dismissed. "Off" is offered, first, only
// while a timer is on, and then the current length is marked.
kit::VeskSheet* showBurnSheet(QWidget* from, bool on, std::int64_t seconds, bool shortToo,
                              std::function<void(std::optional<std::int64_t>)> answer);

// What one frame of the embers draws at a progress, on a box of a size.
struct EmberFrame {
    struct Spark {
        QPointF centre;
        double radius = 0;   // of the core; the glow is 2.3 times as wide
        double opacity = 0;  // of the core; the glow has 0.28 of the life left
        double whiten = 0;   // how far the core is mixed towards white
        double life = 0;     // 1 - age
    };
    std::optional<QRectF> band;  // the glow band over the line
    double bandOpacity = 0;
    std::optional<QRectF> line;  // the hot line
    double lineOpacity = 0;
    std::vector<Spark> sparks;
};
EmberFrame emberFrame(double progress, QSizeF size);
void paintEmbers(QPainter& p, double progress, QSizeF size);
// Draws what `draw` paints inside `area` as it burns at progress `t` (0 to 1):
// eaten from the bottom up behind the embers, or, without embers, faded to
// nothing. `draw` paints in the same coordinates as `p`.
void paintBurning(QPainter& p, const QRect& area, double t, bool embers, const std::function<void(QPainter&)>& draw);

// Wraps a bubble: plain while not burning; burning, it plays its 520 ms
// burn once from the moment it is first burning (a 160 ms fade when motion
// is reduced). Turning not burning shows the child plainly again.
class BurnFade : public QWidget {
public:
    explicit BurnFade(QWidget* child, QWidget* parent = nullptr);
    void setBurning(bool burning);
    bool burning() const { return burning_; }
    QWidget* child() const { return child_; }
    double progress() const { return t_.value(); }
    // Whether the frames draw embers (not under reduced motion).
    bool embers() const { return embers_; }
    static constexpr int kBurnMs = 520;
    static constexpr int kFadeMs = 160;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* child_;
    bool burning_ = false, embers_ = true;
    QPixmap shot_;
    motion::Motion t_;
};

}  // namespace zenfa
