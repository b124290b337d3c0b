// The shared child switcher.
#include "widgets/motion/switcher.h"

#include <algorithm>

namespace zenfa::motion {

Switcher::Switcher(Millis duration, Curve in, Curve out)
    : duration_(duration), in_(std::move(in)), out_(std::move(out)) {}

void Switcher::set(const QString& key, const QVariant& payload) {
    if (!entries_.empty() && entries_.back().key == key && !entries_.back().leaving) {
        entries_.back().payload = payload;  // same identity: the content just changes
        if (onChange_) onChange_();
        return;
    }
    const bool first = entries_.empty();
    for (auto& e : entries_) {
        if (!e.leaving) {
            e.leaving = true;
            e.t->animateTo(0.0, Millis(std::int64_t(duration_.count() * e.t->value())));
        }
    }
    Entry e{key, payload, std::make_unique<Motion>(first ? 1.0 : 0.0), false};
    e.t->onChange([this] {
        prune();
        if (onChange_) onChange_();
    });
    if (!first) e.t->animateTo(1.0, duration_);
    entries_.push_back(std::move(e));
    prune();
    if (onChange_) onChange_();
}

void Switcher::prune() {
    // Drop every leaving entry that reached 0 (never the current one). Removal
    // is deferred to after the frame so no motion is destroyed while it ticks.
    bool any = false;
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i)
        if (entries_[i].leaving && !entries_[i].t->running() && entries_[i].t->value() <= 0.0) any = true;
    if (!any) return;
    FrameClock::instance().afterFrame([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        entries_.erase(std::remove_if(entries_.begin(), entries_.end() - (entries_.empty() ? 0 : 1),
                                      [](const Entry& e) {
                                          return e.leaving && !e.t->running() && e.t->value() <= 0.0;
                                      }),
                       entries_.end() - (entries_.empty() ? 0 : 1));
        if (onChange_) onChange_();
    });
}

std::vector<Switcher::Shown> Switcher::shown() const {
    std::vector<Shown> out;
    for (const auto& e : entries_) {
        const double v = e.t->value();
        out.push_back({&e, e.leaving ? out_(v) : in_(v)});
    }
    return out;
}

}  // namespace zenfa::motion
