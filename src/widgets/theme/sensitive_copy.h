// Copies of secret-bearing texts (addresses, codes, keys, messages) that the
// program can take back: after a minute, when the app locks, when the hidden
// vault closes, when the container changes, and on a wipe.
#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "core/runtime/clock.h"

namespace zenfa {

inline constexpr Millis kSensitiveClipLife{60'000};

// True while the session's container is a quiet one or the hidden vault is
// open; false until the start-up installs the real test.
void setClipGoesWithLock(std::function<bool()> test);

// Copies `text`; unless `kept`, takes it back after 60 s if it is still on
// the clipboard. The platform may copy it itself ("copySensitive").
void copySensitive(const QString& text, bool kept = false);

struct DropClip {
    bool all = false;        // empty the clipboard whatever it holds (counts as wipe)
    bool quietOnly = false;  // only a copy made in a quiet session or with the vault open
    bool wipe = false;
};
// Takes the sensitive copy back now.
void dropOurClip(DropClip how = {});

// Asks the platform to clear a clip it labelled as the program's own.
void dropLabelledClip();

// The last sensitive copy still on record, and whether it goes with the lock.
std::optional<QString> ourClip();
bool ourClipGoesWithLock();
bool ourClipTimerPending();

}  // namespace zenfa
