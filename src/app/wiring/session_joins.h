// The data view's switches joined to the app lock: a PIN typed on the lock
// screen opens its session (a new `Session` for the everyday side, the decoy
// or a vault), the session tells the lock which side is open, and the vault
// host stores a vault's PIN through the lock.
#pragma once

namespace zenfa {

class AppState;

void joinSessionToLock(AppState& state);

}  // namespace zenfa
