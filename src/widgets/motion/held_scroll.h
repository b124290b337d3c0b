// The held scroll position of the message lists: a position whose offset can
// be shifted as a correction (rows before those in view changed height)
// while a running fling goes on from the corrected place.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QString>

#include "core/runtime/clock.h"

namespace zenfa::motion {

class HoldPosition {
public:
    explicit HoldPosition(double offset = 0) : offset_(offset) {}
    double offset() const;
    // Flings with a velocity in pixels per second (friction slows it).
    void fling(double velocity);
    void stop();
    bool flinging() const { return flingStartMs_.has_value(); }
    double velocity() const;
    // Drags move the list by `delta` pixels.
    void dragBy(double delta);
    // Takes the offset over at once; a running fling starts again from there with its velocity.
    void shiftTo(double offset);
    void onChange(std::function<void()> fn) { onChange_ = std::move(fn); }

private:
    friend class HoldScrollController;
    double offset_;
    double flingVelocity_ = 0;
    std::optional<std::int64_t> flingStartMs_;
    std::function<void()> onChange_;
};

// Makes held positions: the first offset is the replaced position's, else the
// one kept for the list, else 0; a running fling is handed over too.
class HoldScrollController {
public:
    std::unique_ptr<HoldPosition> makePosition(const QString& listKey, const HoldPosition* replaced = nullptr);
    // Keep-offset: called when a scroll ends.
    void keepOffset(const QString& listKey, const HoldPosition& position);

private:
    std::map<QString, double> kept_;
};

}  // namespace zenfa::motion
