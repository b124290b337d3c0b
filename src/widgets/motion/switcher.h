// The child switcher behind FadeSwap, RiseSwap, Unfold, the badge numbers and
// the banner line: when the key changes, the old child runs from where it
// stands back to 0 with the out-curve while the new one runs from 0 to 1 with
// the in-curve; old children are dropped when they reach 0. Views paint each
// entry (older ones first) with its transition value.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QVariant>

#include "widgets/motion/frame_clock.h"

namespace zenfa::motion {

class Switcher {
public:
    struct Entry {
        QString key;
        QVariant payload;
        std::unique_ptr<Motion> t;
        bool leaving = false;
    };
    struct Shown {
        const Entry* entry;
        double value;  // transition value after its curve
    };

    Switcher(Millis duration, Curve in, Curve out);
    // The first child shows at once (no transition).
    void set(const QString& key, const QVariant& payload);
    void setDuration(Millis duration) { duration_ = duration; }
    void onChange(std::function<void()> fn) { onChange_ = std::move(fn); }

    // Entries from the oldest; values through the in- or out-curve.
    std::vector<Shown> shown() const;
    const Entry* current() const { return entries_.empty() ? nullptr : &entries_.back(); }
    std::size_t size() const { return entries_.size(); }

private:
    void prune();
    Millis duration_;
    Curve in_, out_;
    std::vector<Entry> entries_;
    std::function<void()> onChange_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zenfa::motion
