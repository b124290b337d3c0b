#include "app/chat/seen_timers.h"

#include <algorithm>

namespace zenfa {

SeenJob::SeenJob(SeenTimers& owner, Wait wait, Beat beat, std::optional<Millis> period)
    : owner_(owner), wait_(std::move(wait)), beat_(std::move(beat)), period_(period) {}

void SeenJob::plan() {
    timer_.stop();
    if (stopped_ || !owner_.running()) return;
    const std::optional<Millis> wait = period_ ? period_ : wait_();
    if (!wait) return;
    const Millis d = std::max(Millis(0), *wait);
    dueAt_ = Clock::current().steadyMs() + d.count();
    timer_.start(d, false, [this] { fire(false); });
}

void SeenJob::fire(bool back) {
    if (stopped_ || !owner_.running()) return;
    beat_(back);
    if (!stopped_) plan();
}

void SeenJob::poke() {
    if (stopped_) return;
    if (!owner_.running()) {
        missed_ = true;
        return;
    }
    if (period_) return;
    const std::optional<Millis> wait = wait_();
    if (!wait) return;
    const std::int64_t due = Clock::current().steadyMs() + std::max<std::int64_t>(0, wait->count());
    if (timer_.isActive() && due >= dueAt_) return;
    plan();
}

void SeenJob::pause() {
    if (timer_.isActive()) {
        // The wake is kept as a due time; coming back decides whether it passed.
        timer_.stop();
        missed_ = true;
    }
}

void SeenJob::resume() {
    if (stopped_) return;
    const std::int64_t now = Clock::current().steadyMs();
    if (period_) {
        if (missed_ && now >= dueAt_) {
            missed_ = false;
            fire(true);
            return;
        }
        missed_ = false;
        const Millis rest(std::max<std::int64_t>(0, dueAt_ - now));
        if (dueAt_ > now) {
            timer_.start(rest, false, [this] { fire(false); });
            return;
        }
        plan();
        return;
    }
    // A job that was held back beats at once as a catch-up.
    missed_ = false;
    fire(true);
}

SeenJob* SeenTimers::until(std::function<std::optional<Millis>()> wait, std::function<void(bool back)> beat) {
    jobs_.push_back(std::unique_ptr<SeenJob>(new SeenJob(*this, std::move(wait), std::move(beat), std::nullopt)));
    SeenJob* job = jobs_.back().get();
    job->plan();
    return job;
}

SeenJob* SeenTimers::every(Millis period, std::function<void()> beat) {
    jobs_.push_back(std::unique_ptr<SeenJob>(
        new SeenJob(*this, {}, [beat = std::move(beat)](bool) { beat(); }, period)));
    SeenJob* job = jobs_.back().get();
    job->plan();
    return job;
}

void SeenTimers::moved(bool wasRunning) {
    const bool now = running();
    if (wasRunning == now) return;
    for (auto& j : jobs_) {
        if (now) j->resume();
        else j->pause();
    }
}

void SeenTimers::setFront(bool front) {
    const bool was = running();
    front_ = front;
    moved(was);
}

void SeenTimers::setShown(bool shown) {
    const bool was = running();
    shown_ = shown;
    moved(was);
}

void SeenTimers::dispose() {
    disposed_ = true;
    for (auto& j : jobs_) {
        j->stopped_ = true;
        j->timer_.stop();
    }
}

}  // namespace zenfa
