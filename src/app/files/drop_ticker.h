// A step run every so often on the main thread while a transfer runs.
#pragma once

#include <functional>
#include <memory>

#include "core/runtime/clock.h"

namespace zenfa {

class DropTicker {
public:
    DropTicker(Millis every, std::function<void()> step) : live_(std::make_shared<Live>()) {
        live_->every = every;
        live_->step = std::move(step);
        arm(live_);
    }
    ~DropTicker() { stop(); }
    DropTicker(const DropTicker&) = delete;
    DropTicker& operator=(const DropTicker&) = delete;
    void stop() {
        if (!live_->on) return;
        live_->on = false;
        Clock::current().cancel(live_->timer);
    }

private:
    struct Live {
        bool on = true;
        Millis every{0};
        std::function<void()> step;
        Clock::TimerId timer = 0;
    };
    static void arm(const std::shared_ptr<Live>& live) {
        live->timer = Clock::current().schedule(live->every, [live] {
            if (!live->on) return;
            live->step();
            if (live->on) arm(live);
        });
    }
    std::shared_ptr<Live> live_;
};

}  // namespace zenfa
