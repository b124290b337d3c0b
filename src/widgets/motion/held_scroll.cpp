// Held scroll positions.
#include "widgets/motion/held_scroll.h"

#include <cmath>

namespace zenfa::motion {
namespace {
constexpr double kDrag = 0.135;  // friction: velocity left after one second
double nowMs() { return double(Clock::current().steadyMs()); }
}  // namespace

double HoldPosition::offset() const {
    if (!flingStartMs_) return offset_;
    const double t = (nowMs() - double(*flingStartMs_)) / 1000.0;
    return offset_ + flingVelocity_ * (std::pow(kDrag, t) - 1) / std::log(kDrag);
}

double HoldPosition::velocity() const {
    if (!flingStartMs_) return 0;
    const double t = (nowMs() - double(*flingStartMs_)) / 1000.0;
    return flingVelocity_ * std::pow(kDrag, t);
}

void HoldPosition::fling(double v) {
    offset_ = offset();
    flingVelocity_ = v;
    flingStartMs_ = std::int64_t(nowMs());
}

void HoldPosition::stop() {
    offset_ = offset();
    flingStartMs_.reset();
}

void HoldPosition::dragBy(double delta) {
    stop();
    offset_ += delta;
    if (onChange_) onChange_();
}

void HoldPosition::shiftTo(double offset) {
    const bool wasFlinging = flinging();
    const double v = velocity();
    offset_ = offset;
    flingStartMs_.reset();
    if (wasFlinging) fling(v);
    if (onChange_) onChange_();
}

std::unique_ptr<HoldPosition> HoldScrollController::makePosition(const QString& key, const HoldPosition* replaced) {
    if (replaced) {
        auto p = std::make_unique<HoldPosition>(replaced->offset());
        if (replaced->flinging()) p->fling(replaced->velocity());
        return p;
    }
    auto it = kept_.find(key);
    return std::make_unique<HoldPosition>(it == kept_.end() ? 0.0 : it->second);
}

void HoldScrollController::keepOffset(const QString& key, const HoldPosition& position) { kept_[key] = position.offset(); }

}  // namespace zenfa::motion
