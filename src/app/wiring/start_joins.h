// The boot's own-house steps that live beside the pipelines: the drafts kept
// over a restart, the first-contact and typing settings, the held strangers
// let in once the Signal store is up, the openers sent again and the first
// listener checked every minute, and the sweep of disappearing messages.
#pragma once

#include <cstdint>
#include <functional>

#include <QCoroTask>

namespace zenfa {

class AppState;
class VeskDb;
struct BootSteps;

void wireStart(AppState& state, BootSteps& steps);

namespace start {

// Moves the drafts an earlier run kept in the secure key store ("_kept") into
// the draft rows of `db` (the everyday database) and takes the copy out of
// the store. A chat that already has a draft row keeps it. Never fails.
QCoro::Task<> restoreKeptDrafts(VeskDb& db);
// Drops the timed drafts of `db` whose time has passed at `now`. Never fails.
QCoro::Task<> sweepDrafts(VeskDb& db, std::int64_t now);

// Burns what is due in the everyday database, the open vault and the data
// view's own database when that is another one; `full` also drops stray poll
// votes. Answers how many messages went. A vault or view that closed or
// changed meanwhile is not a failure. `typingShown`: the program is in front
// and open, so an open chat's timed draft is being typed and is spared.
QCoro::Task<int> sweepBurns(bool full, std::function<bool()> typingShown = {});

}  // namespace start
}  // namespace zenfa
