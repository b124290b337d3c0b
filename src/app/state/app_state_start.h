// The application side of process start: what runs between the unlock of the
// computer build and the first frame of the root view. It moves container
// files to their numbered names, makes the one application state, wires the
// lock state to it, starts the launch sweeps of the temporary folder and
// answers the platform's "vesk/job" channel. The root view asks for the boot.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>

#include "app/lock/app_folders.h"
#include "core/util/json.h"

namespace zenfa {

class AppState;

struct AppStart {
    AppFolders folders;
    bool computer = true;
    // Extra launch sweeps of the temporary folder, run after the voice and
    // wipe leftovers (notes exports, GIF parts, card and backup leftovers).
    std::function<QCoro::Task<>()> moreLeftovers;
    // Answers "vesk/job" "drain" (age in ms or none, up, reason); none by default.
    std::function<std::optional<std::int64_t>(std::optional<std::int64_t> ago, bool up, std::string why)> drainNow;
};

// The one application state of the process, made on first use; none before
// `startApp` (or a test) made one.
AppState& appState();

// Runs the start steps and answers the state. Never fails: a failed step is
// noted and skipped, and a missing engine shows up when the boot runs.
QCoro::Task<AppState*> startApp(AppStart start);

// Renames container files and keys to their numbered names; a failure is noted.
QCoro::Task<> numberedNames(std::string documents);
// Sweeps the files of containers that cannot be in use; a failure is noted.
QCoro::Task<> sweepContainersAtStart();
// Shreds the voice recordings left in `folder` (files, not subfolders, whose
// name begins "vn_" and ends ".wav"). A file that cannot be shredded is
// skipped; a failure to list the folder reaches the caller.
QCoro::Task<> sweepVoiceLeftovers(std::string folder);
// The temporary-folder sweeps of a launch, one after another.
QCoro::Task<> sweepPlaintextLeftovers(std::string temp, std::function<QCoro::Task<>()> more = {});

// The "vesk/job" "drain" arguments: "ago" (ms) when an integer, "up" when
// true, and "push" for "why" = "push", else "job".
struct DrainArgs {
    std::optional<std::int64_t> ago;
    bool up = false;
    std::string why = "job";
};
DrainArgs drainArgsOf(const Json& arguments);

}  // namespace zenfa
