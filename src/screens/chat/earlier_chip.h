// The floating chip that counts messages which arrived late and were put
// at their place in time above what the user reads; a tap lands on the
// first of them. While the chip is up the list keeps room for it at its
// newest end, so that it never covers the newest message.
#pragma once

#include <functional>

#include <QRect>

#include "widgets/kit/press_scale.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {

// The room the chip needs at a text scale: its line (12.5 × 1.2 scaled, at
// least 13) plus 14 of padding, 1 of border and 8 of gap.
double earlierRoom(double textScale = 1.0);

class EarlierChip : public kit::PressScale {
public:
    static constexpr Millis kIn{200}, kOut{140};
    static constexpr Millis kSlideIn{300}, kSlideOut{160};
    static constexpr Millis kLift{300};
    static constexpr int kLow = 12, kLifted = 60;

    explicit EarlierChip(std::function<void()> onTap, QWidget* parent = nullptr);

    // The number of earlier arrivals, and whether the jump-to-newest button shows below.
    void setCount(int count, bool lifted);
    int shownCount() const { return shownCount_; }
    bool visibleNow() const { return count_ > 0; }
    QString text() const;
    double fade() const { return fade_.value(); }
    // Its distance from the bottom of the area now.
    double bottomGap() const { return gap_.value(); }
    // The area it floats in (the thread, in the parent's coordinates).
    void placeIn(const QRect& area);
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;

private:
    void place();

    int count_ = 0, shownCount_ = 0;
    bool lifted_ = false;
    QRect area_;
    motion::Motion fade_{0.0};
    motion::Motion slide_{1.0};
    motion::Motion gap_{double(kLow)};
};

// Eases the list's room at its newest end towards the chip's room while
// `show` holds, and back to 0 (300 ms; one step after the frame under
// reduced motion). `apply` gets every room height on the way.
class EarlierRoomDriver {
public:
    static constexpr Millis kRun{300};
    explicit EarlierRoomDriver(std::function<void(int)> apply);
    void aim(bool show, double textScale = 1.0);
    double current() const { return current_; }

private:
    void move(double x);
    std::function<void(int)> apply_;
    double from_ = 0, to_ = 0, current_ = 0;
    motion::Motion run_{0.0};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~EarlierRoomDriver() { *alive_ = false; }
};

}  // namespace zenfa
