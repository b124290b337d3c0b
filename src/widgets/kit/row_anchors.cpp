#include "widgets/kit/row_anchors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

// ---- The registry ----

void RowAnchors::add(const std::string& key, const void* owner) {
    auto it = rows_.find(key);
    if (it != rows_.end()) {
        it->second.first = owner;
        return;
    }
    order_.push_back(key);
    rows_.emplace(key, std::make_pair(owner, std::prev(order_.end())));
}

void RowAnchors::remove(const std::string& key, const void* owner) {
    auto it = rows_.find(key);
    if (it == rows_.end() || it->second.first != owner) return;
    order_.erase(it->second.second);
    rows_.erase(it);
}

std::vector<std::string> RowAnchors::built() const { return {order_.begin(), order_.end()}; }

const void* RowAnchors::contextOf(const std::string& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second.first;
}

RowAnchor::RowAnchor(RowAnchors& anchors, std::string id) : anchors_(&anchors), id_(std::move(id)) {
    anchors_->add(id_, this);
}

RowAnchor::~RowAnchor() { anchors_->remove(id_, this); }

void RowAnchor::reset(RowAnchors& anchors, std::string id) {
    if (&anchors != anchors_ || id != id_) {
        anchors_->remove(id_, this);
        anchors_ = &anchors;
        id_ = std::move(id);
    }
    anchors_->add(id_, this);
}

// ---- Holding ----

std::optional<double> anchorOffsetOf(const RowAnchors& anchors, const AnchorScroll& scroll, const std::string& id) {
    if (!anchors.contextOf(id)) return std::nullopt;
    return scroll.offsetOf(id, 0.0);
}

void holdRowsInView(std::function<bool()> alive, const RowAnchors& anchors, AnchorScroll& scroll) {
    if (scroll.positions() != 1) return;
    const double p = scroll.offset();
    std::optional<std::string> anchor;
    double anchorAt = 0, best = std::numeric_limits<double>::infinity();
    for (const std::string& key : anchors.built()) {
        const auto o = anchorOffsetOf(anchors, scroll, key);
        if (!o) continue;
        const double d = std::abs(*o - p);
        if (d < best) {  // on a tie the earlier key stays
            best = d;
            anchor = key;
            anchorAt = *o;
        }
    }
    if (!anchor) return;
    AnchorScroll* s = &scroll;
    const RowAnchors* a = &anchors;
    motion::FrameClock::instance().afterFrame([alive = std::move(alive), s, a, key = *anchor, anchorAt] {
        if (!alive || !alive() || s->positions() != 1) return;
        const auto now = anchorOffsetOf(*a, *s, key);
        if (!now) return;
        const double delta = *now - anchorAt;
        if (std::abs(delta) < 0.5) return;
        s->shiftTo(std::clamp(s->offset() + delta, s->minExtent(), s->maxExtent()));
    });
}

// ---- Landing ----

namespace {

struct Landing {
    LandingArgs args;
    int steps = 0, settled = 0;
    bool guessed = false;
    bool finished = false;
};

void nextStep(std::shared_ptr<Landing> run);

void finish(Landing& run, bool landed) {
    if (run.finished) return;
    run.finished = true;
    if (run.args.done) run.args.done(landed);
}

bool ready(const AnchorScroll& s) { return s.positions() == 1 && s.extentsKnown(); }

// Counts the step; after too many the landing gives up.
void stepTaken(const std::shared_ptr<Landing>& run) {
    if (++run->steps > kLandingSteps) finish(*run, false);
    else nextStep(run);
}

void step(const std::shared_ptr<Landing>& run) {
    LandingArgs& a = run->args;
    if (!a.alive || !a.alive()) return;  // the page went: no answer
    AnchorScroll& s = *a.scroll;
    if (!ready(s)) {
        stepTaken(run);
        return;
    }
    if (run->steps >= 1 && s.userScrolling()) {
        finish(*run, false);
        return;
    }
    const auto target = a.indexOf ? a.indexOf(a.id) : std::nullopt;
    if (!target) {
        finish(*run, false);
        return;
    }
    const auto clamp = [&](double o) { return std::clamp(o, s.minExtent(), s.maxExtent()); };
    if (a.anchors->contextOf(a.id)) {
        if (const auto centred = s.offsetOf(a.id, 0.5)) {
            const double to = clamp(*centred);
            if (std::abs(to - s.offset()) > 2) {
                s.jumpTo(to);
                run->settled = 0;
            } else {
                ++run->settled;
            }
        } else {
            run->settled = 0;
        }
        if (run->settled >= kLandingSettled) {
            finish(*run, true);
            return;
        }
    } else {
        run->settled = 0;
        std::optional<int> lo;
        for (const std::string& key : a.anchors->built()) {
            const auto at = a.indexOf(key);
            if (at && (!lo || *at < *lo)) lo = at;
        }
        double to;
        if (run->guessed || (lo && std::abs(*target - *lo) <= kLandingFarRows)) {
            const double d = !lo || *target < *lo ? 1.0 : -1.0;
            to = s.offset() + d * 0.85 * s.viewportExtent();
        } else {
            run->guessed = true;
            to = a.guess ? a.guess() : s.offset();
        }
        s.jumpTo(clamp(to));
    }
    stepTaken(run);
}

void nextStep(std::shared_ptr<Landing> run) {
    motion::FrameClock::instance().afterFrame([run] { step(run); });
}

}  // namespace

void landOnRow(LandingArgs args) {
    auto run = std::make_shared<Landing>();
    run->args = std::move(args);
    if (!run->args.anchors || !run->args.scroll) return;
    nextStep(run);
}

}  // namespace zenfa::kit
