// The wipe: removes everything the program keeps on this device and ends the
// process, in a fixed order that keeps going whatever fails. The user's
// files vanish from their folders at once (moved into "wipe_held" beside the
// documents folder) and are shredded behind; the encrypted databases and the
// engine's "tor" state are deleted, never overwritten. What a cut-short wipe
// left in "wipe_held" is shredded at the next start.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>

namespace zenfa {

class VeskContainer;

// Set when a wipe begins and never cleared: periodic work does nothing then.
bool wipeBegun();

// What the wipe asks of the rest of the program. Empty members do nothing,
// except where a default is named.
struct WipeHooks {
    // Run the moment the wipe begins, before anything is removed (periodic
    // work of the state stands still from then on).
    std::function<void()> began;
    // Forgets in-memory state (kept frames, counts, early arrivals, boards).
    std::function<void()> forget;
    // Clears the share-menu targets.
    std::function<void()> clearShareTargets;
    // Forgets kept and waiting drafts, stops draft writes, clears draft marks.
    std::function<void()> forgetDrafts;
    // Stops the handle repointing and the profile-photo timers.
    std::function<void()> stopRepoint;
    // Starts clearing the clipboard, whatever it holds.
    std::function<void()> clearClipboard;
    // The live container of the open session, or none.
    std::function<const VeskContainer*()> liveContainer;
    // Run right after the PIN key is dropped (the computer build destroys its vault).
    std::function<QCoro::Task<void>()> vault;
    // Run after a 120 ms pause (the computer build closes its databases).
    std::function<QCoro::Task<void>()> databases;
    // The engine's hold; by default "VeskWipeHold" on a worker.
    std::function<QCoro::Task<void>()> engineHold;
    // Gives up the public handle; by default the engine's handle release.
    std::function<QCoro::Task<void>(std::string handle)> releaseHandle;
    // How a held entry is shredded; `shredHeld` by default.
    std::function<QCoro::Task<void>(std::string path)> shred;
    // How the process ends; the process exit by default.
    std::function<void(int code)> exit;
};
WipeHooks& wipeHooks();

struct WipeOptions {
    // Work after the first erase pass, given at most 8 s.
    std::function<QCoro::Task<void>()> afterErase;
    // Give up the public handle; never from a quiet container.
    bool releaseHandle = false;
    // Do everything but the finish; the caller calls `wipeFinish` later.
    bool stay = false;
    // The platform restarts the program into linking afterwards.
    bool thenLink = false;
};

QCoro::Task<void> wipeVesk(WipeOptions options = {});
// Asks the platform to finish (5 s at most), then ends the process 600 ms later.
QCoro::Task<void> wipeFinish(bool link);
QCoro::Task<void> shredHeld(std::string path);
// At start: shreds what an interrupted wipe left in "wipe_held".
QCoro::Task<void> sweepWipeLeftovers();
// The folder entries are moved into during a wipe.
std::string wipeHeldFolder();
// Whether the shredding behind a wipe is still running.
bool wipeShredding();

// The typed word confirms a wipe: the localised word or "wipe", trimmed and folded.
bool isWipeWord(const std::optional<std::string>& typed, const std::string& word);

// Tests only: forgets that a wipe began.
void resetWipeForTests();

}  // namespace zenfa
