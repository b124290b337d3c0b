// How things arrive and move: an entrance that never stays stuck at its
// start, staggered list entrances, the glide of a moved row and the breathing
// ring behind an empty list's picture.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "core/runtime/clock.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa::motion {

// True when entrances must not play: reduced motion, accessible navigation,
// or animations muted on the part of the screen holding `context` (a widget
// property "animationsMuted" on it or an ancestor).
bool entranceOff(const QWidget* context);

class Entrance {
public:
    Entrance() = default;
    ~Entrance() { dispose(); }
    void play(const QWidget* context, Motion& driver, Millis duration, std::optional<double> from = {});
    void end();
    void dispose();
    bool gone() const { return gone_; }

private:
    void watchFrame(int frame, double startValue);
    Motion* driver_ = nullptr;
    Timer timer_;
    bool gone_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// One staggered entrance: delay, length, rise, and whether it is in a burst.
struct StaggerPlan {
    Millis delay, length;
    double rise;
    bool burst;
    double value(double driver) const;  // interval(d / L, 1, ease-out)
};
// Plans the entrance of list item `index` starting now (program-wide runs).
StaggerPlan planStagger(int index);
void resetStaggerRuns();

// Indices for staggerAll: flexible entries are passed on unwrapped (-1) but count.
std::vector<int> staggerIndices(const std::vector<bool>& flexible, int from = 0);

// Lets a widget fade and rise in as list item `index`; nothing when entrances are off.
class StaggerIn : public QObject {
public:
    static StaggerIn* apply(QWidget* child, int index);
    double drawn() const;
    const StaggerPlan& plan() const { return plan_; }
    void putAtEnd() { entrance_.end(); }

private:
    StaggerIn(QWidget* child, int index);
    QPointer<QWidget> child_;
    StaggerPlan plan_{};
    Motion driver_{1.0};
    Entrance entrance_;
    bool played_ = false;
};

// The glide of a row to its new place in a reordered list (300 ms on the app spring's curve).
class ShiftInPlace {
public:
    // A new measured position (content offset of the row's top); returns whether it glides.
    bool moved(double position);
    double offset() const;  // drawn vertical shift now
    void reset() { last_.reset(); }

private:
    Motion driver_{1.0};
    double offset_ = 0;
    std::optional<double> last_;
};

// The soft ring that breathes three times behind the picture of an empty list.
class BreathingRing : public QWidget {
public:
    explicit BreathingRing(QWidget* parent = nullptr);
    double pulse() const { return pulse_.value(); }
    QSize sizeHint() const override { return QSize(98, 98); }

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    Motion pulse_{1.0};
    bool started_ = false;
};

}  // namespace zenfa::motion
