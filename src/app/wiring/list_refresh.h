// The chat lists of the running program: the contact lines, the count of
// requests and the group lines, read from the current `Session` at the
// boot, after a switch or a move, and whenever the receive side says the
// contacts changed, in the app language, again when it changes.
#pragma once

namespace zenfa {

class AppState;
struct BootSteps;

void wireLists(AppState& state, BootSteps& steps);

}  // namespace zenfa
