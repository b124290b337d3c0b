// The receive pipeline of the running program: arrivals are filed into the
// databases of the current `Session` (taken at each frame), hidden chats go
// through the vault router (sealed into the vault's inbox while the vault is
// shut), and the boot's ticks hand their polled frames and listening here.
// Nothing is filed once a wipe has begun.
#pragma once

namespace zenfa {

class AppState;
class VaultWiring;
struct BootSteps;

void wireReceive(AppState& state, VaultWiring& vault, BootSteps& steps);

}  // namespace zenfa
