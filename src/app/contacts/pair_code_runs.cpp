#include "app/contacts/pair_code_runs.h"

#include <QCoreApplication>

#include "core/runtime/clock.h"

namespace zenfa {
namespace {

// A run is let go after the events in hand: the one being dropped may be the
// sender of the notification that asked for it.
void releaseRun(std::unique_ptr<PairRun> run) {
    run->cancel();
    run.release()->deleteLater();
}

}  // namespace

PairCodes::~PairCodes() {
    for (auto& [box, run] : runs_) run->cancel();
}

PairCodes& PairCodes::heldBy(QObject& owner) {
    if (auto* held = owner.findChild<PairCodes*>(QString(), Qt::FindDirectChildrenOnly)) return *held;
    auto* made = new PairCodes(&owner);
    // Codes are let go while the program is still whole: their jobs close and
    // their invites are dropped before the state goes.
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, made, [made] { made->dropAll(); });
    return *made;
}

void PairCodes::dropAll() {
    if (runs_.empty()) return;
    for (auto& [box, run] : runs_) releaseRun(std::move(run));
    runs_.clear();
    emit changed();
}

PairRun& PairCodes::begin(const std::string& box, PairHooks hooks) {
    if (auto old = runs_.extract(box)) releaseRun(std::move(old.mapped()));
    PairRun& run = *(runs_[box] = PairRun::share(std::move(hooks)));
    emit changed();
    return run;
}

PairRun* PairCodes::of(const std::string& box) const {
    const auto at = runs_.find(box);
    return at == runs_.end() ? nullptr : at->second.get();
}

void PairCodes::drop(const std::string& box) {
    auto old = runs_.extract(box);
    if (!old) return;
    releaseRun(std::move(old.mapped()));
    emit changed();
}

std::int64_t PairCodes::left(const PairRun& run) {
    if (run.burnsAt() == 0) return 0;
    const std::int64_t ms = run.burnsAt() - Clock::current().nowMs();
    return ms <= 0 ? 0 : (ms + 999) / 1000;
}

}  // namespace zenfa
